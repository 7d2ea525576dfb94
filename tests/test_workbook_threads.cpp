// Workbooks searched on many threads at once, as the worker pool does: each
// search keeps to its own reader objects, the parser's process-wide setup is
// made once whatever the thread, and the hits land in the one dictionary.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "result_dictionary.h"
#include "search_job.h"

// libzip turns each entry's DOS time into a time_t with mktime, and glibc's
// mktime frees and copies its saved time-zone name under a lock of its own that
// ThreadSanitizer cannot see; the race it reports there is not one.
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }

namespace ferrith {
namespace {

TEST(WorkbookThreads, ManyWorkbooksAtOnce) {
  const std::string xlsx = std::string(OOXML_FIXTURES) + "/workbook.xlsx";
  const std::string xls = std::string(OOXML_FIXTURES) + "/workbook.xls";
  const struct {
    std::string path;
    std::string words;
    search_job_result expected;
  } cases[] = {
      {xlsx, "secret word", xlsx},
      {xls, "secret word", xls},
      {xlsx, "absent words", std::nullopt},
      {xls, "45366.0", xls},
      {xlsx, "2024-03-15 00:00:00", xlsx},
  };
  resultdic.clear();
  constexpr int threads = 8;
  std::vector<int> failures(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round)
        for (const auto& c : cases)
          if (search_string_in_file(c.path, c.words) != c.expected) ++failures[static_cast<std::size_t>(t)];
    });
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
  // Both files hold their first store's place; the later stores replaced it.
  EXPECT_EQ(resultdic.size(), 2u);
  resultdic.clear();
}

}  // namespace
}  // namespace ferrith
