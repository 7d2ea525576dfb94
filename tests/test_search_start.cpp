// The search start without a window: the result queue, the result handler with
// a fake main window, the search thread and the results window's content.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "result_handler.h"
#include "result_queue.h"
#include "results_window_content.h"
#include "search_task.h"

namespace ferrith {
namespace {

// Records what the handler asks of the window; the test plays the main thread
// by running the posted tasks itself.
class fake_window : public main_window_link {
 public:
  struct results_window {
    std::string notice;
    std::vector<text_piece> pieces;
  };

  void post(std::function<void()> task) override {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
  }
  void set_progress_value(std::size_t value) override { progress_values.push_back(value); }
  void show_results_window(const std::string& notice,
                           const std::function<std::vector<text_piece>()>& pieces) override {
    windows.push_back({notice, pieces()});
  }

  // Runs the tasks posted so far, in posting order; returns how many ran.
  std::size_t run_posted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard guard(lock_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }

  // Main thread (the test) only.
  std::vector<std::size_t> progress_values;
  std::vector<results_window> windows;

 private:
  std::mutex lock_;
  std::vector<std::function<void()>> tasks_;
};

std::vector<std::string> drain(result_queue& queue) {
  std::vector<std::string> out;
  while (!queue.empty()) out.push_back(queue.get());
  return out;
}

struct search_fixture {
  explicit search_fixture(std::size_t total, std::string words = "words")
      : queue(std::make_shared<result_queue>()),
        window(std::make_shared<fake_window>()),
        handler(std::make_shared<ResultHandler>(queue, window, total, std::move(words), dic)) {}
  result_dictionary dic;
  std::shared_ptr<result_queue> queue;
  std::shared_ptr<fake_window> window;
  std::shared_ptr<ResultHandler> handler;
};

TEST(ResultQueue, KeepsEachWritersOrderUnderConcurrentPutsAndDrains) {
  result_queue queue;
  EXPECT_TRUE(queue.empty());
  EXPECT_THROW(queue.get(), std::logic_error);

  constexpr int writers = 8, per_writer = 2000;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&queue, w] {
      for (int i = 0; i < per_writer; ++i) queue.put(std::to_string(w) + ":" + std::to_string(i));
    });
  std::vector<int> next(writers, 0);
  int taken = 0;
  // Drain while the writers still put, as the polling does.
  while (taken < writers * per_writer) {
    while (!queue.empty()) {
      const std::string m = queue.get();
      const auto colon = m.find(':');
      const int w = std::stoi(m.substr(0, colon));
      ASSERT_EQ(std::stoi(m.substr(colon + 1)), next[w]++) << m;
      ++taken;
    }
    std::this_thread::yield();
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(queue.empty());
}

// Each outcome a per-file search can end with, and what reaches the queue.
TEST(ResultHandler, QueuesEachKindOfOutcomeAndCountsEveryEntry) {
  struct odd_failure {};
  const std::vector<std::pair<std::function<search_job_result()>, std::vector<std::string>>> cases = {
      {[] { return search_job_result("/docs/a.txt"); }, {"/docs/a.txt"}},
      {[] { return search_job_result("Error reading /docs/b.pdf: no objects found"); },
       {"Error reading /docs/b.pdf: no objects found"}},
      {[] { return search_job_result(); }, {}},
      {[] { return search_job_result(""); }, {}},
      {[]() -> search_job_result { throw std::runtime_error("disk gone"); }, {"Error: disk gone"}},
      {[]() -> search_job_result { throw std::runtime_error(""); }, {"Error: "}},
      {[]() -> search_job_result { throw odd_failure{}; }, {"Error: "}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    search_fixture f(1);
    worker_pool pool(1);
    auto future = pool.submit(cases[i].first);
    pool.close();
    f.handler->callback(*future);
    EXPECT_EQ(drain(*f.queue), cases[i].second);
    EXPECT_EQ(f.handler->processed_files(), 1u);
    EXPECT_EQ(f.window->run_posted(), 2u);  // the progress update, then the results window
    EXPECT_EQ(f.window->progress_values, std::vector<std::size_t>{1});
    ASSERT_EQ(f.window->windows.size(), 1u);
  }
}

TEST(ResultHandler, OpensTheWindowOnceWhenTheLastOfManySimultaneousEntriesEnds) {
  constexpr std::size_t total = 3000;
  search_fixture f(total);
  worker_pool pool(16);
  std::latch start(1);
  std::vector<std::shared_ptr<pending_search>> futures;
  for (std::size_t i = 0; i < total; ++i)
    futures.push_back(pool.submit([&start, i] {
      start.wait();
      return search_job_result(i % 2 ? std::to_string(i) : "");
    }));
  for (auto& future : futures) future->add_done_callback([&f](pending_search& p) { f.handler->callback(p); });
  // Play the main thread while the notifications arrive.
  start.count_down();
  std::size_t ran = 0;
  while (f.handler->processed_files() < total) ran += f.window->run_posted();
  pool.close();
  ran += f.window->run_posted();

  EXPECT_EQ(ran, total + 1);
  EXPECT_EQ(drain(*f.queue).size(), total / 2);
  ASSERT_EQ(f.window->progress_values.size(), total);
  for (std::size_t i = 1; i < total; ++i) ASSERT_LE(f.window->progress_values[i - 1], f.window->progress_values[i]);
  EXPECT_EQ(f.window->progress_values.back(), total);
  EXPECT_EQ(f.window->windows.size(), 1u);
}

TEST(ResultHandler, ResultsWindowShowsTheDictionaryAsItIsWhenBuilt) {
  search_fixture f(2, "it's");
  f.dic.store("/a.txt", {"before ", "it's", " after"});
  worker_pool pool(1);
  auto one = pool.submit([] { return search_job_result("/a.txt"); });
  auto two = pool.submit([] { return search_job_result(); });
  pool.close();
  f.handler->callback(*one);
  f.handler->callback(*two);
  // A later search's hit recorded before the window is built shows in it too.
  f.dic.store("/later.xlsx", {"Found the first ", "other", " in sheet Sheet1."});
  f.window->run_posted();
  ASSERT_EQ(f.window->windows.size(), 1u);
  EXPECT_EQ(f.window->windows[0].notice, results_notice("it's"));
  EXPECT_EQ(f.window->windows[0].pieces.size(), 10u);
  EXPECT_EQ(f.window->windows[0].pieces[5], (text_piece{"/later.xlsx:\n", "large"}));
  EXPECT_EQ(f.window->windows[0].pieces[7], (text_piece{"other", "bold"}));
}

TEST(SearchTask, ZeroEntriesRunNoCallback) {
  search_fixture f(0);
  search_values values{"words", f.queue, {}, f.handler};
  search_task(values, [](const std::string&, const std::string&) -> search_job_result { return "x"; });
  EXPECT_EQ(f.window->run_posted(), 0u);
  EXPECT_TRUE(f.queue->empty());
}

// The first job holds its worker until every other job has run, so the
// attaching meets both searches that have ended (handled at once on this
// thread) and one that has not (handled on its worker): each is handled once.
TEST(SearchTask, EveryEntryIsHandledOnceWhetherEndedBeforeOrAfterAttaching) {
  constexpr int n = 40;
  search_fixture f(n);
  static std::atomic<int> others_done;
  others_done = 0;
  search_values values{"words", f.queue, {}, f.handler};
  for (int i = 0; i < n; ++i) values.files.push_back(std::to_string(i));
  search_task(values, [](const std::string& path, const std::string& words) -> search_job_result {
    EXPECT_EQ(words, "words");
    if (path == "0") {
      while (others_done.load() < n - 1) std::this_thread::yield();
    } else {
      ++others_done;
    }
    return path;
  });
  // search_task returned: every job has ended and every callback has run.
  std::vector<std::string> messages = drain(*f.queue);
  std::sort(messages.begin(), messages.end(), [](auto& a, auto& b) { return std::stoi(a) < std::stoi(b); });
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) EXPECT_EQ(messages[i], std::to_string(i));
  EXPECT_EQ(f.handler->processed_files(), static_cast<std::size_t>(n));
  EXPECT_EQ(f.window->run_posted(), static_cast<std::size_t>(n) + 1);
  EXPECT_EQ(f.window->progress_values.back(), static_cast<std::size_t>(n));
  EXPECT_EQ(f.window->windows.size(), 1u);
}

TEST(ResultsWindowContent, NoticeCharacterForCharacter) {
  const std::string expected = std::string("Quick scanning. \n") +
                               "As there is no enough room to list everything here, \n" +
                               "also in order to shorten searching time,\n" + std::string(16, ' ') +
                               "we will only list the first '[exit 3] {$x \\'' here.\n" + std::string(28, ' ') +
                               "\n" + "Please be noted that there might be more than one '[exit 3] {$x \\''. \n" +
                               "Open files below to search for more details. \n\n";
  EXPECT_EQ(results_notice("[exit 3] {$x \\'"), expected);
  EXPECT_EQ(results_notice("a").size(), 297u);  // counted from the quoted pieces
}

TEST(ResultsWindowContent, FivePiecesPerHitInRecordingOrder) {
  const std::vector<std::pair<std::string, result_entry>> entries = {
      {"/z/last.txt", {"line one\nline ", "annual report", ""}},
      {"/a/book.xlsx", {"Found the first ", "annual report", " in sheet Q1."}},
  };
  const std::vector<text_piece> expected = {
      {"/z/last.txt:\n", "large"},  {"......line one\nline ", ""},    {"annual report", "bold"},
      {"......", ""},               {"\n\n", ""},                     {"/a/book.xlsx:\n", "large"},
      {"......Found the first ", ""}, {"annual report", "bold"},      {" in sheet Q1.......", ""},
      {"\n\n", ""},
  };
  EXPECT_EQ(results_pieces(entries), expected);
  EXPECT_TRUE(results_pieces({}).empty());
}

}  // namespace
}  // namespace ferrith
