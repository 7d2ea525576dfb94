#pragma once
// Path texts as the file list writes them, in both systems' forms. Pure text
// functions: they ask the file system nothing. The folder walk uses the form of
// the system it runs on (native_start_path in the platform's folder file).

#include <string>
#include <string_view>

namespace ferrith {

// A folder's path text and the text that its entries' names are appended to.
// `child_prefix` differs from `text` + separator where the folder has no
// component: "C:\" gives "C:\a.txt", "C:" gives "C:a.txt", "." gives "a.txt".
struct path_text {
  std::string text;
  std::string child_prefix;
};

// Windows form. Every "/" becomes "\". Then an optional drive ("X:" with X in
// A-Z or a-z, or "\\server\share"), kept behind the extended-length prefix
// "\\?\" when one is present ("\\?\C:", "\\?\UNC\server\share"), an optional
// root "\", and the components. Empty and "." components are dropped, ".."
// stays, case stays as typed; nothing left at all gives ".". A share always has
// its root, so that its entries read "\\server\share\a.txt". Never throws but
// std::bad_alloc.
path_text windows_start_path(std::string_view typed);

// POSIX form: "/" separates, a leading "/" is the root, the same dropping rules.
// A backslash is an ordinary character of a name. Never throws but std::bad_alloc.
path_text posix_start_path(std::string_view typed);

// The path of the entry `name` (exactly as the system lists it) of `folder`;
// `separator` is "\" for the Windows form, "/" for POSIX.
path_text child_path(const path_text& folder, std::string_view name, char separator);

}  // namespace ferrith
