// Files made by a real office suite (tests/fixtures/README.md says how).
#include <gtest/gtest.h>

#include "support/ooxml_documents.h"
#include "unicode.h"

namespace ferrith::testing {
namespace {

struct real_case {
  std::string words;
  std::optional<std::pair<std::string, std::string>> context;
};

void check(const std::string& file, const std::vector<real_case>& cases) {
  const std::string path = std::string(OOXML_FIXTURES) + "/" + file;
  for (const real_case& c : cases) {
    const searched s = search_file(path, to_lower(c.words));
    if (!c.context) {
      EXPECT_EQ(s.outcome, std::nullopt) << file << ": " << c.words;
      continue;
    }
    EXPECT_EQ(s.outcome, path) << file << ": " << c.words;
    ASSERT_TRUE(s.entry) << file << ": " << c.words;
    EXPECT_EQ((*s.entry)[0], c.context->first) << file << ": " << c.words;
    EXPECT_EQ((*s.entry)[2], c.context->second) << file << ": " << c.words;
  }
}

using ctx = std::pair<std::string, std::string>;

TEST(OoxmlRealFiles, WriterDocument) {
  check("writer-sample.docx",
        {
            {"Quick Brown", ctx{"the ", " fox jumps over the "}},  // three runs of different formatting
            {"the example site today", ctx{"visit ", "."}},           // a hyperlink
            {"tab\tseparated", ctx{"", " and line\nbroken."}},
            {"line\nbroken", ctx{"tab\tseparated and ", "."}},
            {"note here ends", ctx{"a ", "."}},                       // the footnote reference gives nothing
            {"ΣΊΣΥΦΟΣ", ctx{"ith unicode: grüße, ", "."}},                    // final sigma lower-cased as such
            {"secret", std::nullopt},  // header, footer, footnote, table and text box
        });
}

TEST(OoxmlRealFiles, ImpressPresentation) {
  check("impress-sample.pptx",
        {
            {"quarterly results", ctx{"", ""}},
            {"second", ctx{"rst line of the box\n", "\vline"}},
            {"hidden slide", ctx{"", " text"}},
            {"secret", std::nullopt},  // a group, a table and speaker notes
        });
}

}  // namespace
}  // namespace ferrith::testing
