// The .pdf branch: MuPDF's glyphs laid out into page text, on PDFs these tests
// write themselves, and the outcomes of the per-file search.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "pdf_test_writer.h"
#include "readers/pdf_glyphs.h"
#include "readers/pdf_layout.h"
#include "result_dictionary.h"
#include "search_job.h"

namespace ferrith {
namespace {

using readers::pdf_glyph_reader;
using test::pdf_writer;
using test::show;
using test::simple_pdf;

// A fresh folder per test, removed with everything in it.
class PdfFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrith-pdf-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    resultdic.clear();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    resultdic.clear();
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The text of every page of the document `bytes`.
  std::vector<std::string> page_texts(const std::string& bytes) {
    pdf_glyph_reader reader(write("pages.pdf", bytes));
    std::vector<std::string> texts;
    for (int i = 0; i < reader.page_count(); ++i) texts.push_back(readers::pdf_page_text(reader.page_characters(i)));
    return texts;
  }

  std::filesystem::path folder_;
};

// ---- page text from the glyphs MuPDF gives ----

struct page_case {
  const char* name;
  std::string content;
  std::string resources;  // added to the page's resource dictionary
  std::string text;       // the page text expected
  std::vector<std::string> objects = {};  // objects 1, 2, ... the resources name
};

// A form XObject /X0 that shows "inform" and a font without a character mapping.
const std::string form_resources = "/XObject << /X0 1 0 R >>";
const std::string form_object = pdf_writer::stream("BT /F1 12 Tf 72 500 Td (inform) Tj ET",
                                                   " /Type /XObject /Subtype /Form /BBox [0 0 612 792]");

// /F3: a composite font with two-byte codes and no character mapping.
const std::string unmapped_font =
    "/Font << /F3 << /Type /Font /Subtype /Type0 /BaseFont /NoName /Encoding /Identity-H /DescendantFonts [<< "
    "/Type /Font /Subtype /CIDFontType2 /BaseFont /NoName /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
    "/Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /NoName /Flags 4 /FontBBox [0 0 1000 1000] "
    "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >> >>] >> >>";

const page_case page_cases[] = {
    {"one_line", show("Hello World", 72, 700), "", "Hello World"},
    {"columns_at_same_heights_read_across",
     show("left one", 72, 700) + show("left two", 72, 680) + show("right one", 320, 700) + show("right two", 320, 680),
     "", "left one right one\nleft two right two"},
    {"phrase_over_two_lines", show("the quick brown", 72, 700) + show("fox jumps", 72, 686), "",
     "the quick brown\nfox jumps"},
    // Letters 20 points apart, drawn one by one without spaces.
    {"widely_spaced_letters",
     "BT /F1 12 Tf 72 700 Td (W) Tj 20 0 Td (I) Tj 20 0 Td (D) Tj 20 0 Td (E) Tj ET\n", "", "W I D E"},
    // Words drawn without a space character but 10 points apart.
    {"gap_without_space_splits", "BT /F1 12 Tf 72 700 Td (alpha) Tj 40 0 Td (beta) Tj ET\n", "", "alpha beta"},
    {"same_left_edge_keeps_drawing_order", show("b", 72, 700) + show("a", 72, 700), "", "ba"},
    {"drawn_right_to_left_read_by_left_edge", show("two", 120, 700) + show("one", 72, 700), "", "one two"},
    // A quarter turn clockwise: the text runs down the page, one turned run.
    {"rotated_text", "BT /F1 12 Tf 0 -1 1 0 300 600 Tm (rotated words) Tj ET\n" + show("upright", 72, 700), "",
     "rotated\nwords\nupright"},
    // The fi ligature glyph through an encoding difference: code 1 is /fi.
    {"ligature_glyph", "BT /F2 12 Tf 72 700 Td (\\001nd) Tj ET\n",
     "/Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /fi] >> >> >>",
     "find"},
    {"font_without_character_mapping", "BT /F3 12 Tf 72 700 Td <00410042> Tj ET\n", unmapped_font, "(cid:65)(cid:66)"},
    // The font in force comes back with Q: the last string is read with /F3 again.
    {"font_restored_by_Q",
     "BT /F3 12 Tf 72 700 Td <0041> Tj ET q BT /F1 12 Tf 72 650 Td (A) Tj ET Q BT 72 600 Td <0042> Tj ET\n",
     unmapped_font, "(cid:65)\nA\n(cid:66)"},
    {"text_in_a_form", show("page", 72, 700) + "/X0 Do\n", form_resources, "page\ninform", {form_object}},
    // Render mode 3 draws nothing visible; 2 fills and strokes, counted once.
    {"invisible_text", "BT 3 Tr /F1 12 Tf 72 700 Td (hidden layer) Tj ET\n", "", "hidden layer"},
    {"fill_and_stroke_counted_once", "BT 2 Tr /F1 12 Tf 72 700 Td (twice) Tj ET\n", "", "twice"},
    {"clip_text", "BT 7 Tr /F1 12 Tf 72 700 Td (clipper) Tj ET\n", "", "clipper"},
    {"no_text", "0 0 m 100 100 l S\n", "", ""},
};

class PdfPageText : public PdfFiles, public testing::WithParamInterface<page_case> {};

TEST_P(PdfPageText, FromGlyphs) {
  const page_case& c = GetParam();
  const std::vector<std::string> texts = page_texts(simple_pdf({c.content}, c.resources, "", c.objects));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], c.text);
}

INSTANTIATE_TEST_SUITE_P(Pages, PdfPageText, testing::ValuesIn(page_cases),
                         [](const testing::TestParamInfo<page_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrith

namespace ferrith {
namespace {

// ---- the per-file search on written PDFs ----

TEST_F(PdfFiles, WordsOnPageThreeOnlyGiveAHitWithThatPagesContext) {
  const std::string path =
      write("three.pdf", simple_pdf({show("first page", 72, 700), show("second page", 72, 700),
                                     show("third page holds", 72, 700) + show("the Needle here", 72, 680)}));
  EXPECT_EQ(search_string_in_file(path, "needle"), path);
  const auto entries = resultdic.snapshot();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, path);
  EXPECT_EQ(entries[0].second, (result_entry{"hird page holds\nthe ", "needle", " here"}));
}

TEST_F(PdfFiles, PhraseOverTwoPagesOrTwoLinesIsNotFound) {
  const std::string path = write("split.pdf", simple_pdf({show("ends with split", 72, 100) + show("one", 72, 80),
                                                          show("two", 72, 700)}));
  for (const char* words : {"split one", "one two"}) {
    EXPECT_EQ(search_string_in_file(path, words), std::nullopt) << words;
  }
  EXPECT_EQ(search_string_in_file(path, "ends with split"), path);
  EXPECT_EQ(resultdic.size(), 1u);
}

// A text annotation with an appearance of its own is not part of the page's content.
TEST_F(PdfFiles, AnnotationIsNotSearched) {
  const std::string appearance =
      pdf_writer::stream("BT /F1 12 Tf 10 10 Td (annotated) Tj ET",
                         " /Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /F1 2 0 R >> >>");
  const std::string path = write(
      "annot.pdf",
      simple_pdf({show("page words", 72, 700)}, "", " /Annots [3 0 R]",
                 {appearance, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                  "<< /Type /Annot /Subtype /FreeText /Rect [72 600 272 640] /Contents (annotated) /AP << /N 1 0 R >> "
                  "/DA (/Helv 12 Tf 0 g) >>"}));
  EXPECT_EQ(search_string_in_file(path, "page words"), path);
  EXPECT_EQ(search_string_in_file(path, "annotated"), std::nullopt);
}

TEST_F(PdfFiles, PageWithoutTextIsPassedOver) {
  const std::string path = write("scan.pdf", simple_pdf({"0 0 m 500 500 l S\n", show("after the scan", 72, 700)}));
  EXPECT_EQ(search_string_in_file(path, "after the scan"), path);
}

// What a file that cannot be searched gives: the catch-all text with the reader's
// message (or ours for a password), or nothing, never a crash or a hang.
struct bad_case {
  const char* name;
  std::string bytes;
  const char* message;  // the failure's message; nullptr: the search finds nothing
};

std::string self_referencing_xref() {
  std::string file = simple_pdf({show("loop", 72, 700)});
  const std::size_t at = file.rfind("startxref\n") + 10;
  const std::string offset = file.substr(at, file.find('\n', at) - at);
  file.insert(file.rfind(" >>\nstartxref"), " /Prev " + offset);
  return file;
}

std::string page_tree(const std::string& pages_node, const std::string& extra_object) {
  pdf_writer w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  w.add(pages_node);
  w.add(extra_object);
  return w.file(1);
}

// Forms that each draw the next, `depth` deep; the last draws the first.
std::string nested_forms(int depth) {
  std::vector<std::string> objects;
  for (int i = 1; i <= depth; ++i) {
    const int next = i % depth + 1;
    objects.push_back(pdf_writer::stream("/X Do", " /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << "
                                                  "/XObject << /X " + std::to_string(next) + " 0 R >> >>"));
  }
  return simple_pdf({"/X Do\n" + show("survives", 72, 700)}, "/XObject << /X 1 0 R >>", "", objects);
}

std::string random_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  unsigned state = 12345;
  for (char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 16);
  }
  return bytes;
}

const bad_case bad_cases[] = {
    {"empty_file", "", "cannot tell in file"},
    {"text_named_pdf", "just some words, no document\n", "no objects found"},
    {"random_bytes", random_bytes(4096), "no objects found"},
    {"truncated_header", simple_pdf({show("x", 1, 1)}).substr(0, 40), "invalid key in dict"},
    {"xref_loop", self_referencing_xref(), nullptr},
    {"page_tree_cycle", page_tree("<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>", "<< /Type /Page /Parent 2 0 R >>"),
     "page tree node reached twice"},
    {"page_tree_missing", page_tree("42", "null"), "non-page object in page tree"},
    // One page behind a count of two billion: the pages that are there count.
    {"huge_page_count", page_tree("<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"),
     nullptr},
    {"forms_drawing_each_other", nested_forms(3), nullptr},
    {"deeply_nested_forms", nested_forms(2000), nullptr},
};

class PdfBadInput : public PdfFiles, public testing::WithParamInterface<bad_case> {};

TEST_P(PdfBadInput, GivesAnErrorTextOrNothing) {
  const std::string path = write("bad.pdf", GetParam().bytes);
  const search_job_result outcome = search_string_in_file(path, "absent words");
  if (GetParam().message == nullptr) {
    EXPECT_EQ(outcome, std::nullopt);
  } else {
    EXPECT_EQ(outcome, "Error reading " + path + ": " + GetParam().message);
  }
  EXPECT_EQ(resultdic.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, PdfBadInput, testing::ValuesIn(bad_cases),
                         [](const testing::TestParamInfo<bad_case>& info) { return std::string(info.param.name); });

TEST_F(PdfFiles, FolderAndMissingFileGiveTheReadersMessage) {
  const std::string folder = (folder_ / "scan.pdf").string();
  std::filesystem::create_directory(folder);
  const std::string missing = (folder_ / "gone.pdf").string();
  EXPECT_EQ(search_string_in_file(folder, "word"), "Error reading " + folder + ": cannot tell in file");
  EXPECT_EQ(search_string_in_file(missing, "word"),
            "Error reading " + missing + ": cannot open " + missing + ": No such file or directory");
}

// 100 MB of path operators: read to the end, nothing found, nothing kept.
TEST_F(PdfFiles, HundredMegabytesOfOperators) {
  std::string content;
  content.reserve(100u << 20);
  while (content.size() < (100u << 20)) content += "1 2 m 3 4 l\n";
  const std::string path = write("big.pdf", simple_pdf({content + show("tail words", 72, 700)}));
  content.clear();
  EXPECT_EQ(search_string_in_file(path, "tail words"), path);
}

// Page 2 holds an inline image wider than the reader takes: page 1 is searched first.
TEST_F(PdfFiles, PageThatCannotBeReadFailsAfterEarlierPages) {
  const std::string path = write(
      "wide.pdf", simple_pdf({show("early words", 72, 700), "BI /W 100000 /H 100000 /BPC 8 /CS /RGB ID xxxx EI\n"}));
  EXPECT_EQ(search_string_in_file(path, "early words"), path);
  EXPECT_EQ(search_string_in_file(path, "later words"), "Error reading " + path + ": image is too wide");
}

}  // namespace
}  // namespace ferrith

namespace ferrith {
namespace {

// The search words as the window gives them: lower-cased (ASCII is enough here).
std::string to_lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// ---- committed documents made by a word processor, qpdf and damage ----

struct fixture_case {
  const char* file;
  const char* words;
  const char* outcome;  // "hit", "nothing", or the failure's message
  result_entry entry = {};
};

const fixture_case fixture_cases[] = {
    {"three-pages.pdf", "FERRITH", "hit", {"page holds the word ", "ferrith", " and an office\nfile."}},
    {"three-pages.pdf", "an office file", "nothing"},
    {"three-pages.pdf", "split across pages", "nothing"},
    {"three-pages.pdf", "gamma phrase", "hit", {"pages. the ", "gamma phrase", " stands on page thre"}},
    {"columns.pdf", "first line south column", "hit", {"north column ", "first line south column", " first line"}},
    {"encrypted-empty-user-password.pdf", "gamma phrase", "hit", {"pages. the ", "gamma phrase", " stands on page thre"}},
    {"encrypted-rc4-empty-user-password.pdf", "ferrith", "hit",
     {"page holds the word ", "ferrith", " and an office\nfile."}},
    {"encrypted-user-password.pdf", "ferrith", readers::pdf_password_message},
    {"damaged-no-xref.pdf", "gamma phrase", "hit", {"pages. the ", "gamma phrase", " stands on page thre"}},
    {"damaged-truncated.pdf", "ferrith", "non-page object in page tree"},
    {"damaged-beyond-repair.pdf", "ferrith", "no objects found"},
};

class PdfFixture : public testing::TestWithParam<fixture_case> {
 protected:
  void SetUp() override { resultdic.clear(); }
  void TearDown() override { resultdic.clear(); }
};

TEST_P(PdfFixture, Outcome) {
  const fixture_case& c = GetParam();
  const std::string path = std::string(FERRITH_FIXTURES) + "/pdf/" + c.file;
  const std::string words = to_lower_ascii(c.words);
  const search_job_result outcome = search_string_in_file(path, words);
  const std::string expected = c.outcome;
  if (expected == "hit") {
    EXPECT_EQ(outcome, path);
    const auto entries = resultdic.snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second, c.entry);
  } else if (expected == "nothing") {
    EXPECT_EQ(outcome, std::nullopt);
  } else {
    EXPECT_EQ(outcome, "Error reading " + path + ": " + expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, PdfFixture, testing::ValuesIn(fixture_cases),
                         [](const testing::TestParamInfo<fixture_case>& info) {
                           std::string name = std::to_string(info.index) + "_" + info.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace ferrith
