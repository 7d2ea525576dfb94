#pragma once
// The result queue of one search: the messages (hit paths and error texts) that
// its result handler puts and its queue polling moves into the results pane.

#include <deque>
#include <mutex>
#include <string>

namespace ferrith {

// First in, first out, no size limit. Each operation is atomic under the
// queue's own lock; no other lock is taken while it is held.
class result_queue {
 public:
  // Any thread. Never waits for a reader; throws only std::bad_alloc.
  void put(std::string message);

  // True when no message waits.
  bool empty() const;

  // Takes the oldest message. Precondition: not empty() (only the search's own
  // polling takes, and only after empty() said no); throws std::logic_error
  // when broken.
  std::string get();

 private:
  mutable std::mutex lock_;
  std::deque<std::string> messages_;
};

}  // namespace ferrith
