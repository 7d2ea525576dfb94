/*
 * Keeps a user count per instance key: join creates or grows an entry, and leave shrinks it and
 * hands back what the last run needs.
 */
#include "instance_record.h"

namespace ferrith::automation {

bool instance_record::join(const std::string& key, bool started_now, bool new_user) {
  entry& e = entries_[key];
  e.started = e.started || started_now;
  if (new_user) ++e.users;
  return e.started;
}

instance_record::leaving instance_record::leave(const std::string& key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  entry& e = it->second;
  // With two users the first leave returns here with 1 left; the second reaches 0 and erases the
  // entry.
  if (--e.users > 0) return {false, e.started, std::nullopt};
  leaving result{true, e.started, e.security_forced ? e.earlier_security : std::nullopt};
  entries_.erase(it);
  return result;
}

bool instance_record::security_forced(const std::string& key) const {
  const auto it = entries_.find(key);
  return it != entries_.end() && it->second.security_forced;
}

void instance_record::note_security_forced(const std::string& key, std::optional<argument> earlier) {
  entry& e = entries_[key];
  e.security_forced = true;
  e.earlier_security = std::move(earlier);
}

}  // namespace ferrith::automation
