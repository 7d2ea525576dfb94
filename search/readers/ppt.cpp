#include "readers.h"

namespace ferrith::readers {

search_job_result search_ppt(const search_request&) { throw std::runtime_error("this kind of file is not read yet"); }

}  // namespace ferrith::readers
