/*
 * Composes the results window's wording and tagged text pieces as plain data, leaving the
 * insertion into Tk to the caller.
 */
#include "results_window_content.h"

namespace ferrith {

std::string results_notice(std::string_view search_string) {
  std::string notice =
      "Quick scanning. \n"
      "As there is no enough room to list everything here, \n"
      "also in order to shorten searching time,\n"
      "                we will only list the first '";
  notice += search_string;
  notice +=
      "' here.\n"
      "                            \n"
      "Please be noted that there might be more than one '";
  notice += search_string;
  notice +=
      "'. \n"
      "Open files below to search for more details. \n"
      "\n";
  return notice;
}

// An entry {"a ", "cat", " b"} under path p yields "p:\n", "......a ", "cat", " b......" and
// "\n\n"; no entries yield no pieces.
std::vector<text_piece> results_pieces(const std::vector<std::pair<std::string, result_entry>>& entries) {
  std::vector<text_piece> pieces;
  // Five matches the push_backs per entry below, so the vector never reallocates.
  pieces.reserve(entries.size() * 5);
  for (const auto& [path, entry] : entries) {
    pieces.push_back({path + ":\n", "large"});
    pieces.push_back({"......" + entry[0], ""});
    pieces.push_back({entry[1], "bold"});
    pieces.push_back({entry[2] + "......", ""});
    pieces.push_back({"\n\n", ""});
  }
  return pieces;
}

}  // namespace ferrith
