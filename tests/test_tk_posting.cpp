// Tasks posted to the main thread, the end of posting and the exit order.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "search_threads.h"
#include "tk_layer.h"
#include "window_fixture.h"

namespace ferrith {
namespace {

using testing::pump_until;

TEST(Posting, TasksFromManyThreadsRunOnTheMainThreadInPostingOrder) {
  tk::session session;
  const auto main_id = std::this_thread::get_id();
  constexpr int threads = 4, per_thread = 300;
  std::vector<std::pair<int, int>> ran;  // touched on the main thread only
  bool all_on_main = true;
  std::vector<std::thread> posters;
  for (int t = 0; t < threads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) {
        tk::post([&, t, i] {
          all_on_main &= std::this_thread::get_id() == main_id;
          ran.emplace_back(t, i);
        });
      }
    });
  }
  for (auto& p : posters) p.join();
  // From one thread: strictly in order, after everything posted before.
  tk::post([&] { ran.emplace_back(-1, 0); });
  ASSERT_TRUE(pump_until([&] { return ran.size() == threads * per_thread + 1; }));
  EXPECT_TRUE(all_on_main);
  EXPECT_EQ(ran.back(), std::make_pair(-1, 0));
  std::vector<int> next(threads, 0);
  for (std::size_t k = 0; k + 1 < ran.size(); ++k) {
    auto [t, i] = ran[k];
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
}

TEST(Posting, DroppedOnceTheMainWindowIsDestroyedAndFreedAtClose) {
  tk::session session;
  auto token = std::make_shared<int>(0);
  bool ran_before = false, ran_after = false;
  tk::post([&ran_before, token] { ran_before = true; });
  ASSERT_TRUE(pump_until([&] { return ran_before; }));

  tk::post([&ran_after, token] { ran_after = true; });  // queued, not yet run
  tk::call({"ttk::label", ".child"});
  tk::call({"destroy", ".child"});
  EXPECT_TRUE(tk::window_alive());  // a child's <Destroy> does not end posting
  tk::call({"destroy", "."});
  EXPECT_FALSE(tk::window_alive());
  tk::post([&ran_after, token] { ran_after = true; });  // dropped at once
  EXPECT_EQ(token.use_count(), 2);                      // only the queued one holds it
  session.close();
  EXPECT_FALSE(ran_after);
  EXPECT_EQ(token.use_count(), 1);  // the queued task was freed unrun
}

TEST(Posting, CloseWaitsForSearchThreadsThenFreesTheirTasks) {
  tk::session session;
  std::latch window_closed(1);
  std::atomic<bool> finished{false};
  auto token = std::make_shared<int>(0);
  bool ran = false;
  start_search_thread([&, token] {
    window_closed.wait();
    for (int i = 0; i < 100; ++i) tk::post([&ran, token] { ran = true; });
    finished = true;
  });
  EXPECT_EQ(running_search_threads(), 1u);
  tk::call({"destroy", "."});
  window_closed.count_down();
  session.close();  // joins the search thread first
  EXPECT_TRUE(finished);
  EXPECT_FALSE(ran);
  EXPECT_EQ(running_search_threads(), 0u);
  EXPECT_EQ(token.use_count(), 1);
}

TEST(Posting, PostedWhileAliveAndLeftAtCloseAreFreed) {
  auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    tk::session session;
    std::thread poster([&] {
      for (int i = 0; i < 50; ++i) tk::post([&ran, token] { ran = true; });
    });
    poster.join();
  }  // closed without pumping: nothing runs, everything is freed
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);
  // A new session after the old one works as the first did.
  tk::session again;
  tk::post([&ran] { ran = true; });
  EXPECT_TRUE(pump_until([&] { return ran; }));
}

TEST(SearchThreads, FinishedThreadsAreReapedAndJoinWaitsForTheRest) {
  std::latch release(1);
  std::atomic<int> done{0};
  start_search_thread([&] { ++done; });
  while (done.load() < 1) std::this_thread::yield();
  start_search_thread([&] {
    release.wait();
    ++done;
  });
  start_search_thread([] { throw std::runtime_error("shown nowhere"); });
  release.count_down();
  join_search_threads();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(running_search_threads(), 0u);
}

TEST(TclCalls, ErrorsAndResults) {
  tk::session session;
  EXPECT_THROW(tk::call({"no_such_command"}), tk::error);
  try {
    tk::call({"error", "[exec echo boom] $x"});
    FAIL();
  } catch (const tk::error& e) {
    EXPECT_STREQ(e.what(), "[exec echo boom] $x");
  }
  EXPECT_EQ(tk::call({"set", "v", "[exit 3] $env(HOME) {"}), "[exit 3] $env(HOME) {");
  EXPECT_EQ(tk::call({"string", "length", "\xF0\x9F\x98\x80"}), "2");  // Tcl counts a pair
  EXPECT_EQ(tk::call_int({"expr", "6*7"}), 42);
  EXPECT_EQ(tk::split_list(tk::call({"list", "a b", "{", "c"})), (std::vector<std::string>{"a b", "{", "c"}));
  tk::create_command("test::echo", [](const std::vector<std::string>& args) {
    if (args.size() < 2) throw std::runtime_error("needs an argument");
    return tk::command_result{args[1]};
  });
  EXPECT_EQ(tk::call({"test::echo", std::string("a\0b", 3)}), std::string("a\0b", 3));
  EXPECT_THROW(tk::call({"test::echo"}), tk::error);
  // A kept script is a list: its words are never re-parsed.
  tk::call({"after", "idle", tk::list({"set", "w", "$nothing [here]"})});
  tk::call({"update", "idletasks"});
  EXPECT_EQ(tk::call({"set", "w"}), "$nothing [here]");
  EXPECT_THROW(tk::session second, tk::error);  // one interpreter at a time
}

}  // namespace
}  // namespace ferrith
