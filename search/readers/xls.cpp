#include <cstdint>
#include <cstring>
#include <vector>

#include "legacy_workbook.h"
#include "readers.h"
#include "result_dictionary.h"
#include "unicode.h"

namespace ferrith::readers {
namespace {

bool holds(std::string_view text, const std::string& words) {
  return memmem(text.data(), text.size(), words.data(), words.size()) != nullptr;
}

// Texts that lower-casing leaves as they are: the floating and integer forms.
bool lower_already(std::string_view text) {
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return false;
  return true;
}

}  // namespace

// The legacy workbook branch. It catches nothing: every failure (the reader's
// included) goes to the frame's catch-all.
search_job_result search_xls(const search_request& request) {
  const legacy_workbook book = read_legacy_workbook(request.file_path);
  const std::string& words = request.search_string;
  // Number texts hold only these characters (digits, point, signs, exponent,
  // inf, nan); words with any other one cannot be in a number's text.
  const bool numbers_may_hold = words.find_first_not_of("0123456789.-+einfa") == std::string::npos;
  // Each text is tested once, however many cells name it.
  std::vector<std::int8_t> text_holds(book.strings.size(), 0);
  for (const legacy_sheet& sheet : book.sheets) {
    for (const legacy_cell& cell : sheet.cells) {
      if (cell.type == legacy_cell::kind::text) {
        std::int8_t& known = text_holds[cell.text];
        if (known == 0) known = holds(to_lower(book.strings[cell.text]), words) ? 1 : -1;
        if (known < 0) continue;
      } else {
        if (!numbers_may_hold) continue;
        const std::string text = book.cell_text(cell);
        if (!holds(lower_already(text) ? text : to_lower(text), words)) continue;
      }
      resultdic.store(request.file_path, {"Found the first ", words, " in sheet " + sheet.name + "."});
      return request.file_path;
    }
  }
  return std::nullopt;
}

}  // namespace ferrith::readers
