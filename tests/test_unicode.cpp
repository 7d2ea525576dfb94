#include "unicode.h"

#include <gtest/gtest.h>

namespace ferrith {
namespace {

TEST(ToLower, FullMappingOfTheRootLocale) {
  struct row {
    const char* in;
    const char* out;
  };
  const row rows[] = {
      {"Annual REPORT", "annual report"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},          // U+0130 becomes two code points
      {"ISTANBUL", "istanbul"},                          // never the Turkish dotless i
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},          // final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},          // sigma not final
      {"\xCE\x9F\xCE\xA3.", "\xCE\xBF\xCF\x82."},        // final before "."
      {"A\tB\r\nC", "a\tb\r\nc"},                        // ASCII white space kept
      {"\xC3\x84pfel \xC3\x96L", "\xC3\xA4pfel \xC3\xB6l"},
      {"", ""},
      {"ab\xFF" "CD", "ab\xFF" "cd"},                    // invalid bytes kept
  };
  for (const row& r : rows) EXPECT_EQ(to_lower(r.in), r.out) << r.in;
}

TEST(Utf8, Validation) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain ascii text that is longer than eight bytes"));
  EXPECT_TRUE(is_valid_utf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));       // cut short
  EXPECT_FALSE(is_valid_utf8("caf\xE9"));           // latin-1
}

TEST(WhiteSpace, TrimRemovesTheProgramSetAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("  Annual REPORT  "), "Annual REPORT");
  EXPECT_EQ(trim_white_space("\t\xE3\x80\x80x y\xC2\xA0\xE2\x80\xAF"), "x y");  // U+3000, U+00A0, U+202F
  EXPECT_EQ(trim_white_space(" \t \n"), "");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not white space
  EXPECT_TRUE(is_white_space(0x1C));
  EXPECT_TRUE(is_white_space(0x85));
  EXPECT_FALSE(is_white_space(0x200B));
}

}  // namespace
}  // namespace ferrith
