/*
 * Checks how a match is cut out of its text, with at most twenty code points kept on either side,
 * and how the dictionary orders, replaces and clears its entries.
 */
#include "result_dictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrith {
namespace {

// Uses a fresh dictionary for each call, so exactly one entry must result. If none was stored, a
// blank entry comes back and the caller's checks fail without indexing an empty list.
result_entry add(std::string_view words, std::string_view text) {
  result_dictionary dic;
  result_add_to_dic(words, "f", text, dic);
  auto all = dic.snapshot();
  EXPECT_EQ(all.size(), 1u);
  return all.empty() ? result_entry{} : all[0].second;
}

TEST(ResultAddToDic, ContextWindowsCountCodePoints) {
  // Exactly one window wide, so the "xx" and "yy" placed outside it must be cut off.
  const std::string twenty = "abcdefghijklmnopqrst";
  struct row {
    std::string text, before, after;
  };
  // In the U+0307 row 21 code points precede the word: i, the combining dot and the 19 letters b
  // to t. Keeping twenty drops only the i.
  const row rows[] = {
      {"word and more", "", " and more"},
      {"1234567word", "1234567", ""},
      {"xx" + twenty + "word" + twenty + "yy", twenty, twenty},
      {"pre word12345", "pre ", "12345"},
      {"line one\nword\nline", "line one\n", "\nline"},
      {"word then word again", "", " then word again"},  // first occurrence only
      // i + U+0307 (from U+0130) counts as two: the window edge splits them.
      {"i\xCC\x87" "bcdefghijklmnopqrstword", "\xCC\x87" "bcdefghijklmnopqrst", ""},
      {"\xC3\xA4\xC3\xB6word\xF0\x9F\x98\x80", "\xC3\xA4\xC3\xB6", "\xF0\x9F\x98\x80"},
  };
  for (const row& r : rows) {
    const result_entry e = add("word", r.text);
    EXPECT_EQ(e[0], r.before) << r.text;
    EXPECT_EQ(e[1], "word");
    EXPECT_EQ(e[2], r.after) << r.text;
  }
}

TEST(ResultAddToDic, NoOccurrenceStoresNothing) {
  result_dictionary dic;
  result_add_to_dic("absent", "f", "some text", dic);
  EXPECT_EQ(dic.size(), 0u);
}

TEST(ResultDictionary, ReplacesInPlaceAndKeepsFirstStoreOrder) {
  result_dictionary dic;
  dic.store("a", {"1", "w", "1"});
  dic.store("b", {"2", "w", "2"});
  dic.store("a", {"3", "w", "3"});
  const auto all = dic.snapshot();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].first, "a");
  EXPECT_EQ(all[0].second[0], "3");
  EXPECT_EQ(all[1].first, "b");
  dic.clear();
  EXPECT_EQ(dic.size(), 0u);
  // After clear the old order is forgotten too, so "b" now comes first.
  dic.store("b", {"4", "w", "4"});
  EXPECT_EQ(dic.snapshot()[0].first, "b");
}

}  // namespace
}  // namespace ferrith
