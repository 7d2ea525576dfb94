#pragma once
// The program's one result dictionary: file path -> hit entry, in first-store order.

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ferrith {

// {before, search words, after} for a text hit, or the fixed workbook form
// {"Found the first ", search words, " in sheet " + name + "."}.
using result_entry = std::array<std::string, 3>;

// Thread-safe. One lock guards every store, the emptying and every reading;
// nothing else is locked while it is held.
class result_dictionary {
 public:
  // Stores `entry` under `file_path`. A path already held keeps its place and
  // only its entry changes.
  void store(const std::string& file_path, result_entry entry);

  // Removes every entry.
  void clear();

  // A copy of every entry in first-store order, taken under the lock.
  std::vector<std::pair<std::string, result_entry>> snapshot() const;

  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, result_entry>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The program-wide dictionary: empty at start-up, emptied when a search starts.
extern result_dictionary resultdic;

// Records the first occurrence of `search_string` in `text` (the lower-cased unit
// of text the caller found it in) with up to 20 code points of context on each
// side, clipped at the unit's ends. Stores nothing when the words do not occur.
// Runs on any thread; takes the dictionary's lock only for the store.
void result_add_to_dic(std::string_view search_string, const std::string& file_path, std::string_view text,
                       result_dictionary& dic);

}  // namespace ferrith
