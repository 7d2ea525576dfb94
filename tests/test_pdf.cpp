// The .pdf branch: MuPDF's glyphs laid out into page text, on PDFs these tests
// write themselves, and the outcomes of the per-file search.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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
