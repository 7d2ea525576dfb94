#pragma once
// The per-file search: one path of the file list in, one outcome out.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrith {

// A hit (the path, exactly as given), an error text, or nothing. The readers of
// the outcome do not tell a hit from an error text.
using search_job_result = std::optional<std::string>;

// Reads `file_path` with the branch its ending selects (letter case counts),
// seeks `search_string` (non-empty, trimmed, lower-cased) one unit of text at a
// time and records the first hit in `resultdic`. Every failure of the file
// becomes an error text: "Error reading " + path + ": " + message, or a branch's
// own complete text. Runs on any thread; never throws.
search_job_result search_string_in_file(const std::string& file_path, const std::string& search_string);

// Sets up what the readers' libraries keep for the whole process (libxml2's
// parser state). Call once on the main thread before any per-file search
// starts; later calls do nothing. Never throws.
void prepare_search_core() noexcept;

// Thrown by a branch whose failure already is the complete error text of the
// outcome; the frame returns what() unchanged instead of the catch-all form.
class complete_error_text : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a branch is given.
struct search_request {
  const std::string& file_path;
  const std::string& search_string;
};

// A branch of the per-file search. Returns the path on a hit (recorded before it
// returns), a complete error text of its own, or nothing. Throws for every other
// failure; the frame turns the message into the catch-all error text.
using branch_fn = search_job_result (*)(const search_request& request);

// Lower-cases one unit of text (UTF-8) and, when the search words occur in it,
// records the hit in `resultdic` and returns true. Thread-safe.
bool search_unit(const search_request& request, std::string_view unit_text);

}  // namespace ferrith
