#pragma once
// The worker pool of one search. Tk-free: the benchmark uses it as the window does.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "search_job.h"

namespace ferrith {

// One submitted job: it ends with the job's return value or with the failure
// the job raised. Thread-safe.
class pending_search {
 public:
  using callback = std::function<void(pending_search&)>;

  bool done() const;

  // Waits until the job has ended; returns its value or rethrows its failure.
  search_job_result result() const;

  // Waits until the job has ended; its failure, or null when it returned.
  std::exception_ptr failure() const;

  // Runs `fn` once with this pending search after the job has ended: on the
  // worker thread, right after the outcome is set and before that thread takes
  // another job, or at once on this thread when the job has already ended.
  // A failure raised by `fn` is caught and shown nowhere.
  void add_done_callback(callback fn);

 private:
  friend class worker_pool;
  void finish(search_job_result value, std::exception_ptr failure);
  static void run_quietly(const callback& fn, pending_search& self);
  void wait() const;

  mutable std::mutex lock_;
  mutable std::condition_variable ended_;
  bool done_ = false;
  search_job_result value_;
  std::exception_ptr failure_;
  std::vector<callback> callbacks_;
};

// Jobs wait in first-in first-out order; at most `max_workers` run at once.
// A worker thread is started for each submission that finds no idle worker,
// until the maximum is reached; workers stay until the pool is closed.
class worker_pool {
 public:
  using job = std::function<search_job_result()>;

  // The number of processors the system reports plus 4, or 5 when it reports
  // none; never more than 32.
  static std::size_t default_max_workers();

  explicit worker_pool(std::size_t max_workers = default_max_workers());
  worker_pool(const worker_pool&) = delete;
  worker_pool& operator=(const worker_pool&) = delete;
  // Closes the pool (see close()).
  ~worker_pool();

  // Queues `fn`. Throws std::logic_error once the pool is closed, and
  // std::system_error when the pool has no worker and none can be started.
  std::shared_ptr<pending_search> submit(job fn);

  // Accepts no further job, lets every waiting job run, and returns when every
  // worker thread has stopped (so every attached callback has run). Call from
  // the thread that owns the pool, never from a worker.
  void close();

  // Worker threads started so far.
  std::size_t thread_count() const;

  // Worker threads now waiting for a job.
  std::size_t idle_count() const;

 private:
  void work();

  const std::size_t max_workers_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::pair<job, std::shared_ptr<pending_search>>> queue_;
  std::vector<std::thread> threads_;
  std::size_t waiting_ = 0;  // workers blocked in wait for a job
  bool closed_ = false;
};

}  // namespace ferrith
