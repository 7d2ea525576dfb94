#pragma once
// The frame both office branches share: the run, the handler that turns a
// failure into "Error processing <path>: <message>", and the clean-up after
// every outcome.

#include <exception>
#include <functional>
#include <string>

#include "../../search_job.h"
#include "office_run.h"

namespace ferrith::automation {

// Runs `read` inside a run of `context`, then the run's clean-up with `close`.
// A failure that `read` lets through becomes "Error processing " + path + ": "
// + its message; a failure while forming that text passes on after the clean-up.
template <typename Read>
search_job_result run_office_branch(const search_request& request, const automation_context& context, Read&& read,
                                    const std::function<void(object&)>& close) {
  office_run run(context);
  search_job_result outcome;
  std::exception_ptr passes_on;
  try {
    outcome = read(run);
  } catch (const std::exception& e) {
    try {
      outcome = "Error processing " + request.file_path + ": " + e.what();
    } catch (...) {
      passes_on = std::current_exception();
    }
  } catch (...) {
    try {
      outcome = "Error processing " + request.file_path + ": ";
    } catch (...) {
      passes_on = std::current_exception();
    }
  }
  run.clean_up(close);
  if (passes_on) std::rethrow_exception(passes_on);
  return outcome;
}

}  // namespace ferrith::automation
