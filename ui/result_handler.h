#pragma once
// The result handler of one search: it passes each per-file outcome to the
// results pane through the search's queue, counts the finished entries, moves
// the progress bar and opens the results window after the last entry.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "main_window_link.h"
#include "result_dictionary.h"
#include "result_queue.h"
#include "worker_pool.h"

namespace ferrith {

// Shared (std::shared_ptr) by the search thread, the completion notifications of
// its per-file searches and the tasks it posts; lives until the last is done.
// Owns none of the things it refers to.
class ResultHandler : public std::enable_shared_from_this<ResultHandler> {
 public:
  // Main thread. `progress_bar` is the main window as the search reaches it;
  // it must outlive every task the handler posts.
  ResultHandler(std::shared_ptr<result_queue> result_queue, std::shared_ptr<main_window_link> progress_bar,
                std::size_t total_files, std::string search_string, result_dictionary& resultdic);

  // The completion notification of one per-file search; any thread, several at
  // once, exactly once per entry. Queues the outcome (a non-empty text as it is,
  // a failure as "Error: " + its message), counts the entry, posts the progress
  // update and, for the entry that makes the count equal the total, posts
  // open_results_window after it. Never throws: whatever happens while taking
  // the outcome, the entry is counted.
  void callback(pending_search& future);

  // Main thread, as a task that callback posts: builds the results window from
  // a copy of the result dictionary taken under its lock.
  void open_results_window();

  // Entries finished so far, read under the handler's lock. Any thread.
  std::size_t processed_files() const;

  std::size_t total_files() const { return total_files_; }
  const std::string& search_string() const { return search_string_; }

 private:
  void queue_outcome(pending_search& future);

  // In this order, as the handler is described to the team.
  const std::shared_ptr<result_queue> result_queue_;
  const std::shared_ptr<main_window_link> progress_bar_;
  const std::size_t total_files_;
  std::size_t processed_files_ = 0;  // guarded by lock_
  const std::string search_string_;
  result_dictionary& resultdic_;

  mutable std::mutex lock_;  // guards processed_files_ only
};

}  // namespace ferrith
