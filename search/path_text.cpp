/*
 * Builds path texts in two steps. A start function splits the typed text into a head (drive, share
 * or root) and a remainder, and `join` cleans the remainder and returns the text together with the
 * prefix for its entries. `child_path` then extends a folder's prefix by one name, so the cleaning
 * happens once, at the start folder.
 */
#include "path_text.h"


namespace ferrith {
namespace {

// Joins `head` (drive and root) with the components that `rest` holds between
// separators, dropping empty and "." components.
path_text join(std::string head, std::string_view rest, char separator) {
  std::string text = head;
  bool any = false;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = rest.find(separator, i);
    if (j == std::string_view::npos) j = rest.size();
    const std::string_view component = rest.substr(i, j - i);
    if (!component.empty() && component != ".") {
      // The first component gets no separator, because the head already ends as it should: "C:"
      // and "a" give "C:a", which stays relative to the drive's current folder.
      if (any) text.push_back(separator);
      text.append(component);
      any = true;
    }
    i = j + 1;
  }
  // Without a component the prefix is the bare head, so "C:\" gains no second separator, and an
  // empty head gives "." with an empty prefix.
  if (!any) return {head.empty() ? std::string(".") : head, head};
  std::string prefix = text;
  prefix.push_back(separator);
  return {std::move(text), std::move(prefix)};
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of "server\share" at the start of `s` (both parts non-empty), or 0.
std::size_t share_length(std::string_view s) {
  const std::size_t server_end = s.find('\\');
  if (server_end == 0 || server_end == std::string_view::npos) return 0;
  std::size_t share_end = s.find('\\', server_end + 1);
  if (share_end == std::string_view::npos) share_end = s.size();
  // "srv\data\x" gives 8; "srv\\x" and "srv\" give 0, their share part being empty.
  return share_end > server_end + 1 ? share_end : 0;
}

}  // namespace

path_text windows_start_path(std::string_view typed) {
  std::string s(typed);
  for (char& c : s)
    if (c == '/') c = '\\';
  std::string_view rest = s;
  std::string head;
  bool share = false;
  if (rest.substr(0, 4) == "\\\\?\\") {
    head = "\\\\?\\";
    rest.remove_prefix(4);
    if (rest.size() >= 4 && (rest.substr(0, 4) == "UNC\\" || rest.substr(0, 4) == "unc\\")) {
      // For "\\?\UNC\srv\data\x" `n` is 8, the head becomes "\\?\UNC\srv\data" and "\x" remains.
      // Without a full share, "UNC" stays behind as an ordinary component.
      if (const std::size_t n = share_length(rest.substr(4))) {
        head.append(rest.substr(0, 4 + n));
        rest.remove_prefix(4 + n);
        share = true;
      }
    }
  } else if (rest.substr(0, 2) == "\\\\") {
    if (const std::size_t n = share_length(rest.substr(2))) {
      head.append(rest.substr(0, 2 + n));
      rest.remove_prefix(2 + n);
      share = true;
    }
  }
  if (!share && rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') {
    head.append(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  // The root's separator is also still in `rest`; `join` drops the empty component it makes.
  if (share || (!rest.empty() && rest[0] == '\\')) head.push_back('\\');
  return join(std::move(head), rest, '\\');
}

path_text posix_start_path(std::string_view typed) {
  std::string head;
  if (!typed.empty() && typed[0] == '/') head = "/";
  return join(std::move(head), typed, '/');
}

path_text child_path(const path_text& folder, std::string_view name, char separator) {
  path_text child;
  child.text.reserve(folder.child_prefix.size() + name.size());
  child.text.append(folder.child_prefix).append(name);
  child.child_prefix.reserve(child.text.size() + 1);
  child.child_prefix.append(child.text).push_back(separator);
  return child;
}

}  // namespace ferrith
