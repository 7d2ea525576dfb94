/*
 * Keeps hits in a vector for their order and a hash map from path to vector position for lookup,
 * with one mutex over both. result_add_to_dic cuts a match and its context out of the text, then
 * hands them to store.
 */
#include "result_dictionary.h"

#include <cstring>

#include "unicode.h"

namespace ferrith {

result_dictionary resultdic;

void result_dictionary::store(const std::string& file_path, result_entry entry) {
  std::lock_guard guard(lock_);
  // The size is read before the append, so it is the new pair's position: with two entries held, a
  // third path maps to 2.
  auto [it, inserted] = index_.try_emplace(file_path, entries_.size());
  if (inserted)
    entries_.emplace_back(file_path, std::move(entry));
  else
    entries_[it->second].second = std::move(entry);
}

void result_dictionary::clear() {
  std::lock_guard guard(lock_);
  // Both containers empty under one lock; a position left in index_ would make a later store write
  // past the vector's end.
  entries_.clear();
  index_.clear();
}

std::vector<std::pair<std::string, result_entry>> result_dictionary::snapshot() const {
  std::lock_guard guard(lock_);
  return entries_;
}

std::size_t result_dictionary::size() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

void result_add_to_dic(std::string_view search_string, const std::string& file_path, std::string_view text,
                       result_dictionary& dic) {
  if (search_string.empty()) return;
  // Byte search equals code-point search on valid UTF-8: a match cannot start
  // inside a multi-byte sequence because lead and continuation bytes differ.
  const void* found = memmem(text.data(), text.size(), search_string.data(), search_string.size());
  if (found == nullptr) return;
  const std::size_t start = static_cast<const char*>(found) - text.data();
  const std::size_t end = start + search_string.size();
  // Offsets are bytes, but context is counted in code points, so no character is split.
  const std::size_t before_at = advance_code_points(text, start, -20);
  const std::size_t after_to = advance_code_points(text, end, 20);
  dic.store(file_path, {std::string(text.substr(before_at, start - before_at)), std::string(search_string),
                        std::string(text.substr(end, after_to - end))});
}

}  // namespace ferrith
