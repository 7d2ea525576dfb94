#pragma once
// The system's default text encoding for files, used for a text file whose
// encoding the detector cannot name.

#include <string>

namespace ferrith {

// An encoding name that the decoder table understands (for instance "UTF-8",
// "ISO-8859-15", "windows-1252"). Looked up once; thread-safe; never throws
// but std::bad_alloc.
const std::string& system_default_encoding();

}  // namespace ferrith
