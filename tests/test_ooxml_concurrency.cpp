// Packages read on many threads at once, as the worker pool reads them: each
// search has its own package and parser, and only the result dictionary is shared.
#include <gtest/gtest.h>

#include <thread>

#include "support/ooxml_documents.h"

// libzip turns each entry's DOS time into a time_t with mktime. With TZ unset,
// glibc's mktime frees and copies its saved TZ name on every call, under a lock
// of its own that ThreadSanitizer cannot see; the race it reports there is not one.
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }

namespace ferrith::testing {
namespace {

TEST(OoxmlConcurrency, ManyPackagesOnManyThreads) {
  temp_folder tmp;
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    const std::string docx = tmp.file("d" + std::to_string(i) + ".docx");
    write_zip(docx, docx_members(word_document("<w:p><w:r><w:t>paragraph " + std::to_string(i) +
                                               " shared words</w:t></w:r></w:p>")));
    const std::string pptx = tmp.file("p" + std::to_string(i) + ".pptx");
    write_zip(pptx, pptx_members({slide(shape(paragraph({"shape shared words"})))}));
    const std::string bad = tmp.file("b" + std::to_string(i) + ".docx");
    write_zip(bad, docx_members(word_document("<w:p>")));
    paths.insert(paths.end(), {docx, pptx, bad});
  }
  resultdic.clear();
  std::vector<std::thread> threads;
  std::vector<std::vector<search_job_result>> outcomes(6);
  for (std::size_t t = 0; t < outcomes.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round)
        for (const std::string& path : paths) outcomes[t].push_back(search_string_in_file(path, "shared words"));
    });
  for (std::thread& t : threads) t.join();
  for (const auto& list : outcomes)
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& path = paths[i % paths.size()];
      ASSERT_TRUE(list[i]) << path;
      if (path.find("/b") != std::string::npos)
        EXPECT_EQ(list[i]->rfind("Error reading " + path + ": XML error", 0), 0u) << *list[i];
      else
        EXPECT_EQ(*list[i], path);
    }
  EXPECT_EQ(resultdic.size(), 16u);
  resultdic.clear();
}

}  // namespace
}  // namespace ferrith::testing
