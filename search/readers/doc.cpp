// .doc files: the whole text of the document, read through automation of the
// word processor registered under the Word identifiers.
#include <optional>
#include <string_view>

#include "../result_dictionary.h"
#include "automation/branch_frame.h"
#include "automation/office_branches.h"
#include "readers.h"

namespace ferrith::readers {
namespace {

using namespace automation;

// The unversioned identifier stands first, the numbered ones after it from the highest down;
// obtain_application gets the whole list at once.
constexpr std::string_view versions[] = {"Word.Application", "Word.Application.16", "Word.Application.15",
                                         "Word.Application.14", "Word.Application.12"};

constexpr const char* no_word = "Error: No compatible Word application found. Please install Microsoft Office or WPS.";

std::string text_of(object& range) { return take_text(range.get("Text"), "Text"); }

// A text as it was given, or nothing for a value that is not a text.
std::optional<std::string> optional_text(const value& v) {
  // Copied out, because the callers pass a temporary that ends with their own return expression.
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

std::optional<std::string> content_text(object& doc) { return optional_text(get_object(doc, "Content")->get("Text")); }

std::optional<std::string> whole_range_text(object& doc) {
  return optional_text(take_object(doc.call("Range"), "Range")->get("Text"));
}

std::optional<std::string> range_to_content_end_text(object& doc) {
  // The explicit bounds run from 0 to the End of Content, so this way asks for the same stretch of
  // text by position instead of by default.
  const std::int64_t end = take_integer(get_object(doc, "Content")->get("End"), "End");
  const argument bounds[] = {std::int64_t{0}, end};
  return optional_text(take_object(doc.call("Range", bounds), "Range")->get("Text"));
}

std::optional<std::string> paragraphs_text(object& doc) {
  std::string joined;
  bool first = true;
  object_ptr paragraphs = get_object(doc, "Paragraphs");
  auto members = paragraphs->enumerate();
  while (auto member = members->next()) {
    object_ptr paragraph = take_object(std::move(*member), "a paragraph");
    // The newline goes before each paragraph but the first, so "a" and "b" give "a\nb" with none
    // at the end. A flag is used rather than joined.empty(), so that an empty first paragraph
    // still gets its separator.
    if (!first) joined += '\n';
    joined += text_of(*get_object(*paragraph, "Range"));
    first = false;
  }
  return joined;
}

// The four ways to the document's text, tried in this order; each throws when
// it fails.
using text_getter = std::optional<std::string> (*)(object&);
constexpr text_getter text_methods[] = {content_text, whole_range_text, range_to_content_end_text, paragraphs_text};

// A hit gives the path of the file, a miss gives nothing, and a failure gives a message that
// begins with "Error".
search_job_result read_document(office_run& run, const search_request& request) {
  if (!run.obtain_application(versions)) return no_word;
  run.pause();
  // Comes before the document is opened, since its own macros could otherwise run during the
  // opening.
  run.disable_macros();
  object* doc = nullptr;
  try {
    doc = &run.open("Documents", request.file_path);
  } catch (const std::exception& e) {
    return "Error opening " + request.file_path + ": " + e.what();
  }
  run.pause();

  std::optional<std::string> full_text;
  for (const text_getter getter : text_methods) {
    try {
      full_text = getter(*doc);
    } catch (...) {
      continue;  // passed over; full_text keeps what it held
    }
    // An empty text does not end the search: the next way is tried, and if none gives more, the
    // read error below is returned.
    if (full_text && !full_text->empty()) break;
  }
  if (!full_text || full_text->empty()) return "Error reading content from " + request.file_path;

  std::string lower_text;
  try {
    lower_text = lower_case_unit(*full_text);
  } catch (...) {
    return "Error processing text from " + request.file_path;
  }
  // Only the document's text is lower-cased here, so search_string must already be in lower case
  // to match.
  if (lower_text.find(request.search_string) == std::string::npos) return std::nullopt;
  result_add_to_dic(request.search_string, request.file_path, lower_text, resultdic);
  return request.file_path;
}

void close_without_saving(object& doc) {
  const named_argument save_changes[] = {{"SaveChanges", false}};
  doc.call("Close", {}, save_changes);
}

}  // namespace

search_job_result search_doc(const search_request& request, const automation_context& context) {
  return run_office_branch(
      request, context, [&](office_run& run) { return read_document(run, request); }, close_without_saving);
}

search_job_result search_doc(const search_request& request) { return search_doc(request, platform_context()); }

}  // namespace ferrith::readers
