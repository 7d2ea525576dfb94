/*
 * Chooses a reader by the path's suffix and turns what it throws into a result string. search_unit
 * tests one piece of text and records a hit in resultdic.
 */
#include "search_job.h"

#include <cstring>
#include <exception>

#include "readers/readers.h"
#include "readers/xml_stream.h"
#include "result_dictionary.h"
#include "unicode.h"

namespace ferrith {
namespace {

struct branch {
  std::string_view suffix;
  branch_fn run;
};

// Tested in this order, the first match wins. No path ends with two of these,
// so the order only matters to a reader of this table.
constexpr branch branches[] = {
    {".txt", readers::search_text_file},  {".html", readers::search_text_file},
    {".csv", readers::search_text_file},  {".docx", readers::search_docx},
    {".xlsx", readers::search_xlsx},      {".xls", readers::search_xls},
    {".pptx", readers::search_pptx},      {".pdf", readers::search_pdf},
    {".doc", readers::search_doc},        {".ppt", readers::search_ppt},
};

// The size test must come first, since the unsigned subtraction would wrap for a shorter text.
// Case counts: "A.TXT" does not end with ".txt".
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool search_unit(const search_request& request, std::string_view unit_text) {
  // Only the text is lowered here, so a search string holding capitals such as "Foo" finds nothing
  // in "foo".
  const std::string lower = to_lower(unit_text);
  if (memmem(lower.data(), lower.size(), request.search_string.data(), request.search_string.size()) == nullptr)
    return false;
  result_add_to_dic(request.search_string, request.file_path, lower, resultdic);
  return true;
}

void prepare_search_core() noexcept { xml::initialize(); }

search_job_result search_string_in_file(const std::string& file_path, const std::string& search_string) {
  const search_request request{file_path, search_string};
  try {
    for (const branch& b : branches)
      if (ends_with(file_path, b.suffix)) return b.run(request);
    // An unlisted suffix ends here without the file being opened.
    return std::nullopt;
  } catch (const complete_error_text& e) {
    // This message is returned as it stands, without the path prefix the handlers below add.
    return std::string(e.what());
  } catch (const std::exception& e) {
    return "Error reading " + file_path + ": " + e.what();
  } catch (...) {
    // A thrown object of unknown type has no message to quote, so the text ends after the colon.
    return "Error reading " + file_path + ": ";
  }
}

}  // namespace ferrith
