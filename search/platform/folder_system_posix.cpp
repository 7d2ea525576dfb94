// The folder walk's view of a POSIX file system: readdir order, stat that
// follows links, lstat for links, and one table from errno to the walk's classes.

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "folder_system.h"

namespace ferrith {
namespace {

enum class errno_class {
  not_a_folder,  // an answer: the path is not an existing folder
  refused,       // permission refused: the walk passes over or stops a visit
  failure,       // everything else ends the gathering with the system's message
};

// The one table. Windows's "device not ready" is ENOMEDIUM here, its "name
// cannot be resolved" is ELOOP; it reports a name too long as not found.
struct errno_row {
  int code;
  errno_class answer;
};
constexpr errno_row errno_table[] = {
    {ENOENT, errno_class::not_a_folder},       {ENOTDIR, errno_class::not_a_folder},
    {EBADF, errno_class::not_a_folder},        {ELOOP, errno_class::not_a_folder},
    {ENOMEDIUM, errno_class::not_a_folder},    {ENAMETOOLONG, errno_class::not_a_folder},
    {EACCES, errno_class::refused},            {EPERM, errno_class::refused},
};

errno_class classify(int code) {
  for (const errno_row& row : errno_table)
    if (row.code == code) return row.answer;
  return errno_class::failure;
}

[[noreturn]] void fail(int code) { throw std::system_error(code, std::generic_category()); }

fs_answer answer_for(int code) {
  switch (classify(code)) {
    case errno_class::not_a_folder: return fs_answer::no;
    case errno_class::refused: return fs_answer::refused;
    case errno_class::failure: break;
  }
  fail(code);
}

path_text start(std::string_view typed) { return posix_start_path(typed); }

path_text child(const path_text& folder, std::string_view name) { return child_path(folder, name, '/'); }

fs_answer is_folder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return answer_for(errno);
  return S_ISDIR(st.st_mode) ? fs_answer::yes : fs_answer::no;
}

fs_answer is_link(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return answer_for(errno);
  return S_ISLNK(st.st_mode) ? fs_answer::yes : fs_answer::no;
}

struct dir_closer {
  void operator()(DIR* d) const { closedir(d); }
};

std::optional<std::vector<listed_entry>> list(const std::string& path) {
  std::unique_ptr<DIR, dir_closer> dir(opendir(path.c_str()));
  if (!dir) {
    const int code = errno;
    if (classify(code) == errno_class::refused) return std::nullopt;
    fail(code);
  }
  std::vector<listed_entry> entries;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) fail(errno);
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    listed_entry entry{std::string(name)};
    switch (e->d_type) {
      case DT_DIR: entry.hint = listed_entry::kind::folder; break;
      case DT_LNK: entry.hint = listed_entry::kind::link; break;
      case DT_UNKNOWN: entry.hint = listed_entry::kind::unknown; break;
      default: entry.hint = listed_entry::kind::other; break;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

constexpr folder_system posix_folder_system{start, child, is_folder, is_link, list};

}  // namespace

const folder_system& native_folder_system() { return posix_folder_system; }

}  // namespace ferrith
