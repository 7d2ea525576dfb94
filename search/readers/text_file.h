#pragma once
// The text-file branch with its reading size exposed, so that tests can show
// that no size changes an outcome.

#include <cstddef>

#include "readers.h"

namespace ferrith::readers {

// search_text_file, reading `chunk_bytes` at a time (at least 1).
search_job_result search_text_file_in_chunks(const search_request& request, std::size_t chunk_bytes);

}  // namespace ferrith::readers
