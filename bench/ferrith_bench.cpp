// ferrith-bench DIRECTORY WORDS: one search exactly as the window runs it (the
// same word processing, file gathering, worker pool and per-file search),
// printed as JSON lines so that runs can be compared:
//   {"outcome": TEXT}                         each non-empty outcome, as it ends
//   {"hit": PATH, "entry": [BEFORE, WORDS, AFTER]}   the result dictionary, in order
//   {"files": N, "seconds": S, "peak_rss_kb": K}     last
// Exit status: 0, or 2 for bad arguments or a failed gathering.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "gathering.h"
#include "result_dictionary.h"
#include "search_job.h"
#include "unicode.h"
#include "worker_pool.h"

namespace {

// A JSON string: invalid UTF-8 becomes U+FFFD, control characters are escaped.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    while (len <= 4 && i + len <= text.size() && !ferrith::is_valid_utf8(text.substr(i, len))) ++len;
    if (len > 4 || i + len > text.size()) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ferrith-bench DIRECTORY WORDS\n");
    return 2;
  }
  const std::string directory = argv[1];
  const std::string words = ferrith::to_lower(ferrith::trim_white_space(argv[2]));
  if (directory.empty() || words.empty()) {
    std::fprintf(stderr, "Please provide both directory and search words.\n");
    return 2;
  }

  ferrith::prepare_search_core();
  const auto started = std::chrono::steady_clock::now();
  ferrith::resultdic.clear();
  ferrith::gathered_files files;
  try {
    files = ferrith::files_gathered(directory);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gathering failed: %s\n", e.what());
    return 2;
  }
  std::mutex lock;
  std::vector<std::string> outcomes;
  {
    ferrith::worker_pool pool;
    for (const std::string& path : files) {
      auto pending = pool.submit([&path, &words] { return ferrith::search_string_in_file(path, words); });
      pending->add_done_callback([&](ferrith::pending_search& p) {
        std::string message;
        if (const std::exception_ptr failure = p.failure()) {
          try {
            std::rethrow_exception(failure);
          } catch (const std::exception& e) {
            message = std::string("Error: ") + e.what();
          } catch (...) {
            message = "Error: ";
          }
        } else if (const ferrith::search_job_result r = p.result()) {
          message = *r;
        }
        if (message.empty()) return;
        std::lock_guard guard(lock);
        outcomes.push_back(std::move(message));
      });
    }
    pool.close();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::string out;
  for (const std::string& o : outcomes) out += "{\"outcome\": " + json_string(o) + "}\n";
  for (const auto& [path, entry] : ferrith::resultdic.snapshot())
    out += "{\"hit\": " + json_string(path) + ", \"entry\": [" + json_string(entry[0]) + ", " +
           json_string(entry[1]) + ", " + json_string(entry[2]) + "]}\n";
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  char last[160];
  std::snprintf(last, sizeof last, "{\"files\": %zu, \"seconds\": %.4f, \"peak_rss_kb\": %ld}\n", files.size(),
                seconds, usage.ru_maxrss);
  out += last;
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
