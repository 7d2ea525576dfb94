#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

namespace ferrith {
namespace {

TEST(WorkerPool, SizeRule) {
  const std::size_t n = worker_pool::default_max_workers();
  EXPECT_GE(n, 5u);
  EXPECT_LE(n, 32u);
}

TEST(WorkerPool, ThreadsStartOnlyForSubmissionsThatFindNoIdleWorker) {
  worker_pool pool(4);
  // One job at a time, each submitted once the worker waits again: it is reused.
  for (int i = 0; i < 5; ++i) {
    pool.submit([] { return search_job_result("x"); })->result();
    while (pool.idle_count() == 0) std::this_thread::yield();
  }
  EXPECT_EQ(pool.thread_count(), 1u);

  std::latch release(1);
  std::vector<std::shared_ptr<pending_search>> blocked;
  for (int i = 0; i < 6; ++i)
    blocked.push_back(pool.submit([&] {
      release.wait();
      return search_job_result();
    }));
  EXPECT_EQ(pool.thread_count(), 4u);  // never more than the maximum
  release.count_down();
  pool.close();
  for (auto& p : blocked) EXPECT_TRUE(p->done());
}

TEST(WorkerPool, FifoOrderAndFailuresDoNotStopThePool) {
  worker_pool pool(1);
  std::vector<int> order;
  std::vector<std::shared_ptr<pending_search>> all;
  for (int i = 0; i < 20; ++i)
    all.push_back(pool.submit([i, &order]() -> search_job_result {
      order.push_back(i);  // one worker: no race
      if (i % 3 == 0) throw std::runtime_error("boom " + std::to_string(i));
      return std::to_string(i);
    }));
  pool.close();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(order[i], i);
    if (i % 3 == 0) {
      EXPECT_THROW(all[i]->result(), std::runtime_error);
    } else {
      EXPECT_EQ(all[i]->result(), std::to_string(i));
    }
  }
}

TEST(WorkerPool, CallbacksRunOnceWhereverTheJobEnded) {
  worker_pool pool(8);
  std::atomic<int> calls{0};
  std::latch release(1);
  auto slow = pool.submit([&] {
    release.wait();
    return search_job_result("slow");
  });
  auto fast = pool.submit([] { return search_job_result("fast"); });
  fast->result();
  const auto me = std::this_thread::get_id();
  std::thread::id fast_ran_on, slow_ran_on;
  fast->add_done_callback([&](pending_search& p) {
    fast_ran_on = std::this_thread::get_id();
    EXPECT_EQ(p.result(), "fast");
    ++calls;
  });
  EXPECT_EQ(fast_ran_on, me);  // already ended: at once, on the attaching thread
  slow->add_done_callback([&](pending_search&) {
    slow_ran_on = std::this_thread::get_id();
    ++calls;
    throw std::runtime_error("a failing callback is swallowed");
  });
  slow->add_done_callback([&](pending_search&) { ++calls; });
  EXPECT_EQ(calls.load(), 1);
  release.count_down();
  pool.close();  // returns after every callback ran
  EXPECT_EQ(calls.load(), 3);
  EXPECT_NE(slow_ran_on, me);
}

TEST(WorkerPool, CloseRunsEveryWaitingJobAndRefusesNewOnes) {
  std::atomic<int> ran{0};
  worker_pool pool(3);
  for (int i = 0; i < 200; ++i) pool.submit([&] {
      ++ran;
      return search_job_result();
    });
  pool.close();
  EXPECT_EQ(ran.load(), 200);
  EXPECT_THROW(pool.submit([] { return search_job_result(); }), std::logic_error);
}

TEST(WorkerPool, ShortJobsInBurstsAndPausesEachRunOnce) {
  // Idle workers look for jobs without the lock before they sleep: jobs that
  // come while they look, and jobs that come after they fell asleep, must each
  // run once, and the pool must still not grow past what the jobs need.
  worker_pool pool(8);
  constexpr int bursts = 20, per_burst = 500;
  std::vector<std::atomic<int>> runs(bursts * per_burst);
  std::atomic<int> callbacks{0};
  for (int b = 0; b < bursts; ++b) {
    for (int i = 0; i < per_burst; ++i) {
      auto p = pool.submit([&runs, n = b * per_burst + i] {
        ++runs[static_cast<std::size_t>(n)];
        return search_job_result();
      });
      p->add_done_callback([&](pending_search&) { ++callbacks; });
    }
    if (b % 5 == 4) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the workers fall asleep
  }
  pool.close();
  for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
  EXPECT_EQ(callbacks.load(), bursts * per_burst);
  EXPECT_LE(pool.thread_count(), 8u);
}

}  // namespace
}  // namespace ferrith
