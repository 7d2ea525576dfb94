// The first-hit test of the .docx and .pptx readers decides, for ASCII search
// words, without lower-casing each unit fully; it must decide as the full
// lower-casing would.
#include "readers/first_hit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "result_dictionary.h"

namespace ferrith::readers {
namespace {

bool full_rule(const std::string& unit, const std::string& words) {
  const std::string lower = to_lower(unit);
  return memmem(lower.data(), lower.size(), words.data(), words.size()) != nullptr;
}

TEST(FirstHit, DecidesAsFullLowerCasingDoes) {
  // Pieces that lower-case in every way that matters: ASCII, the two characters
  // that lower-case into ASCII (U+0130, U+212A), letters whose lower case is
  // longer or shorter (U+1E9E, U+023A), a final sigma, and bytes that are no UTF-8.
  const char* const pieces[] = {"a", "B", "k", "K", "i", " ", "\xC4\xB0", "\xE2\x84\xAA", "\xCC\x87", "\xC3\x84",
                                "\xCE\xA3", "\xE1\xBA\x9E", "\xC8\xBA", "\xE2\x80\x99", "\xC4", "\xE2\x84", "x"};
  const char* const words[] = {"k", "ki", "i", "ik", "a k", "kb", "bk", "i\xCC\x87", "x", "ba"};
  std::uint64_t state = 12345;
  const auto next = [&state](std::size_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((state >> 33) % n);
  };
  const std::string path = "/first-hit.docx";
  for (int round = 0; round < 20000; ++round) {
    std::string unit;
    const std::size_t length = 1 + next(8);
    for (std::size_t i = 0; i < length; ++i) unit += pieces[next(std::size(pieces))];
    const std::string w = words[next(std::size(words))];
    const search_request request{path, w};
    first_hit hit(request);
    hit.offer(unit);
    ASSERT_EQ(hit.found(), full_rule(unit, w)) << "unit '" << unit << "' words '" << w << "'";
  }
}

TEST(FirstHit, KeepsTheFirstAndRecordsItOnlyWhenFinished) {
  resultdic.clear();
  const std::string path = "/kept.docx", words = "word";
  const search_request request{path, words};
  first_hit hit(request);
  hit.offer("no match");
  hit.offer("The WORD here");
  hit.offer("a later word");
  EXPECT_TRUE(hit.found());
  EXPECT_EQ(resultdic.size(), 0u);
  EXPECT_EQ(hit.finish(), path);
  const auto entries = resultdic.snapshot();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, (result_entry{"the ", "word", " here"}));
  resultdic.clear();
}

}  // namespace
}  // namespace ferrith::readers
