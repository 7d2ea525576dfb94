#include "result_handler.h"

#include <exception>
#include <utility>

namespace ferrith {

ResultHandler::ResultHandler(std::shared_ptr<result_queue> result_queue,
                             std::shared_ptr<main_window_link> progress_bar, std::size_t total_files,
                             std::string search_string, result_dictionary& resultdic)
    : result_queue_(std::move(result_queue)),
      progress_bar_(std::move(progress_bar)),
      total_files_(total_files),
      search_string_(std::move(search_string)),
      resultdic_(resultdic) {}

void ResultHandler::queue_outcome(pending_search& future) {
  if (std::exception_ptr failure = future.failure()) {
    std::string message;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      // A failure without a message: the text after "Error: " stays empty.
    }
    result_queue_->put("Error: " + message);
    return;
  }
  const search_job_result outcome = future.result();
  if (outcome && !outcome->empty()) result_queue_->put(*outcome);
}

void ResultHandler::callback(pending_search& future) {
  // The message goes on the queue before the count advances, so when the last
  // count is reached every message of the search is queued.
  try {
    queue_outcome(future);
  } catch (...) {
    // Counting below must happen whatever went wrong here.
  }
  std::size_t count;
  {
    std::lock_guard guard(lock_);
    count = ++processed_files_;
  }
  auto self = shared_from_this();
  // The task reads the count when it runs, so the bar never moves backwards.
  progress_bar_->post([self] { self->progress_bar_->set_progress_value(self->processed_files()); });
  if (count == total_files_) progress_bar_->post([self] { self->open_results_window(); });
}

void ResultHandler::open_results_window() {
  progress_bar_->show_results_window(results_notice(search_string_),
                                     [this] { return results_pieces(resultdic_.snapshot()); });
}

std::size_t ResultHandler::processed_files() const {
  std::lock_guard guard(lock_);
  return processed_files_;
}

}  // namespace ferrith
