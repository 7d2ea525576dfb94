#include <gtest/gtest.h>

#include "support/ooxml_documents.h"

namespace ferrith::testing {
namespace {

std::string run(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }
std::string para(const std::string& content) { return "<w:p>" + content + "</w:p>"; }
// A document to put after a DOCTYPE, which must come before any other markup
// but the XML declaration.
std::string undeclared(const std::string& document) { return document.substr(document.find("?>") + 3); }

struct docx_case {
  const char* what;
  std::string body;
  std::string words;
  // The recorded context (before, after) on a hit; nothing when none is expected.
  std::optional<std::pair<std::string, std::string>> context;
};

TEST(Docx, ParagraphTextIsFormedFromRunsAndHyperlinksOnly) {
  const auto hit = [](std::string before, std::string after) {
    return std::optional<std::pair<std::string, std::string>>({std::move(before), std::move(after)});
  };
  const std::optional<std::pair<std::string, std::string>> none;
  const docx_case cases[] = {
      {"runs of different formatting are joined",
       para("<w:r><w:rPr><w:b/></w:rPr><w:t>Hel</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>lo</w:t></w:r>" +
            run(" World")),
       "hello world", hit("", "")},
      {"a phrase across two paragraphs is not found", para(run("hello")) + para(run("world")), "hello world", none},
      {"the first paragraph wins, its context cut at its ends",
       para(run("Before it: the word, then more text to cut here")) + para(run("the word again")), "word",
       hit("before it: the ", ", then more text to ")},
      {"a hyperlink's text is part of the paragraph",
       para(run("see ") + "<w:hyperlink r:id=\"rId5\">" + run("the Link") + "</w:hyperlink>" + run(" now")),
       "see the link now", hit("", "")},
      {"a line break is a line feed", para("<w:r><w:t>one</w:t><w:br/><w:t>two</w:t></w:r>"), "one\ntwo", hit("", "")},
      {"a text-wrapping break is a line feed",
       para("<w:r><w:t>one</w:t><w:br w:type=\"textWrapping\"/><w:t>two</w:t></w:r>"), "one\ntwo", hit("", "")},
      {"a page break gives nothing", para("<w:r><w:t>one</w:t><w:br w:type=\"page\"/><w:t>two</w:t></w:r>"),
       "onetwo", hit("", "")},
      {"a column break gives nothing", para("<w:r><w:t>one</w:t><w:br w:type=\"column\"/></w:r>" + run("two")),
       "onetwo", hit("", "")},
      {"a tab is a tab, not a blank", para("<w:r><w:t>one</w:t><w:tab/><w:t>two</w:t></w:r>"), "one two", none},
      {"tab and ptab give tabs", para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:ptab w:relativeTo=\"margin\"/></w:r>"),
       "a\tb\t", hit("", "")},
      {"cr is a line feed, a non-breaking hyphen a hyphen",
       para("<w:r><w:t>x</w:t><w:cr/><w:t>y</w:t><w:noBreakHyphen/><w:t>z</w:t></w:r>"), "x\ny-z", hit("", "")},
      {"other run children give nothing",
       para("<w:r><w:t>a</w:t><w:softHyphen/><w:sym w:char=\"F020\"/><w:instrText>PAGE</w:instrText>"
            "<w:fldChar w:fldCharType=\"begin\"/><w:lastRenderedPageBreak/><w:footnoteReference w:id=\"1\"/>"
            "<w:t>b</w:t></w:r>"),
       "ab", hit("", "")},
      {"field instructions are not text", para("<w:r><w:instrText>secret</w:instrText></w:r>"), "secret", none},
      {"tracked insertions are not searched", para(run("kept ") + "<w:ins w:id=\"1\">" + run("secret") + "</w:ins>"),
       "secret", none},
      {"runs nested in other paragraph children give nothing",
       para("<w:del>" + run("s1") + "</w:del><w:moveFrom>" + run("s1") + "</w:moveFrom><w:moveTo>" + run("s1") +
            "</w:moveTo><w:smartTag>" + run("s1") + "</w:smartTag><w:customXml>" + run("s1") +
            "</w:customXml><w:sdt><w:sdtContent>" + run("s1") + "</w:sdtContent></w:sdt><w:fldSimple>" + run("s1") +
            "</w:fldSimple><w:dir>" + run("s1") + "</w:dir><w:bdo>" + run("s1") +
            "</w:bdo><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>s1"
            "</m:t></m:r></m:oMath>"),
       "s1", none},
      {"tables, content controls and custom XML blocks are not searched",
       "<w:tbl><w:tr><w:tc>" + para(run("secret")) + "</w:tc></w:tr></w:tbl><w:sdt><w:sdtContent>" +
           para(run("secret")) + "</w:sdtContent></w:sdt><w:customXml>" + para(run("secret")) + "</w:customXml>",
       "secret", none},
      {"text boxes and drawings are not searched",
       para("<w:r><w:drawing><wp:inline xmlns:wp=\"urn:wp\"><w:txbxContent>" + para(run("secret")) +
            "</w:txbxContent></wp:inline></w:drawing></w:r>"),
       "secret", none},
      {"references and CDATA are character content",
       para("<w:r><w:t>Tom &amp; &#x4A;erry <![CDATA[<b>]]></w:t></w:r>"), "tom & jerry <b>", hit("", "")},
      {"capitals are found by lower case and shown lower-cased", para(run("Say ÄRGER Now")), "ärger",
       hit("say ", " now")},
      {"ASCII words inside a word with other letters", para(run("ÄRGER")), "rger", hit("ä", "")},
      {"the Kelvin sign lower-cases to an ASCII k", para(run("5 \xE2\x84\xAA" "elvin")), "5 kelvin", hit("", "")},
      {"a dotted capital I lower-cases to i and a combining dot", para(run("\xC4\xB0zmir")), "i",
       hit("", "\xCC\x87zmir")},
  };
  temp_folder tmp;
  int n = 0;
  for (const docx_case& c : cases) {
    const std::string path = tmp.file("d" + std::to_string(n++) + ".docx");
    write_zip(path, docx_members(word_document(c.body)));
    const searched s = search_file(path, c.words);
    if (c.context) {
      EXPECT_EQ(s.outcome, path) << c.what;
      ASSERT_TRUE(s.entry) << c.what;
      EXPECT_EQ((*s.entry)[0], c.context->first) << c.what;
      EXPECT_EQ((*s.entry)[1], c.words) << c.what;
      EXPECT_EQ((*s.entry)[2], c.context->second) << c.what;
    } else {
      EXPECT_EQ(s.outcome, std::nullopt) << c.what;
      EXPECT_FALSE(s.entry) << c.what;
    }
  }
}

TEST(Docx, NamespacesCountNotPrefixes) {
  const std::string inner = "<p><r><t>Hello there</t></r></p>";
  const std::string documents[] = {
      "<document xmlns=\"" + w_ns + "\"><body>" + inner + "</body></document>",
      "<x:document xmlns:x=\"" + w_ns + "\"><x:body><x:p><x:r><x:t>Hello there</x:t></x:r></x:p></x:body></x:document>",
      "<w:document xmlns:w=\"" + w_ns + "\"><w:body><w:p><w:r><t xmlns=\"" + w_ns +
          "\">Hello there</t></w:r></w:p></w:body></w:document>",
  };
  temp_folder tmp;
  int n = 0;
  for (const std::string& doc : documents) {
    const std::string path = tmp.file("ns" + std::to_string(n++) + ".docx");
    write_zip(path, docx_members(doc));
    EXPECT_EQ(search_file(path, "hello there").outcome, path) << doc;
  }
  // The w: prefix bound to another namespace is not WordprocessingML.
  const std::string path = tmp.file("other.docx");
  write_zip(path, docx_members("<w:document xmlns:w=\"" + w_ns + "\"><w:body><w:p><w:r><q:t xmlns:q=\"urn:q\">hello"
                               "</q:t></w:r></w:p></w:body></w:document>"));
  EXPECT_EQ(search_file(path, "hello").outcome, std::nullopt);
}

TEST(Docx, FolderPackagesAreReadLikeZips) {
  temp_folder tmp;
  const std::string path = tmp.file("unzipped.docx");
  write_folder(path, docx_members(word_document(para(run("In a folder")))));
  EXPECT_EQ(search_file(path, "a folder").outcome, path);
}

TEST(Docx, PackageAndContentTypeFailures) {
  temp_folder tmp;
  const std::string empty = tmp.file("empty.docx");
  write_file(empty, "");
  const std::string legacy = tmp.file("legacy.docx");
  write_file(legacy, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1000, '\0'));
  const std::string macro = tmp.file("macro.docx");
  const std::string macro_type = "application/vnd.ms-word.document.macroEnabled.main+xml";
  write_zip(macro, docx_members(word_document(para(run("words"))), macro_type));
  const std::string slides = tmp.file("slides.docx");
  write_zip(slides, pptx_members({slide(shape(paragraph({"words"})))}));
  const std::string folder = tmp.file("folder.docx");
  std::filesystem::create_directory(folder);
  const std::string no_main = tmp.file("nomain.docx");
  auto members = docx_members(word_document(""));
  members.pop_back();
  write_zip(no_main, members);

  const std::pair<std::string, std::string> rows[] = {
      {empty, "Package not found at '" + empty + "'"},
      {legacy, "Package not found at '" + legacy + "'"},
      {macro, "file '" + macro + "' is not a Word file, content type is '" + macro_type + "'"},
      {slides, "file '" + slides + "' is not a PowerPoint file, content type is '" + pptx_type + "'"},
      {folder, "the package has no member '[Content_Types].xml'"},
      {no_main, "relationship 'rId1' of '/' names a part the package lacks: '/word/document.xml'"},
  };
  for (const auto& [path, message] : rows) {
    const searched s = search_file(path, "words");
    if (path == slides) {  // a presentation named .docx is still read by the .docx branch
      EXPECT_EQ(s.outcome, "Error reading " + path + ": file '" + path +
                               "' is not a Word file, content type is '" + pptx_type + "'");
      continue;
    }
    EXPECT_EQ(s.outcome, "Error reading " + path + ": " + message);
    EXPECT_FALSE(s.entry);
  }
}

TEST(Docx, BadInputFailsWithoutRecordingAHit) {
  temp_folder tmp;
  // A file outside the package that a hostile package points at; were it ever
  // read, its words would be found.
  const std::string outside = tmp.file("outside.xml");
  write_file(outside, word_document(para(run("hidden words"))));

  std::string deep = "<w:p>";
  for (int i = 0; i < 10000; ++i) deep += "<w:r>";
  const std::string hit_then_defect = word_document(para(run("hidden words")) + "<w:p><w:r></w:p>");
  const std::string entity_bomb =
      "<!DOCTYPE w:document [<!ENTITY a 'hidden words hidden words'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>"
      "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;'>]>" +
      undeclared(word_document(para("<w:r><w:t>&d;</w:t></w:r>")));
  const std::string external = "<!DOCTYPE w:document [<!ENTITY x SYSTEM 'file://" + outside + "'>]>" +
                               undeclared(word_document(para("<w:r><w:t>&x;</w:t></w:r>")));

  struct row {
    std::string name;
    std::vector<zip_entry> entries;  // a ZIP form
    std::string message_part;
  };
  std::vector<row> rows;
  const auto zip_of = [](const std::vector<member>& members) {
    std::vector<zip_entry> out;
    for (const member& m : members) out.push_back(deflated(m));
    return out;
  };
  rows.push_back({"defect.docx", zip_of(docx_members(hit_then_defect)), "Opening and ending tag mismatch"});
  rows.push_back({"deep.docx", zip_of(docx_members(word_document(deep))), "nested deeper than 256"});
  rows.push_back({"entities.docx", zip_of(docx_members(entity_bomb)), "Entity 'd' not defined"});
  rows.push_back({"external.docx", zip_of(docx_members(external)), "Entity 'x' not defined"});
  {
    auto members = docx_members(word_document(para(run("hidden words")) + std::string(5000, ' ')));
    std::vector<zip_entry> entries{deflated(members[0]), deflated(members[1]), with_bad_crc(members[2])};
    rows.push_back({"crc.docx", entries, "CRC"});
  }
  {
    auto members = docx_members("");
    std::vector<zip_entry> entries{deflated(members[0]), deflated(members[1])};
    const std::string head = "<w:document xmlns:w=\"" + w_ns + "\"><w:body><w:p><w:r><w:t>hidden words ";
    entries.push_back(bomb("word/document.xml", head, 'a', 4000, "</w:t></w:r></w:p></w:body></w:document>"));
    rows.push_back({"bomb.docx", entries, "longer than 10000000 bytes"});
  }
  for (const std::string& target : std::vector<std::string>{"../../outside.xml", "../outside.xml", outside}) {
    auto members = docx_members(word_document(""));
    members[1].content = relationships({{"rId1", office_document_rel, target}});
    members[0].content = content_types({{"/outside.xml", docx_type}, {"/../outside.xml", docx_type}});
    members.pop_back();
    const std::string message =
        target == outside ? "names a part the package lacks" : "points outside the package: '" + target + "'";
    rows.push_back({"escape" + std::to_string(rows.size()) + ".docx", zip_of(members), message});
    // The same package unzipped, in a folder beside the file it points at.
    rows.push_back({"folder:escape" + std::to_string(rows.size()) + ".docx", zip_of(members), message});
    write_folder(tmp.file("escape" + std::to_string(rows.size() - 1) + ".docx"), members);
  }

  for (const row& r : rows) {
    std::string path;
    if (r.name.rfind("folder:", 0) == 0) {
      path = tmp.file(r.name.substr(7));
    } else {
      path = tmp.file(r.name);
      write_zip(path, r.entries);
    }
    const searched s = search_file(path, "hidden words");
    ASSERT_TRUE(s.outcome) << r.name;
    EXPECT_EQ(s.outcome->rfind("Error reading " + path + ": ", 0), 0u) << *s.outcome;
    EXPECT_NE(s.outcome->find(r.message_part), std::string::npos) << r.name << ": " << *s.outcome;
    EXPECT_FALSE(s.entry) << r.name;
  }
}

}  // namespace
}  // namespace ferrith::testing
