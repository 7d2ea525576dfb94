#include "search_job.h"

#include <gtest/gtest.h>

namespace ferrith {
namespace {

TEST(SearchFrame, PathsNoBranchHandlesGiveNothing) {
  // Letter case counts, and the gathered "pptx" without a dot has no branch.
  for (const char* path : {"/nowhere/report.TXT", "/nowhere/slides_pptx", "/nowhere/pptx", "/nowhere/a.htm"})
    EXPECT_EQ(search_string_in_file(path, "word"), std::nullopt) << path;
}

}  // namespace
}  // namespace ferrith
