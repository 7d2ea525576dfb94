#pragma once
// The search thread of one search: every entry of the file list becomes a
// per-file search on a worker pool of the search's own.

#include <memory>
#include <string>

#include "gathering.h"
#include "result_handler.h"
#include "result_queue.h"
#include "search_job.h"

namespace ferrith {

using result_queue_ptr = std::shared_ptr<result_queue>;

// The values that belong to one search. Set once on the main thread before the
// search thread starts and never changed afterwards, so the search thread and
// the polling read them without a lock.
struct search_values {
  std::string search_string;
  result_queue_ptr result_queue;
  gathered_files files;
  std::shared_ptr<ResultHandler> handler;
};

// The per-file search a job runs; search_string_in_file in the program.
using file_search_fn = search_job_result (*)(const std::string& file_path, const std::string& search_string);

// The body of the search thread. Submits one job per entry, in list order, before
// it attaches the handler's callback to each, in the same order (a search that
// has already ended is handled at once, on this thread); then closes the pool,
// which returns when every job has ended and every callback has run. Never
// throws but std::bad_alloc and std::system_error (no thread could be started).
void search_task(const search_values& values, file_search_fn search = search_string_in_file);

}  // namespace ferrith
