#pragma once
// What the folder walk needs from the file system, behind one table of
// functions. The system's own table lives in a platform file picked by the
// build (platform/folder_system_posix.cpp here); tests can hand the walk a
// scripted one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "path_text.h"

namespace ferrith {

// How the system answered a question about a path.
enum class fs_answer {
  yes,
  no,       // includes the failures that count as "not a folder" (not found, a
            // component not a folder, too many links, ...)
  refused,  // permission refused
};

// One entry of a listing, as the system listed it.
struct listed_entry {
  std::string name;  // exact bytes of the name; need not be UTF-8
  // What the listing itself told about the entry, when it told anything; the
  // walk asks the system (is_folder / is_link) only where this leaves it open.
  enum class kind { unknown, folder, link, other } hint = kind::unknown;
};

struct folder_system {
  // The start folder's path text for `typed`, in the system's form.
  path_text (*start_path)(std::string_view typed);
  // The path of entry `name` of `folder`, in the system's form.
  path_text (*child)(const path_text& folder, std::string_view name);
  // Whether `path` is an existing folder, following links. Throws
  // std::system_error for every failure that is no answer.
  fs_answer (*is_folder)(const std::string& path);
  // Whether `path` itself is a symbolic link (or a link of that kind).
  // Throws std::system_error for every failure that is no answer.
  fs_answer (*is_link)(const std::string& path);
  // Every entry of `path` except "." and "..", in the system's order; nullopt
  // when listing is refused for lack of permission. Throws std::system_error
  // for every other failure.
  std::optional<std::vector<listed_entry>> (*list)(const std::string& path);
};

// The file system of the machine the program runs on.
const folder_system& native_folder_system();

}  // namespace ferrith

namespace ferrith {

// The folder walk of files_gathered over `fs`. Same contract as files_gathered.
std::vector<std::string> gather_files(const std::string& directory, const folder_system& fs);

}  // namespace ferrith
