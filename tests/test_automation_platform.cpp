// The automation backend this build chose, through the real per-file search,
// and the text conversions of the automation boundary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "readers/automation/utf16.h"
#include "result_dictionary.h"
#include "search_job.h"

namespace ferrith {
namespace {

namespace fs = std::filesystem;

class temp_folder {
 public:
  temp_folder() {
    std::random_device random;
    // create_directories accepts a folder that already exists, so a fresh one depends on the two
    // random numbers in the name.
    path_ = fs::temp_directory_path() / ("ferrith-office-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~temp_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(NoAutomationPlatform, DocAndPptFilesGiveTheNoApplicationTexts) {
  // resultdic is shared by the whole process; clearing it lets the size check at the end speak for
  // these searches alone.
  resultdic.clear();
  temp_folder folder;
  struct row {
    const char* name;
    std::string expected;
  };
  const row rows[] = {
      {"minutes.doc", "Error: No compatible Word application found. Please install Microsoft Office or WPS."},
      {"slides.ppt", "Error: No compatible PowerPoint application found. Please install Microsoft Office or WPS."},
  };
  for (const row& r : rows) {
    const fs::path file = folder.path() / r.name;
    // The searched word is in the bytes, so a plain scan of the file would find it. The unnamed
    // stream closes at the end of the statement, before the search opens the file.
    std::ofstream(file, std::ios::binary) << "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 the words are here";
    EXPECT_EQ(search_string_in_file(file.string(), "words"), r.expected) << r.name;
  }
  EXPECT_EQ(resultdic.size(), 0u);
}

TEST(AutomationText, Utf16ToUtf8LeavesOutUnpairedSurrogates) {
  struct row {
    std::u16string utf16;
    std::string utf8;
  };
  // A character above U+FFFF takes two halves in UTF-16 and four bytes in UTF-8: U+1F600 is D83D
  // DE00. The row with NUL gives its length, as a plain literal would end after "a".
  const row rows[] = {
      {u"plain", "plain"},
      {u"caf\u00e9 \u20ac", "caf\xC3\xA9 \xE2\x82\xAC"},
      {u"\U0001F600!", "\xF0\x9F\x98\x80!"},
      {std::u16string{u'a', char16_t(0xD800), u'b'}, "ab"},          // high half alone
      {std::u16string{u'a', char16_t(0xDC00), u'b'}, "ab"},          // low half alone
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, ""},      // halves in the wrong order
      {std::u16string{u'x', char16_t(0xD83D)}, "x"},                 // high half at the end
      {std::u16string{u'a', u'\0', u'b'}, std::string("a\0b", 3)},  // NUL kept
  };
  for (const row& r : rows) EXPECT_EQ(automation::utf16_to_utf8(r.utf16), r.utf8);
}

TEST(AutomationText, Utf8ToUtf16ReplacesIllFormedBytes) {
  struct row {
    std::string utf8;
    std::u16string utf16;
  };
  // Each bad byte here gives its own U+FFFD: after ED only 80 to 9F may follow, so ED, A0 and 80
  // fail one by one. "b" is a separate literal because \xFF would otherwise take it as another hex
  // digit.
  const row rows[] = {
      {"C:\\docs\\caf\xC3\xA9.doc", u"C:\\docs\\caf\u00e9.doc"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is no character
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
  };
  for (const row& r : rows) EXPECT_EQ(automation::utf8_to_utf16(r.utf8), r.utf16);
}

TEST(AutomationText, WellFormedUtf8DropsOnlyIllFormedBytes) {
  EXPECT_EQ(automation::well_formed_utf8("ok \xC3\xA9"), "ok \xC3\xA9");
  // The same encoded surrogate that utf8_to_utf16 turns into three U+FFFD vanishes here without a
  // mark.
  EXPECT_EQ(automation::well_formed_utf8("a\xED\xA0\x80" "b\xFF" "c"), "abc");
  EXPECT_EQ(automation::well_formed_utf8("\xE2\x82"), "");  // cut short
}

}  // namespace
}  // namespace ferrith
