#pragma once
// The text-file branch with its reading size exposed, so that tests can show
// that no size changes an outcome.

#include <cstddef>
#include <string_view>

#include "readers.h"

namespace ferrith::readers {

// search_text_file, reading `chunk_bytes` at a time (at least 1).
search_job_result search_text_file_in_chunks(const search_request& request, std::size_t chunk_bytes);

// is_valid_utf8, faster on text that is mostly ASCII.
bool valid_utf8_fast(std::string_view text);

}  // namespace ferrith::readers
