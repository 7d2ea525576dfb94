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
    to_run.swap(callbacks_);
  }
  ended_.notify_all();
  for (const callback& fn : to_run) run_quietly(fn, *this);
}

std::size_t worker_pool::default_max_workers() {
  const unsigned cpus = std::thread::hardware_concurrency();
  return std::min<std::size_t>(32, cpus == 0 ? 5 : cpus + 4);
}

worker_pool::worker_pool(std::size_t max_workers) : max_workers_(std::max<std::size_t>(1, max_workers)) {}

worker_pool::~worker_pool() { close(); }

std::shared_ptr<pending_search> worker_pool::submit(job fn) {
  auto pending = std::make_shared<pending_search>();
  std::lock_guard guard(lock_);
  if (closed_) throw std::logic_error("cannot submit to a closed worker pool");
  // An idle worker takes one unclaimed job; only a job that no idle worker
  // will take asks for a new thread.
  const std::size_t unclaimed = queued_.load(std::memory_order_relaxed);
  const bool idle_worker_free = waiting_ > unclaimed;
  queue_.emplace_back(std::move(fn), pending);
  queued_.fetch_add(1, std::memory_order_release);
  if (idle_worker_free) {
    // Idle workers that are still looking take the job themselves; a sleeping
    // one is woken only when those are too few.
    if (waiting_ - sleeping_ <= unclaimed && sleeping_ > 0) wake_.notify_one();
  } else if (threads_.size() < max_workers_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (...) {
      // With no worker at all the job would never run and close() would leave
      // its pending search unended: refuse the submission instead. No worker
      // exists that could have claimed it.
      if (threads_.empty()) {
        queue_.pop_back();
        queued_.fetch_sub(1, std::memory_order_relaxed);
        throw;
      }
    }
  }
  return pending;
}

bool worker_pool::claim() {
  std::size_t n = queued_.load(std::memory_order_acquire);
  while (n > 0)
    if (queued_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return true;
  return false;
}

void worker_pool::work() {
  for (;;) {
    // Every job is claimed (one count off queued_) before it is taken off the
    // queue, so that idle workers look for jobs without taking the lock, and
    // only one of them goes for each job.
    bool claimed = claim();
    if (!claimed) {
      std::unique_lock guard(lock_);
      ++waiting_;
      guard.unlock();
      // Short jobs come faster than a sleeping thread can be woken, and waking
      // one for each job would hold up the submitting thread: look a while.
      for (int i = 0; i < 64 && !(claimed = claim()); ++i) std::this_thread::yield();
      guard.lock();
      while (!claimed && !closed_) {
        ++sleeping_;
        wake_.wait(guard, [this] { return queued_.load(std::memory_order_acquire) > 0 || closed_; });
        --sleeping_;
        claimed = claim();
      }
      --waiting_;
      if (!claimed && !(claimed = claim())) return;  // closed and drained
    }
    std::unique_lock guard(lock_);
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
