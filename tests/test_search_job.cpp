#include "search_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "result_dictionary.h"
#include "temp_folder.h"

namespace ferrith {
namespace {

TEST(SearchFrame, PathsNoBranchHandlesGiveNothing) {
  // Letter case counts, and the gathered "pptx" without a dot has no branch.
  for (const char* path : {"/nowhere/report.TXT", "/nowhere/slides_pptx", "/nowhere/pptx", "/nowhere/a.htm"})
    EXPECT_EQ(search_string_in_file(path, "word"), std::nullopt) << path;
}

// A FIFO without a writer, or a device, under a document's name: every reader
// that opens files gives an error text at once instead of waiting forever (a
// regression here hangs until the test's time-out).
TEST(SearchFrame, FifosAndDevicesGiveAnErrorTextAndNeverBlock) {
  testing::temp_folder folder;
  resultdic.clear();
  for (const char* suffix : {".txt", ".html", ".csv", ".docx", ".xlsx", ".xls", ".pptx", ".pdf"}) {
    const std::string fifo = folder / (std::string("fifo") + suffix);
    const std::string device = folder / (std::string("device") + suffix);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", device);
    for (const std::string& path : {fifo, device}) {
      const search_job_result outcome = search_string_in_file(path, "word");
      ASSERT_TRUE(outcome.has_value()) << path;
      EXPECT_NE(outcome->find(path), std::string::npos) << *outcome;
    }
  }
  EXPECT_EQ(resultdic.size(), 0u);
}

}  // namespace
}  // namespace ferrith
