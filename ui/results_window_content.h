#pragma once
// What the "Searching Finished" window shows, as plain text: the notice above the
// text area and the tagged pieces inserted into it. Tk-free, so it is tested
// character for character without a display.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result_dictionary.h"

namespace ferrith {

// One piece of text for the results window's text area, inserted at "end" with
// `tag` ("large", "bold", or empty for none).
struct text_piece {
  std::string text;
  std::string tag;

  friend bool operator==(const text_piece&, const text_piece&) = default;
};

// The notice for `search_string` (trimmed and lower-cased, as the search used
// it), which appears twice between single quotes. Never throws but bad_alloc.
std::string results_notice(std::string_view search_string);

// Five pieces per entry, in the entries' order: path + ":\n" (large),
// "......" + before (no tag), the recorded search words (bold),
// after + "......" (no tag), "\n\n" (no tag). Never throws but bad_alloc.
std::vector<text_piece> results_pieces(const std::vector<std::pair<std::string, result_entry>>& entries);

}  // namespace ferrith
