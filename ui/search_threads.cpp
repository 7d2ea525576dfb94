/*
 * Keeps each search's thread beside a shared flag that the thread raises once its body is over.
 * Starting a search first joins the threads whose flag is up, then registers the new one;
 * join_search_threads takes whatever is left.
 */
#include "search_threads.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrith {
namespace {

struct search_thread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

std::mutex registry_lock;
std::vector<search_thread> registry;  // guarded by registry_lock

}  // namespace

void start_search_thread(std::function<void()> body) {
  // Entries are moved out under the lock but joined after it is released, so
  // running_search_threads never has to wait for a join.
  std::vector<search_thread> finished;
  {
    std::lock_guard guard(registry_lock);
    for (auto it = registry.begin(); it != registry.end();) {
      if (it->ended->load()) {
        finished.push_back(std::move(*it));
        it = registry.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : finished) t.thread.join();  // each has returned from its body already

  auto ended = std::make_shared<std::atomic<bool>>(false);
  // The thread owns a reference to the flag itself, because it may finish before its entry reaches
  // the registry.
  std::thread thread([body = std::move(body), ended] {
    try {
      body();
    } catch (...) {
      // A search thread reports through its result handler; nothing else to say.
    }
    ended->store(true);
  });
  std::lock_guard guard(registry_lock);
  registry.push_back({std::move(thread), std::move(ended)});
}

void join_search_threads() {
  std::vector<search_thread> all;
  {
    std::lock_guard guard(registry_lock);
    all.swap(registry);
  }
  for (auto& t : all) t.thread.join();
}

std::size_t running_search_threads() {
  std::lock_guard guard(registry_lock);
  std::size_t n = 0;
  for (const auto& t : registry) n += t.ended->load() ? 0 : 1;
  return n;
}

}  // namespace ferrith
