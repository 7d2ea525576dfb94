#pragma once
// The file list of one search: every entry below a folder whose path ends with a
// supported suffix, in the order of the folder walk.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ferrith {

// In this order; "pptx" has no leading dot. Compared case-sensitively with the
// end of a path.
inline constexpr std::array<std::string_view, 10> searched_suffixes = {
    ".txt", ".pdf", ".docx", ".xlsx", ".xls", ".html", ".csv", "pptx", ".doc", ".ppt"};

using gathered_files = std::vector<std::string>;

// Walks `directory` (as typed, untrimmed): a folder's entries before those of
// its subfolders, subfolders in listing order, links to folders tested but not
// entered, folders whose listing is refused passed over. Returns an empty list
// when `directory` is not an existing folder. Throws std::system_error, with
// the system's message, for any other failure of the file system. Touches no
// shared state; runs on the calling thread.
gathered_files files_gathered(const std::string& directory);

}  // namespace ferrith
