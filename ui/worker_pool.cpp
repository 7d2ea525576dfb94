/*
 * Runs queued jobs on threads started on demand and hands each outcome back through a shared
 * pending_search. submit() queues the job with its pending object, work() runs it outside the
 * pool's lock, and finish() stores the outcome, wakes waiters and runs callbacks. The pool and
 * each pending object have separate mutexes.
 */
#include "worker_pool.h"

#include <algorithm>
#include <stdexcept>

namespace ferrith {

bool pending_search::done() const {
  std::lock_guard guard(lock_);
  return done_;
}

void pending_search::wait() const {
  std::unique_lock guard(lock_);
  ended_.wait(guard, [this] { return done_; });
}

// done_ never returns to false, so the gap between wait() and retaking the lock is harmless.
search_job_result pending_search::result() const {
  wait();
  std::lock_guard guard(lock_);
  if (failure_) std::rethrow_exception(failure_);
  return value_;
}

std::exception_ptr pending_search::failure() const {
  wait();
  std::lock_guard guard(lock_);
  return failure_;
}

void pending_search::run_quietly(const callback& fn, pending_search& self) {
  try {
    fn(self);
  } catch (...) {
  }
}

void pending_search::add_done_callback(callback fn) {
  {
    std::lock_guard guard(lock_);
    if (!done_) {
      callbacks_.push_back(std::move(fn));
      return;
    }
  }
  run_quietly(fn, *this);
}

void pending_search::finish(search_job_result value, std::exception_ptr failure) {
  std::vector<callback> to_run;
  {
    std::lock_guard guard(lock_);
    value_ = std::move(value);
    failure_ = std::move(failure);
    done_ = true;
    // Taken under the lock that sets done_, so a callback is either in this batch or run by
    // add_done_callback() itself. They run unlocked because one may call result() on this object.
    to_run.swap(callbacks_);
  }
  ended_.notify_all();
  for (const callback& fn : to_run) run_quietly(fn, *this);
}

std::size_t worker_pool::default_max_workers() {
  const unsigned cpus = std::thread::hardware_concurrency();
  // 8 processors give 12 workers, 40 give 32.
  return std::min<std::size_t>(32, cpus == 0 ? 5 : cpus + 4);
}

worker_pool::worker_pool(std::size_t max_workers) : max_workers_(std::max<std::size_t>(1, max_workers)) {}

worker_pool::~worker_pool() { close(); }

std::shared_ptr<pending_search> worker_pool::submit(job fn) {
  auto pending = std::make_shared<pending_search>();
  std::lock_guard guard(lock_);
  if (closed_) throw std::logic_error("cannot submit to a closed worker pool");
  // A waiting worker takes one queued job; only a job that no waiting worker
  // will take asks for a new thread.
  const bool idle_worker_free = waiting_ > queue_.size();
  queue_.emplace_back(std::move(fn), pending);
  if (idle_worker_free) {
    wake_.notify_one();
  } else if (threads_.size() < max_workers_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (...) {
      // With no worker at all the job would never run and close() would leave
      // its pending search unended: refuse the submission instead.
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
    }
  }
  return pending;
}

void worker_pool::work() {
  for (;;) {
    std::unique_lock guard(lock_);
    ++waiting_;
    wake_.wait(guard, [this] { return !queue_.empty() || closed_; });
    --waiting_;
    // Testing the queue rather than closed_ lets jobs queued before close() still run.
    if (queue_.empty()) return;  // closed and drained
    auto [fn, pending] = std::move(queue_.front());
    queue_.pop_front();
    guard.unlock();

    search_job_result value;
    std::exception_ptr failure;
    try {
      value = fn();
    } catch (...) {
      failure = std::current_exception();
    }
    pending->finish(std::move(value), std::move(failure));
  }
}

void worker_pool::close() {
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(lock_);
    closed_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  // Joined without lock_, which the workers need to drain the queue.
  for (std::thread& t : threads) t.join();
}

std::size_t worker_pool::thread_count() const {
  std::lock_guard guard(lock_);
  return threads_.size();
}

}  // namespace ferrith

namespace ferrith {

std::size_t worker_pool::idle_count() const {
  std::lock_guard guard(lock_);
  return waiting_;
}

}  // namespace ferrith
