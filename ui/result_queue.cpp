/*
 * A mutex-guarded deque that hands strings between threads, oldest first.
 */
#include "result_queue.h"

#include <stdexcept>
#include <utility>

namespace ferrith {

void result_queue::put(std::string message) {
  std::lock_guard guard(lock_);
  messages_.push_back(std::move(message));
}

bool result_queue::empty() const {
  std::lock_guard guard(lock_);
  return messages_.empty();
}

std::string result_queue::get() {
  std::lock_guard guard(lock_);
  // empty() and get() lock separately, so only a sole taker can rely on one for the other.
  if (messages_.empty()) throw std::logic_error("get from an empty result queue");
  std::string message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

}  // namespace ferrith
