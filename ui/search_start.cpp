// Placeholder until the search from the window lands: pressing Search does nothing.
#include "search_start.h"

namespace ferrith {

void start_search() {}

}  // namespace ferrith
