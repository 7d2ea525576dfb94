#include "gathering.h"

namespace ferrith {

gathered_files files_gathered(const std::string&) { return {}; }

}  // namespace ferrith
