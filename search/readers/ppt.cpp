// .ppt files: the text of every shape of every slide, read through automation
// of the presentation program registered under the PowerPoint identifiers. Each
// shape's text is one unit of the search.
#include <string_view>

#include "../result_dictionary.h"
#include "../unicode.h"
#include "automation/branch_frame.h"
#include "automation/office_branches.h"
#include "readers.h"

namespace ferrith::readers {
namespace {

using namespace automation;

constexpr std::string_view versions[] = {"PowerPoint.Application", "PowerPoint.Application.16",
                                         "PowerPoint.Application.15", "PowerPoint.Application.14",
                                         "PowerPoint.Application.12"};

constexpr const char* no_powerpoint =
    "Error: No compatible PowerPoint application found. Please install Microsoft Office or WPS.";

// The shape's handler: a shape whose text cannot be read, trimmed or searched is
// passed over. Returns true on a hit, recorded before it returns.
bool search_text_frame(object& text_frame, const search_request& request) {
  try {
    const std::string text = trim_white_space(take_text(get_object(text_frame, "TextRange")->get("Text"), "Text"));
    const std::string lower_text = lower_case_unit(text);
    if (lower_text.find(request.search_string) == std::string::npos) return false;
    result_add_to_dic(request.search_string, request.file_path, lower_text, resultdic);
    return true;
  } catch (...) {
    return false;
  }
}

search_job_result read_presentation(office_run& run, const search_request& request) {
  if (!run.obtain_application(versions)) return no_powerpoint;
  run.pause();
  run.disable_macros();
  object* ppt = nullptr;
  try {
    ppt = &run.open("Presentations", request.file_path);
  } catch (const std::exception& e) {
    return "Error opening " + request.file_path + ": " + e.what();
  }
  run.pause();

  // Only each slide's own Shapes: group members, table cells, notes, masters
  // and layouts are not read.
  object_ptr slides = get_object(*ppt, "Slides");
  auto slide_members = slides->enumerate();
  while (auto slide_member = slide_members->next()) {
    object_ptr slide = take_object(std::move(*slide_member), "a slide");
    object_ptr shapes = get_object(*slide, "Shapes");
    auto shape_members = shapes->enumerate();
    while (auto shape_member = shape_members->next()) {
      object_ptr shape = take_object(std::move(*shape_member), "a shape");
      if (!is_true(shape->get("HasTextFrame"), "HasTextFrame")) continue;
      object_ptr text_frame = get_object(*shape, "TextFrame");
      if (!is_true(text_frame->get("HasText"), "HasText")) continue;
      if (search_text_frame(*text_frame, request)) return request.file_path;
    }
  }
  return std::nullopt;
}

void close_presentation(object& ppt) { ppt.call("Close"); }

}  // namespace

search_job_result search_ppt(const search_request& request, const automation_context& context) {
  return run_office_branch(
      request, context, [&](office_run& run) { return read_presentation(run, request); }, close_presentation);
}

search_job_result search_ppt(const search_request& request) { return search_ppt(request, platform_context()); }

}  // namespace ferrith::readers
