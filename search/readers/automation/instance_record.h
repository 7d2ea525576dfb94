#pragma once
// The record, shared by every worker thread, of the application instances that
// runs of the .doc and .ppt branches use: which of them the program started, how
// many runs use each, and the macro setting to give back when the last run is
// done. It lets the last run, and only the last, quit an instance the program
// started, and keeps the program from hiding or quitting an instance it did not
// start.
//
// Thread-safety: every member but hold() requires the caller to hold the lock
// that hold() takes. Never throws but std::bad_alloc and std::system_error.

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "automation.h"

namespace ferrith::automation {

class instance_record {
 public:
  // The record's one lock. A run holds it across each step that must not
  // interleave with another run's: a dispatch and the joining that follows,
  // the macro setting, opening and closing a document, and the last run's
  // restoring and quitting. So no run attaches to an instance that another run
  // is quitting, and no run takes the force-disabled setting for the one to
  // restore.
  [[nodiscard]] std::unique_lock<std::mutex> hold() { return std::unique_lock(lock_); }

  // Notes that a run reached instance `key`, which its dispatch started when
  // `started_now`; counts the run as one more user when `new_user` (a run counts
  // once however many identifiers reach the instance). Returns whether the
  // program started the instance, by this dispatch or earlier, for any run.
  bool join(const std::string& key, bool started_now, bool new_user);

  struct leaving {
    bool last = false;     // no other run uses the instance any more
    bool started = false;  // the program started it
    // Set when the leaving run is the last and the macro setting was changed
    // and its earlier value is known: the value to put back.
    std::optional<argument> earlier_security;
  };

  // Ends a run's use of instance `key`. The entry is gone when it was the last.
  leaving leave(const std::string& key);

  // Whether a run already force-disabled the macros of instance `key` for the
  // runs that now use it.
  bool security_forced(const std::string& key) const;

  // Notes that a run force-disabled them; `earlier` is the value before, when
  // it could be read.
  void note_security_forced(const std::string& key, std::optional<argument> earlier);

  // The number of instances in use (for tests and checks).
  std::size_t instances_in_use() const { return entries_.size(); }

 private:
  struct entry {
    bool started = false;
    int users = 0;
    bool security_forced = false;
    std::optional<argument> earlier_security;
  };

  std::mutex lock_;
  std::map<std::string, entry> entries_;
};

}  // namespace ferrith::automation
