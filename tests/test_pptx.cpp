/*
 * Builds small presentation packages in a temporary folder, runs search_file on them and checks
 * both the outcome and the recorded entry. Slide XML made by the shape and paragraph helpers goes
 * through pptx_members, which yields a list of package members; some tests change that list before
 * write_zip or write_folder puts it on disk. The outcome takes one of three forms: the file's own
 * path for a hit, nothing for no hit, or a text starting with "Error reading" for a file that
 * cannot be read. An entry is expected only with a hit.
 */
#include <gtest/gtest.h>

#include "support/ooxml_documents.h"

namespace ferrith::testing {
namespace {

using context = std::optional<std::pair<std::string, std::string>>;

// An expected hit with nothing around it, hit("", ""), still demands an entry and so differs from
// std::nullopt, which demands that there is none.
context hit(std::string before, std::string after) { return context({std::move(before), std::move(after)}); }

struct pptx_case {
  const char* what;
  std::vector<std::string> slides;
  // Zero-based indexes into slides, in slide-list order: {1, 0} lists the second slide first and
  // {0} leaves the second one unlisted. Empty lists the slides as they stand.
  std::vector<int> order;
  // Given in lower case even where the slide has capitals: "quarterly report" must match
  // "Quarterly Report".
  std::string words;
  // The text before and after the match, compared with elements 0 and 2 of the entry.
  context expected;
};

// The text sits in an a:txBody within a table cell, not in the p:txBody of a p:sp, so only a
// reader that descends into graphic frames would find it.
std::string frame_with_table(const std::string& text) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"Table\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/"
         "drawingml/2006/table\"><a:tbl><a:tr h=\"1\"><a:tc><a:txBody><a:bodyPr/>" +
         paragraph({text}) + "</a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

TEST(Pptx, ShapesOfTheListedSlidesInOrder) {
  // Each row becomes one package. In the line feed row the shape's text is "line one", a line
  // feed, "line", a vertical tab and "two", so searching "two" leaves "line one\nline\v" before
  // the match. In the last row the y under a:unknown is dropped, so the text is only "x" and "xy"
  // is not found.
  const pptx_case cases[] = {
      {"a title placeholder's text", {slide(shape(paragraph({"Quarterly ", "Report"})))}, {}, "quarterly report",
       hit("", "")},
      {"paragraphs are joined by a line feed, a break is a vertical tab",
       {slide(shape(paragraph({"line one"}) + "<a:p><a:r><a:t>line</a:t></a:r><a:br/><a:r><a:t>two</a:t></a:r></a:p>"))},
       {},
       "two",
       hit("line one\nline\v", "")},
      {"a field's a:t is text, a field without one is nothing",
       {slide(shape("<a:p><a:fld id=\"{1}\" type=\"slidenum\"><a:t>7</a:t></a:fld><a:fld id=\"{2}\"/>"
                     "<a:r><a:t> of 9</a:t></a:r><a:endParaRPr/></a:p>"))},
       {},
       "7 of 9",
       hit("", "")},
      {"a:t content is used unchanged", {slide(shape(paragraph({"a_x000B_b"})))}, {}, "a_x000b_b", hit("", "")},
      {"tables, groups and pictures are not searched",
       {slide(frame_with_table("secret") + "<p:grpSp><p:nvGrpSpPr/><p:grpSpPr/>" + shape(paragraph({"secret"})) +
              "</p:grpSp><p:pic><p:nvPicPr/><p:blipFill/><p:spPr/>" +
              "<p:txBody><a:p><a:r><a:t>secret</a:t></a:r></a:p></p:txBody></p:pic>" +
              "<p:cxnSp><p:txBody><a:p><a:r><a:t>secret</a:t></a:r></a:p></p:txBody></p:cxnSp>" +
              "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
              "<mc:Choice Requires=\"p14\">" + shape(paragraph({"secret"})) + "</mc:Choice></mc:AlternateContent>")},
       {},
       "secret",
       std::nullopt},
      {"the first shape of the tree wins",
       {slide(shape(paragraph({"back shape: word"})) + shape(paragraph({"front word"})))},
       {},
       "word",
       hit("back shape: ", "")},
      {"slides come in slide-list order",
       {slide(shape(paragraph({"file one word"}))), slide(shape(paragraph({"file two word"})))},
       {1, 0},
       "word",
       hit("file two ", "")},
      {"a hidden slide is searched",
       {slide(shape(paragraph({"plain"}))), slide(shape(paragraph({"hidden text"})), " show=\"0\"")},
       {},
       "hidden",
       hit("", " text")},
      {"a slide part missing from the list is not searched",
       {slide(shape(paragraph({"listed"}))), slide(shape(paragraph({"unlisted secret"})))},
       {0},
       "secret",
       std::nullopt},
      {"a shape's text is cut at the shape's ends, not the slide's",
       {slide(shape(paragraph({"first shape"})) + shape(paragraph({"the second one"})) +
              shape(paragraph({"third"})))},
       {},
       "second",
       hit("the ", " one")},
      {"a shape without text body has no text, other children of a paragraph give nothing",
       {slide("<p:sp><p:nvSpPr/><p:spPr/></p:sp>" +
              shape("<a:p><a:pPr/><a:r><a:t>x</a:t></a:r><a:endParaRPr/><a:unknown><a:t>y</a:t></a:unknown></a:p>"))},
       {},
       "xy",
       std::nullopt},
  };
  temp_folder tmp;
  // Numbers the files s0.pptx, s1.pptx and so on, so an outcome naming an earlier row's file
  // cannot pass for this one.
  int n = 0;
  for (const pptx_case& c : cases) {
    const std::string path = tmp.file("s" + std::to_string(n++) + ".pptx");
    write_zip(path, pptx_members(c.slides, c.order));
    const searched s = search_file(path, c.words);
    if (c.expected) {
      EXPECT_EQ(s.outcome, path) << c.what;
      // Has to be an ASSERT, because the next lines dereference the entry; a failure here ends the
      // test and leaves the later rows unrun.
      ASSERT_TRUE(s.entry) << c.what;
      EXPECT_EQ((*s.entry)[0], c.expected->first) << c.what;
      EXPECT_EQ((*s.entry)[2], c.expected->second) << c.what;
    } else {
      EXPECT_EQ(s.outcome, std::nullopt) << c.what;
      EXPECT_FALSE(s.entry) << c.what;
    }
  }
}

TEST(Pptx, LayoutsMastersAndNotesAreNotSearched) {
  temp_folder tmp;
  auto members = pptx_members({slide(shape(paragraph({"on the slide"})))});
  const std::string elsewhere = slide(shape(paragraph({"secret"})));
  members.push_back({"ppt/slideLayouts/slideLayout1.xml", elsewhere});
  members.push_back({"ppt/notesSlides/notesSlide1.xml", elsewhere});
  // Ties the layout and the notes to the slide by real relationships, so a reader that followed
  // them would meet "secret".
  members.push_back({"ppt/slides/_rels/slide1.xml.rels",
                     relationships({{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                             "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                    {"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                             "notesSlide", "../notesSlides/notesSlide1.xml"}})});
  const std::string path = tmp.file("notes.pptx");
  write_zip(path, members);
  EXPECT_EQ(search_file(path, "secret").outcome, std::nullopt);
  // Shows that the slide itself was searched, so the empty outcome above comes from leaving out
  // the other two parts.
  EXPECT_EQ(search_file(path, "slide").outcome, path);
}

TEST(Pptx, NamespacesCountNotPrefixes) {
  temp_folder tmp;
  // The presentation elements use the default namespace declared on sld and the drawing elements
  // use the prefix d, so matching on literal names such as "p:sp" or "a:t" would find nothing
  // here.
  const std::string tree = "<cSld><spTree><sp><txBody><d:p xmlns:d=\"" + a_ns +
                           "\"><d:r><d:t>Default Namespace</d:t></d:r></d:p></txBody></sp></spTree></cSld>";
  const std::string path = tmp.file("ns.pptx");
  // Stores the package as a folder of members instead of a zip archive, so this form has to be
  // readable too.
  write_folder(path, pptx_members({"<sld xmlns=\"" + p_ns + "\">" + tree + "</sld>"}));
  EXPECT_EQ(search_file(path, "default namespace").outcome, path);
}

TEST(Pptx, ContentTypesAndFailures) {
  temp_folder tmp;
  const std::string good = slide(shape(paragraph({"words"})));
  const std::string macro = tmp.file("macro.pptx");
  write_zip(macro, pptx_members({good}, {}, "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml"));
  EXPECT_EQ(search_file(macro, "words").outcome, macro);

  const std::string show_type = "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml";
  const std::string show = tmp.file("show.pptx");
  write_zip(show, pptx_members({good}, {}, show_type));
  const std::string empty = tmp.file("empty.pptx");
  write_file(empty, "");
  const std::string no_run_text = tmp.file("no-t.pptx");
  // A run without a:t is an error, unlike a field without one, which merely adds no text.
  write_zip(no_run_text, pptx_members({slide(shape("<a:p><a:r><a:rPr/></a:r></a:p>"))}));
  const std::string hit_then_defect = tmp.file("defect.pptx");
  // The first slide already holds the searched word, but the stray "<" makes the second malformed.
  // The error must win over the hit and leave no entry behind.
  write_zip(hit_then_defect, pptx_members({good, slide(shape(paragraph({"x"}))) + "<"}));
  const std::string missing_part = tmp.file("missing.pptx");
  {
    auto members = pptx_members({good, good});
    // Removes only the part: the slide list and relationship rId11 still name it.
    members.erase(members.begin() + 1);  // ppt/slides/slide2.xml
    write_zip(missing_part, members);
  }
  const std::string missing_rel = tmp.file("norel.pptx");
  {
    auto members = pptx_members({good});
    // Relies on pptx_members putting the presentation's relationships last; a member added after
    // them would be overwritten instead.
    members.back().content = relationships({});
    write_zip(missing_rel, members);
  }
  const std::string outside = tmp.file("outside.pptx");
  {
    write_file(tmp.file("stray.xml"), good);
    auto members = pptx_members({good});
    // From ppt/, two steps up lead just above the package root, where stray.xml really exists and
    // contains the word. Following the target would therefore give a hit, not a missing part.
    members.back().content = relationships({{"rId10", slide_rel, "../../stray.xml"}});
    write_folder(outside, members);
  }
  const std::pair<std::string, std::string> rows[] = {
      {show, "file '" + show + "' is not a PowerPoint file, content type is '" + show_type + "'"},
      {empty, "Package not found at '" + empty + "'"},
      {no_run_text, "a text run (a:r) of '/ppt/slides/slide1.xml' has no a:t"},
      {hit_then_defect, "XML error in part '/ppt/slides/slide2.xml'"},
      {missing_part, "relationship 'rId11' of '/ppt/presentation.xml' names a part the package lacks: "
                     "'/ppt/slides/slide2.xml'"},
      {missing_rel, "the slide list of '/ppt/presentation.xml' names 'rId10', which is no relationship of that part"},
      {outside, "relationship 'rId10' of '/ppt/presentation.xml' points outside the package: '../../stray.xml'"},
  };
  for (const auto& [path, message] : rows) {
    const searched s = search_file(path, "words");
    ASSERT_TRUE(s.outcome) << path;
    // rfind with position 0 is a prefix test, so further detail may follow the expected message.
    EXPECT_EQ(s.outcome->rfind("Error reading " + path + ": " + message, 0), 0u) << *s.outcome;
    EXPECT_FALSE(s.entry) << path;
  }
}

}  // namespace
}  // namespace ferrith::testing
