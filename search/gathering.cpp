#include "gathering.h"

#include <system_error>
#include <unordered_set>

#include "folder_system.h"
#include "unicode.h"

namespace ferrith {
namespace {

bool has_searched_suffix(std::string_view path) {
  for (const std::string_view suffix : searched_suffixes)
    if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix) return true;
  return false;
}

struct walk {
  const folder_system& fs;
  gathered_files files;

  // Whether the walk enters `entry`: a folder (following links) that is not
  // itself a link. nullopt when the system refuses to say.
  std::optional<bool> enters(const listed_entry& entry, const std::string& path) const {
    switch (entry.hint) {
      case listed_entry::kind::folder: return true;  // the listing says: a folder, not a link
      case listed_entry::kind::other: return false;
      case listed_entry::kind::link:
      case listed_entry::kind::unknown: break;
    }
    const fs_answer folder = fs.is_folder(path);
    if (folder == fs_answer::refused) return std::nullopt;
    if (folder == fs_answer::no) return false;
    if (entry.hint == listed_entry::kind::link) return false;
    const fs_answer link = fs.is_link(path);
    if (link == fs_answer::refused) return std::nullopt;
    return link == fs_answer::no;
  }

  // Lower-cased paths met so far in the whole walk. A folder passed over for
  // its case is still walked, so its entries meet paths of other listings.
  // The key of an entry is its folder's lower-cased prefix and its
  // lower-cased name: lower-casing maps the separator, which is neither cased
  // nor case-ignorable, to itself and never makes one, so the parts on either
  // side of it lower-case apart. A start folder without a separator to end
  // its prefix ("C:", whose ":" is case-ignorable) has its entries' whole
  // paths lower-cased: `lowered_prefix` is then null.
  std::unordered_set<std::string> met;

  void visit(const path_text& folder, const std::string* lowered_prefix) {
    std::optional<std::vector<listed_entry>> listing = fs.list(folder.text);
    if (!listing) return;  // listing refused: nothing below it
    struct candidate {
      std::size_t index;
      path_text path;
      std::string lowered_prefix;
    };
    std::vector<candidate> subfolders;  // entries that may be folders
    for (std::size_t i = 0; i < listing->size(); ++i) {
      const listed_entry& entry = (*listing)[i];
      path_text path = fs.child(folder, entry.name);
      std::string key = lowered_prefix ? *lowered_prefix + to_lower(entry.name) : to_lower(path.text);
      const bool repeat = met.count(key) != 0;
      if (!repeat && has_searched_suffix(path.text)) files.push_back(path.text);
      if (entry.hint != listed_entry::kind::other) {
        std::string child_prefix = key;
        child_prefix.push_back(path.child_prefix.back());
        subfolders.push_back({i, std::move(path), std::move(child_prefix)});
      }
      if (!repeat) met.insert(std::move(key));
    }
    for (candidate& c : subfolders) {
      const std::optional<bool> enter = enters((*listing)[c.index], c.path.text);
      if (!enter) return;  // refused: this visit ends, the walk goes on
      if (*enter) visit(c.path, &c.lowered_prefix);
    }
  }
};

}  // namespace

std::vector<std::string> gather_files(const std::string& directory, const folder_system& fs) {
  // A NUL cannot be part of a path: no folder by that name exists.
  if (directory.find('\0') != std::string::npos) return {};
  const path_text start = fs.start_path(directory);
  switch (fs.is_folder(start.text)) {
    case fs_answer::yes: break;
    case fs_answer::no: return {};
    case fs_answer::refused: throw std::system_error(std::make_error_code(std::errc::permission_denied));
  }
  walk w{fs, {}, {}};
  w.visit(start, nullptr);
  return std::move(w.files);
}

gathered_files files_gathered(const std::string& directory) {
  return gather_files(directory, native_folder_system());
}

}  // namespace ferrith
