#include <cstring>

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
  for (const legacy_sheet& sheet : book.sheets) {
    for (const legacy_cell& cell : sheet.cells) {
      if (cell.type == legacy_cell::kind::text) {
        const std::string& text = book.strings[cell.text];
        if (!holds(to_lower(text), request.search_string)) continue;
      } else {
        const std::string text = book.cell_text(cell);
        if (!holds(lower_already(text) ? text : to_lower(text), request.search_string)) continue;
      }
      resultdic.store(request.file_path, {"Found the first ", request.search_string, " in sheet " + sheet.name + "."});
      return request.file_path;
    }
  }
  return std::nullopt;
}

}  // namespace ferrith::readers
