#include "search_task.h"

#include <vector>

#include "worker_pool.h"

namespace ferrith {

void search_task(const search_values& values, file_search_fn search) {
  worker_pool pool;
  std::vector<std::shared_ptr<pending_search>> futures;
  futures.reserve(values.files.size());
  const std::string& words = values.search_string;
  // Everything is submitted before any handler is attached, so the jobs begin
  // while the rest of the list is still being submitted.
  for (const std::string& path : values.files)
    futures.push_back(pool.submit([search, &path, &words] { return search(path, words); }));
  for (const auto& future : futures)
    future->add_done_callback([handler = values.handler](pending_search& ended) { handler->callback(ended); });
  pool.close();
}

}  // namespace ferrith
