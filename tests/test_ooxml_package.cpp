/*
 * Checks how a package is opened, how part names, content types and relationship targets are
 * matched in it, and how damaged or huge members fail. Most tests take one small set of members,
 * alter some if needed, write them to a temporary folder and open the result; two of them repeat
 * the same expectations for a ZIP and for a plain folder. Failures are mostly compared by their
 * text, so the wording of the messages is part of what is tested.
 */
#include "readers/ooxml_package.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "support/ooxml_fixture.h"

namespace ferrith::ooxml {
namespace {

using ferrith::testing::member;
using ferrith::testing::temp_folder;

const char* const doc_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// Returns the text of what f throws. A call that does not throw gives "(no failure)", which no
// expected message equals, so the comparison fails instead of passing unnoticed.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// A small package; `form` 0 writes a ZIP, 1 a folder.
std::string write_package(const temp_folder& tmp, int form, std::vector<member> members,
                          const std::string& name = "p.docx") {
  const std::string path = tmp.file(name);
  if (form == 0)
    ferrith::testing::write_zip(path, members);
  else
    ferrith::testing::write_folder(path, members);
  return path;
}

// References and members are spelled differently: 'XML' and '/Word/Document.XML' against
// lower-case names, 'my%20styles.xml' against a name with a space. Tests pick relationships by
// position, so the order must stay: for the document a relative target, one that climbs out, an
// absolute one, a missing one and an escaped one; for the package the external one comes second.
std::vector<member> basic_members() {
  return {
      {"[Content_Types].xml",
       "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
       "<Default Extension='XML' ContentType='application/xml'/>"
       "<Default Extension='png' ContentType='image/png'/>"
       "<Override PartName='/Word/Document.XML' ContentType='" + std::string(doc_type) + "'/>"
       "<Override PartName='/word/my%20styles.xml' ContentType='text/styles'/></Types>"},
      {"_rels/.rels", ferrith::testing::relationships({{"rId1", uri::office_document, "word/document.xml"},
                                                       {"rId2", "urn:web", "http://example.com/", "External"}})},
      {"word/document.xml", "<doc/>"},
      {"word/_rels/document.xml.rels",
       ferrith::testing::relationships({{"r1", "urn:t", "media/a.png"},
                                        {"r2", "urn:t", "../../../outside.xml"},
                                        {"r3", "urn:t", "/word/media/a.png"},
                                        {"r4", "urn:t", "missing.xml"},
                                        {"r5", "urn:t", "my%20styles.xml"}})},
      {"word/media/a.png", "png"},
      {"word/my styles.xml", "<styles/>"},
  };
}

TEST(OoxmlPackage, WhatIsNotAPackageIsNotFound) {
  temp_folder tmp;
  ferrith::testing::write_file(tmp.file("empty.docx"), "");
  ferrith::testing::write_file(tmp.file("text.docx"), "this is not a ZIP archive at all");
  ferrith::testing::write_file(tmp.file("old.docx"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                                                         std::string(600, '\0'));
  ferrith::testing::write_zip(tmp.file("whole.docx"), basic_members());
  std::string whole;
  {
    std::ifstream in(tmp.file("whole.docx"), std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A ZIP's directory and end record close the file. The first half lacks the end record; without
  // the last five bytes the members are intact but that record is cut, and the archive still
  // counts as not found.
  ferrith::testing::write_file(tmp.file("truncated.docx"), whole.substr(0, whole.size() / 2));
  ferrith::testing::write_file(tmp.file("short-tail.docx"), whole.substr(0, whole.size() - 5));
  for (const char* name : {"missing.docx", "empty.docx", "text.docx", "old.docx", "truncated.docx",
                           "short-tail.docx"}) {
    const std::string path = tmp.file(name);
    EXPECT_EQ(message_of([&] { package p(path); }), "Package not found at '" + path + "'");
  }
  // A folder is read as an unzipped package, so one without members lacks them.
  std::filesystem::create_directory(tmp.file("folder.docx"));
  // The constructor already reads the content types, so an empty folder fails on opening, with a
  // message other than the one above.
  EXPECT_EQ(message_of([&] { package p(tmp.file("folder.docx")); }),
            "the package has no member '[Content_Types].xml'");
}

TEST(OoxmlPackage, ContentTypesAndPartsMatchIgnoringCaseInBothForms) {
  for (int form : {0, 1}) {
    // A new folder for each form, since both write to 'p.docx' and a ZIP and a folder cannot share
    // that path.
    temp_folder tmp;
    package p(write_package(tmp, form, basic_members()));
    SCOPED_TRACE(form == 0 ? "zip" : "folder");
    EXPECT_EQ(p.main_part(), "/word/document.xml");
    EXPECT_TRUE(p.has_part("/WORD/document.xml"));
    EXPECT_TRUE(p.has_part("/word/my%20styles.xml"));
    EXPECT_FALSE(p.has_part("/word"));  // a folder is not a part
    EXPECT_EQ(p.content_type("/word/document.xml"), doc_type);          // Override, any letter case
    // The package has no such part: the type comes from the name alone.
    EXPECT_EQ(p.content_type("/word/other.xml"), "application/xml");     // Default, any letter case
    EXPECT_EQ(p.content_type("/word/my styles.xml"), "text/styles");    // escapes decoded
    EXPECT_EQ(p.content_type("/word/media/A.PNG"), "image/png");
    EXPECT_EQ(p.content_type("/word/noextension"), std::nullopt);
    // The only dot is in the folder's name; the last segment, 'x', has no extension for a Default
    // to match.
    EXPECT_EQ(p.content_type("/word.d/x"), std::nullopt);
  }
}

TEST(OoxmlPackage, RelationshipTargetsResolveInsideThePackageOnly) {
  for (int form : {0, 1}) {
    temp_folder tmp;
    // The target climbing out would land here, in the folder above the package.
    ferrith::testing::write_file(tmp.file("outside.xml"), "<secret/>");
    package p(write_package(tmp, form, basic_members()));
    SCOPED_TRACE(form == 0 ? "zip" : "folder");
    const auto rels = p.part_relationships("/word/document.xml");
    ASSERT_EQ(rels.size(), 5u);
    EXPECT_EQ(p.target_part(rels[0], "/word/document.xml"), "/word/media/a.png");
    // From '/word' the first '..' reaches the root and the second has nothing left to remove, so
    // the target is refused, not cut back to '/outside.xml'.
    EXPECT_EQ(message_of([&] { p.target_part(rels[1], "/word/document.xml"); }),
              "relationship 'r2' of '/word/document.xml' points outside the package: '../../../outside.xml'");
    EXPECT_EQ(p.target_part(rels[2], "/word/document.xml"), "/word/media/a.png");
    EXPECT_EQ(message_of([&] { p.target_part(rels[3], "/word/document.xml"); }),
              "relationship 'r4' of '/word/document.xml' names a part the package lacks: '/word/missing.xml'");
    // The result keeps the escape, although the member is stored with a space; decoding serves
    // only the match.
    EXPECT_EQ(p.target_part(rels[4], "/word/document.xml"), "/word/my%20styles.xml");
    EXPECT_EQ(message_of([&] { p.target_part(p.package_relationships()[1], "/"); }),
              "relationship 'rId2' of '/' points at an external target 'http://example.com/'");
    EXPECT_TRUE(p.part_relationships("/word/media/a.png").empty());
    EXPECT_EQ(message_of([&] { p.related_part("urn:none"); }),
              "the package has no relationship of type 'urn:none'");
  }
}

TEST(OoxmlPackage, TargetResolution) {
  // An empty part means that the target names nothing inside the package. From
  // '/ppt/slides/slide1.xml' the base is '/ppt/slides': two '..' reach the root and give '/x.xml',
  // a third gives nothing. A leading '/' starts at the package's root, so '/etc/passwd' is a valid
  // part name while '/../x.xml' climbs out at once.
  struct row {
    const char* source;
    const char* target;
    std::optional<std::string> part;
  } rows[] = {
      {"/", "word/document.xml", "/word/document.xml"},
      {"/", "/word/document.xml", "/word/document.xml"},
      {"/ppt/presentation.xml", "slides/slide1.xml", "/ppt/slides/slide1.xml"},
      {"/ppt/slides/slide1.xml", "../slideLayouts/l1.xml", "/ppt/slideLayouts/l1.xml"},
      {"/ppt/slides/slide1.xml", "./a/../b.xml", "/ppt/slides/b.xml"},
      {"/ppt/slides/slide1.xml", "../../x.xml", "/x.xml"},
      {"/ppt/slides/slide1.xml", "../../../x.xml", std::nullopt},
      {"/", "../../etc/passwd", std::nullopt},
      {"/word/document.xml", "/etc/passwd", "/etc/passwd"},  // a part of the package
      {"/word/document.xml", "..\\..\\etc\\passwd", std::nullopt},
      {"/word/document.xml", "/../x.xml", std::nullopt},
  };
  for (const row& r : rows) EXPECT_EQ(resolve_target(r.source, r.target), r.part) << r.source << " " << r.target;
  EXPECT_EQ(relationships_part_of("/"), "/_rels/.rels");
  EXPECT_EQ(relationships_part_of("/ppt/presentation.xml"), "/ppt/_rels/presentation.xml.rels");
  // Folding adds the leading '/', decodes '%20' and lower-cases, so names that match become equal
  // strings.
  EXPECT_EQ(fold_part_name("Word/My%20File.XML"), "/word/my file.xml");
}

TEST(OoxmlPackage, DamagedMembersFailWhenRead) {
  temp_folder tmp;
  auto members = basic_members();
  std::vector<ferrith::testing::zip_entry> entries;
  // Only the document is damaged, and opening does not read it through, so the package opens and
  // the failure comes from parse_part.
  for (const member& m : members)
    entries.push_back(m.name == "word/document.xml"
                          ? ferrith::testing::with_bad_crc({m.name, "<doc>" + std::string(5000, 'x') + "</doc>"})
                          : ferrith::testing::deflated(m));
  ferrith::testing::write_zip(tmp.file("crc.docx"), entries);
  package p(tmp.file("crc.docx"));
  struct ignore : xml::handler {
    void start_element(const xml::element&) override {}
    void end_element() override {}
    void characters(std::string_view) override {}
  } h;
  const std::string message = message_of([&] { p.parse_part("/word/document.xml", {}, h); });
  EXPECT_NE(message.find("cannot read member '/word/document.xml'"), std::string::npos) << message;
  EXPECT_NE(message.find("CRC"), std::string::npos) << message;
}

TEST(OoxmlPackage, ZipBombIsStreamedNotHeld) {
  // 4000 MiB of zeros behind a 4 MiB file: the parser fails on the first chunk,
  // having inflated only that much.
  temp_folder tmp;
  std::vector<ferrith::testing::zip_entry> entries;
  for (const member& m : basic_members())
    if (m.name != "word/document.xml") entries.push_back(ferrith::testing::deflated(m));
  // Pushed last, so the content types stay at the front of entries, where they are replaced
  // further down. XML allows no zero character, so the parser fails right after '<doc>'.
  entries.push_back(ferrith::testing::bomb("word/document.xml", "<doc>", '\0', 4000, "</doc>"));
  ferrith::testing::write_zip(tmp.file("bomb.docx"), entries);
  package p(tmp.file("bomb.docx"));
  struct ignore : xml::handler {
    void start_element(const xml::element&) override {}
    void end_element() override {}
    void characters(std::string_view) override {}
  } h;
  EXPECT_THROW(p.parse_part("/word/document.xml", {}, h), xml::xml_error);

  // The parts whose entries a package keeps stop at their limit: here 64 MiB of
  // blanks in [Content_Types].xml, which would parse.
  entries.front() = ferrith::testing::bomb(
      "[Content_Types].xml", "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>", ' ', 64,
      "</Types>");
  // The document bomb is still in this archive, but the content types are read on opening, and
  // their 64 MiB are over the limit.
  ferrith::testing::write_zip(tmp.file("types.docx"), entries);
  EXPECT_EQ(message_of([&] { package q(tmp.file("types.docx")); }),
            "part '/[Content_Types].xml' is larger than 16 MiB");
}

}  // namespace
}  // namespace ferrith::ooxml
