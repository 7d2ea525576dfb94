// The .xlsx branch: packages built from XML strings, a LibreOffice file, and
// damaged input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "result_dictionary.h"
#include "search_job.h"
#include "support/ooxml_fixture.h"

namespace ferrith {
namespace {

using namespace testing;

constexpr const char* main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Relationship types are this base plus a last segment, so xlsx_members appends "worksheet",
// "styles" or "officeDocument" to it; the trailing slash has to stay.
const std::string rel_base = std::string(rel_ns) + "/";

struct xlsx_sheet {
  std::string name;
  std::string xml;  // the sheet part's whole content; empty: no part
  // Picks the part's folder and its relationship type. The content of xml is not adapted, so a
  // chart sheet has to bring its own chartsheet root.
  bool chart = false;
  // When false, the sheet entry loses its r:id, but the part and its relationship are still
  // written: the package then holds a worksheet that no sheet entry names.
  bool has_relationship = true;
};

// The strings go into the package as they stand, without escaping or checks, so a test can store
// broken XML on purpose and has to escape what should be well formed.
struct xlsx_book {
  std::vector<xlsx_sheet> sheets;
  std::string shared_strings;  // the sst part's content; empty: none
  std::string styles;          // the styles part's content; empty: none
  std::string workbook_pr;     // e.g. <workbookPr date1904="1"/>
};

// The result must end in exactly "</worksheet>": two tests below call this with an empty string
// and cut that closing tag off by its length to get an open sheet they can fill.
std::string worksheet(const std::string& inside) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + main_ns + "\">" + inside +
         "</worksheet>";
}
// There is no dimension element here, so a sheet made this way is read by the rules for undeclared
// ranges. Tests that need a declared range call worksheet directly.
std::string sheet_data(const std::string& rows) { return worksheet("<sheetData>" + rows + "</sheetData>"); }
std::string sst(const std::string& items) {
  return std::string("<sst xmlns=\"") + main_ns + "\">" + items + "</sst>";
}
// The date format in cellStyleXfs is there to catch a wrong lookup: a cell's s attribute counts
// within cellXfs alone. If both lists were counted together, each index would slip by one, and
// s="5" in the date test would land on format 46, an elapsed time, and not on the percentage 9.
std::string styles_with(const std::string& num_fmts, const std::string& xfs) {
  return std::string("<styleSheet xmlns=\"") + main_ns + "\"><numFmts>" + num_fmts +
         "</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>" + xfs + "</cellXfs></styleSheet>";
}

// Turns a book into its zip members. Parts are numbered by the sheet's place in the book, from 1,
// whatever their kind: a chart sheet in sixth place becomes xl/chartsheets/sheet6.xml with the id
// rIdS6. Tests that need a special part look it up in the result by its member name, so these
// names are relied on below.
std::vector<member> xlsx_members(const xlsx_book& book) {
  std::vector<std::pair<std::string, std::string>> overrides = {
      {"/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"}};
  std::vector<std::vector<std::string>> rels;
  std::vector<member> members;
  std::string sheets;
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const xlsx_sheet& s = book.sheets[i];
    const std::string id = "rIdS" + std::to_string(i + 1);
    // The path is relative to xl/, which is how a relationship of the workbook part names its
    // target; the member itself gets the xl/ prefix when it is added.
    const std::string file = (s.chart ? "chartsheets/sheet" : "worksheets/sheet") + std::to_string(i + 1) + ".xml";
    sheets += "<sheet name=\"" + s.name + "\" sheetId=\"" + std::to_string(i + 1) + "\"" +
              (s.has_relationship ? " r:id=\"" + id + "\"" : "") + "/>";
    // Written for each sheet, even one without a part or without an r:id. An empty xml therefore
    // gives a relationship whose target is absent from the package, which is a different case from
    // a sheet entry that names no relationship.
    rels.push_back({id, rel_base + (s.chart ? "chartsheet" : "worksheet"), file});
    if (!s.xml.empty()) members.push_back({"xl/" + file, s.xml});
  }
  // With no content, both the part and its relationship are left out, so the workbook has no table
  // at all rather than an empty one. The no-table.xlsx case depends on this.
  if (!book.shared_strings.empty()) {
    rels.push_back({"rIdSST", rel_base + "sharedStrings", "sharedStrings.xml"});
    members.push_back({"xl/sharedStrings.xml", book.shared_strings});
  }
  if (!book.styles.empty()) {
    rels.push_back({"rIdStyles", rel_base + "styles", "styles.xml"});
    members.push_back({"xl/styles.xml", book.styles});
  }
  members.push_back({"[Content_Types].xml", content_types(overrides)});
  members.push_back({"_rels/.rels", relationships({{"rId1", rel_base + "officeDocument", "xl/workbook.xml"}})});
  members.push_back({"xl/workbook.xml", std::string("<workbook xmlns=\"") + main_ns + "\" xmlns:r=\"" + rel_ns + "\">" +
                                            book.workbook_pr + "<sheets>" + sheets + "</sheets></workbook>"});
  members.push_back({"xl/_rels/workbook.xml.rels", relationships(rels)});
  return members;
}

// The words stand in the entry as they were searched, not as the cell spells them: a search for
// "plain rich" that hits "Plain Rich" is expected to record "plain rich".
result_entry sheet_entry(const std::string& words, const std::string& sheet) {
  return {"Found the first ", words, " in sheet " + sheet + "."};
}

struct search_case {
  std::string words;
  const char* sheet;  // nullptr: no hit
};

// Runs each case as a search of its own and checks both the returned value and the dictionary. The
// dictionary is shared by the whole process, so it is emptied before each case, or an earlier hit
// would spoil the size checks, and again at the end for the next test. A failed ASSERT leaves just
// this function: the remaining cases and the last clear are skipped, and the calling test goes on.
void expect_searches(const std::string& path, const std::vector<search_case>& cases) {
  for (const search_case& c : cases) {
    resultdic.clear();
    const search_job_result outcome = search_string_in_file(path, c.words);
    if (c.sheet == nullptr) {
      EXPECT_EQ(outcome, std::nullopt) << c.words;
      EXPECT_EQ(resultdic.size(), 0u) << c.words;
    } else {
      EXPECT_EQ(outcome, path) << c.words;
      const auto entries = resultdic.snapshot();
      ASSERT_EQ(entries.size(), 1u) << c.words;
      EXPECT_EQ(entries[0].second, sheet_entry(c.words, c.sheet)) << c.words;
    }
  }
  resultdic.clear();
}

// With an empty message this is the bare prefix, which the tests compare with the start of an
// outcome when the rest of the text is not fixed here.
std::string error_text(const std::string& path, const std::string& message) {
  return "We found an unexpected error with " + path + ": " + message;
}

// One row holds a cell of each type. A hit names the sheet and not the cell, so each text searched
// for with success occurs in a single cell; otherwise a wrong reading of one cell could hide
// behind another.
TEST(Xlsx, CellTypesAndTheirTextForms) {
  const std::string rows =
      "<row r=\"1\">"
      "<c r=\"A1\"><v>007</v></c>"             // integer: 7
      "<c r=\"B1\" t=\"n\"><v>3.0</v></c>"     // floating: 3.0
      "<c r=\"C1\"><v>1E3</v></c>"             // floating: 1000.0
      "<c r=\"D1\" t=\"s\"><v>0</v></c>"       // shared: text + runs, phonetic left out
      "<c r=\"E1\" t=\"inlineStr\"><is><t>Inline </t><r><t>Runs</t></r></is></c>"
      "<c r=\"F1\" t=\"str\"><f>A1*2</f><v>Formula Text</v></c>"
      "<c r=\"G1\" t=\"b\"><v>1</v></c>"
      "<c r=\"H1\" t=\"e\"><v>#DIV/0!</v></c>"
      "<c r=\"I1\" t=\"d\"><v>2024-03-15T18:30:00</v></c>"
      "<c r=\"J1\" t=\"weird\"><v>Other Type</v></c>"
      "<c r=\"K1\" t=\"s\"><v>1</v></c>"
      "<c r=\"L1\"><f>1+1</f></c>"             // a formula without a cached value: empty
      "<c r=\"M1\" t=\"b\"><v>0</v></c>"
      "</row>";
  // The second shared string checks that escapes are decoded once. In "a_x005F_x0041_b" the
  // sequence _x005F_ stands for an underscore, which leaves "a_x0041_b". A second pass would take
  // _x0041_ for the letter A and give "aAb".
  const xlsx_book book{
      {{"Types", sheet_data(rows)}},
      sst("<si><t>Plain </t><r><t>Rich</t></r><rPh><t>Phonetic</t></rPh></si><si><t>a_x005F_x0041_b</t></si>"),
      "",
      ""};
  const temp_folder dir;
  const std::string path = dir.file("types.xlsx");
  write_zip(path, xlsx_members(book));
  expect_searches(path, {
                            {"7", "Types"},
                            {"007", nullptr},
                            {"3.0", "Types"},
                            {"1000.0", "Types"},
                            {"1e3", nullptr},
                            {"plain rich", "Types"},
                            {"phonetic", nullptr},
                            {"inline runs", "Types"},
                            {"formula text", "Types"},
                            {"a*2", nullptr},  // never the formula
                            {"true", "Types"},
                            {"false", "Types"},
                            {"#div/0!", "Types"},
                            {"2024-03-15 18:30:00", "Types"},
                            {"other type", "Types"},
                            {"a_x0041_b", "Types"},
                            {"x005f", nullptr},
                            {"1+1", nullptr},
                        });
}

TEST(Xlsx, NumbersUnderDateAndTimeFormats) {
  // Styles: 0 plain; 1 built-in date 14; 2 the workbook's own date code; 3
  // elapsed time; 4 built-in 46 ([h]:mm:ss); 5 a percentage; 6 a code with
  // only quoted letters; 7 an id without a code (plain).
  const std::string styles = styles_with(
      "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"165\" formatCode=\"[h]:mm\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"0.0&quot; days&quot;\"/>",
      "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"46\"/>"
      "<xf numFmtId=\"9\"/><xf numFmtId=\"166\"/><xf numFmtId=\"30\"/>");
  // Row 1 has dates: 45366 days after 1899-12-30 is 2024-03-15, .75 of a day is 18:00, and a value
  // below 1 is a time alone. Serial 60 is the 29 February 1900 that spreadsheets count although
  // that day did not exist; here it reads as 28 February. Row 2 has durations: 1.5 is one day and
  // 12 hours, and minus one twenty-fourth is an hour below zero, written as -1 day plus 23 hours.
  const std::string rows =
      "<row r=\"1\"><c s=\"1\"><v>45366</v></c><c s=\"2\"><v>45366.75</v></c><c s=\"1\"><v>0.5</v></c>"
      "<c s=\"1\"><v>60</v></c></row>"
      "<row r=\"2\"><c s=\"3\"><v>1.5</v></c><c s=\"4\"><v>-0.041666666666666664</v></c></row>"
      "<row r=\"3\"><c s=\"5\"><v>0.25</v></c><c s=\"6\"><v>2.5</v></c><c s=\"7\"><v>44</v></c>"
      "<c s=\"99\"><v>55</v></c></row>"
      "<row r=\"4\"><c s=\"1\"><v>1e300</v></c></row>";
  const temp_folder dir;
  const std::string path = dir.file("dates.xlsx");
  write_zip(path, xlsx_members({{{"Dates", sheet_data(rows)}}, "", styles, ""}));
  // "2.5" must stay a number although its format code contains the letters of "days": quoted text
  // in a code does not make it a date format. 1e300 lies far outside the calendar and reads as
  // #VALUE! without failing the workbook.
  expect_searches(path, {
                            {"2024-03-15 00:00:00", "Dates"},
                            {"2024-03-15 18:00:00", "Dates"},
                            {"12:00:00", "Dates"},
                            {"1900-02-28 00:00:00", "Dates"},
                            {"45366", nullptr},  // a date cell is never its serial
                            {"1 day, 12:00:00", "Dates"},
                            {"-1 day, 23:00:00", "Dates"},
                            {"0.25", "Dates"},  // a percentage is its number
                            {"25%", nullptr},
                            {"2.5", "Dates"},
                            {"44", "Dates"},
                            {"55", "Dates"},  // a style index past the list: plain
                            {"#value!", "Dates"},
                        });
  // The 1904 system moves every date.
  const std::string path1904 = dir.file("dates1904.xlsx");
  // The same serials now count from 1904-01-01 as day 0, which puts them 1462 days later:
  // 2024-03-15 becomes 2028-03-16, and 60 becomes 1904-03-01.
  write_zip(path1904, xlsx_members({{{"Dates", sheet_data(rows)}}, "", styles, "<workbookPr date1904=\"1\"/>"}));
  expect_searches(path1904, {{"2028-03-16 00:00:00", "Dates"}, {"1904-03-01 00:00:00", "Dates"}});
}

// Missing numbers are counted on from the previous element, even one that was itself passed over.
// In the row-order case, row 2 comes after row 5 and is dropped, the unnumbered row after it
// counts as 3 and is dropped too, then 6 and the following 7 are read. In the case with the range
// A1:B9, C1 is outside, so the cell after it is D1 and outside as well, while the unnumbered
// second row becomes row 2.
TEST(Xlsx, RowsAndCellsByDimensionReferenceAndOrder) {
  // Without a dimension the last stored cell sets the row's width, not the widest one: C1 followed
  // by A1 gives a width of one column, so "cee" is cut and "ay" stays. With A1:C2 declared the
  // width is fixed at three, so an A1 stored last cuts nothing, and an empty C1 stored later still
  // wipes out the earlier "gone".
  const struct {
    const char* what;
    std::string xml;
    std::vector<search_case> cases;
  } rows[] = {
      {"a dimension of A1 clips to the one cell",
       worksheet("<dimension ref=\"A1\"/><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>first</v></c>"
                 "<c r=\"B1\" t=\"str\"><v>right</v></c></row><row r=\"2\"><c r=\"A2\" t=\"str\"><v>below</v></c>"
                 "</row></sheetData>"),
       {{"first", "S"}, {"right", nullptr}, {"below", nullptr}}},
      {"rows stored after the declared last row are not read",
       worksheet("<dimension ref=\"A1:C2\"/><sheetData><row r=\"3\"><c t=\"str\"><v>row three</v></c></row>"
                 "<row r=\"1\"><c t=\"str\"><v>row one</v></c></row></sheetData>"),
       {{"row three", nullptr}, {"row one", nullptr}}},
      {"a huge declared range with a few cells",
       worksheet("<dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1048576\"><c r=\"XFD1048576\" t=\"str\">"
                 "<v>far corner</v></c></row></sheetData>"),
       {{"far corner", "S"}}},
      {"cells without references follow the previous one",
       worksheet("<dimension ref=\"A1:B1\"/><sheetData><row><c t=\"str\"><v>one</v></c><c t=\"str\"><v>two</v></c>"
                 "<c t=\"str\"><v>three</v></c></row></sheetData>"),
       {{"one", "S"}, {"two", "S"}, {"three", nullptr}}},
      {"a reference places a cell past the range",
       worksheet("<dimension ref=\"A1:B9\"/><sheetData><row r=\"1\"><c r=\"C1\" t=\"str\"><v>cee</v></c>"
                 "<c t=\"str\"><v>dee</v></c></row><row><c r=\"B2\" t=\"str\"><v>bee two</v></c></row>"
                 "</sheetData>"),
       {{"cee", nullptr}, {"dee", nullptr}, {"bee two", "S"}}},
      {"a row stored after a higher one is passed over, and so is the one numbered after it",
       sheet_data("<row r=\"5\"><c t=\"str\"><v>five</v></c></row><row r=\"2\"><c t=\"str\"><v>two</v></c></row>"
                  "<row><c t=\"str\"><v>three</v></c></row><row r=\"6\"><c t=\"str\"><v>six</v></c></row>"
                  "<row><c t=\"str\"><v>seven</v></c></row>"),
       {{"five", "S"}, {"two", nullptr}, {"three", nullptr}, {"six", "S"}, {"seven", "S"}}},
      {"without a dimension every stored row is read",
       sheet_data("<row r=\"70000\"><c r=\"ZZ70000\" t=\"str\"><v>deep</v></c></row>"), {{"deep", "S"}}},
      {"without a dimension a row ends at the column of its last stored cell",
       sheet_data("<row r=\"1\"><c r=\"C1\" t=\"str\"><v>cee</v></c><c r=\"A1\" t=\"str\"><v>ay</v></c></row>"
                  "<row r=\"2\"><c r=\"D2\" t=\"str\"><v>dee</v></c><c r=\"B2\"/></row>"),
       {{"cee", nullptr}, {"ay", "S"}, {"dee", nullptr}}},
      {"a later cell in the same column replaces the earlier one",
       worksheet("<dimension ref=\"A1:C2\"/><sheetData><row r=\"1\"><c r=\"B1\" t=\"str\"><v>old</v></c>"
                 "<c r=\"B1\" t=\"str\"><v>new</v></c><c r=\"C1\" t=\"str\"><v>gone</v></c><c r=\"C1\"/>"
                 "<c r=\"A1\" t=\"str\"><v>back</v></c></row></sheetData>"),
       {{"old", nullptr}, {"new", "S"}, {"gone", nullptr}, {"back", "S"}}},
  };
  const temp_folder dir;
  int n = 0;
  for (const auto& row : rows) {
    const std::string path = dir.file("grid" + std::to_string(++n) + ".xlsx");
    write_zip(path, xlsx_members({{{"S", row.xml}}, "", "", ""}));
    // expect_searches reports failures at its own lines, which are the same for each table entry;
    // the trace adds which entry was running.
    SCOPED_TRACE(row.what);
    expect_searches(path, row.cases);
  }
}

TEST(Xlsx, SheetsInOrderHiddenChartAndMissing) {
  // A sheet with one text cell and no references, so the cell lands in A1.
  const auto one = [](const char* text) { return sheet_data("<row><c t=\"str\"><v>" + std::string(text) + "</v></c></row>"); };
  const temp_folder dir;
  const std::string path = dir.file("sheets.xlsx");
  write_zip(path, xlsx_members({{{"First", one("alpha")},
                                 {"No Relationship", one("orphan"), false, false},
                                 {"No Part", ""},
                                 {"Second", one("beta words")},
                                 {"Third", one("gamma words")},
                                 {"Chart", "<chartsheet xmlns=\"" + std::string(main_ns) + "\"/>", true},
                                 {"After Chart", one("delta")}},
                                "", "", ""}));
  // All three hits come before the chart sheet in workbook order, so the search ends without
  // reaching it. "words" is in both Second and Third, and the first of them is the one recorded.
  expect_searches(path, {{"alpha", "First"}, {"words", "Second"}, {"gamma", "Third"}});
  resultdic.clear();
  // Reaching the chart sheet before any hit fails the workbook.
  EXPECT_EQ(search_string_in_file(path, "delta"),
            error_text(path, "sheet 'Chart' is a chart sheet, which has no rows"));
  // The orphan text is stored in a part whose sheet entry has no r:id. Getting the chart sheet's
  // error shows that this sheet and the one without a part were both passed over, neither searched
  // nor reported.
  EXPECT_EQ(search_string_in_file(path, "orphan"),
            error_text(path, "sheet 'Chart' is a chart sheet, which has no rows"));
  EXPECT_EQ(resultdic.size(), 0u);
}

// The expectations differ from those for the .xls file on purpose: here 3 reads as 3 and not 3.0,
// a date as a date and not its serial number, and errors and booleans as words and not codes.
TEST(Xlsx, RealFileMadeByLibreOffice) {
  const std::string path = std::string(OOXML_FIXTURES) + "/workbook.xlsx";
  expect_searches(path, {
                            {"plain label", "Numbers"},
                            {"3", "Numbers"},
                            {"3.0", nullptr},  // stored as 3, searched as 3
                            {"2024-03-15 00:00:00", "Numbers"},
                            {"15/03/2024", nullptr},
                            {"0.25", "Numbers"},
                            {"#n/a", "Formulas"},
                            {"#div/0!", "Formulas"},
                            {"cached result", "Formulas"},
                            {"true", "Formulas"},
                            {"concatenate", nullptr},
                            {"secret word", "Hidden Sheet"},
                            {"straße ünïcode", "Último"},
                        });
}

TEST(Xlsx, BadInputGivesTheWorkbookErrorText) {
  const temp_folder dir;
  // Puts the given cells into one unnumbered row. Several cells may be passed in one string, which
  // the same-row case at the end of this test uses.
  const auto cell = [](const std::string& c) { return sheet_data("<row>" + c + "</row>"); };
  const struct {
    const char* name;
    std::vector<member> members;  // empty: `raw` is written instead
    std::string raw;
    // An empty message means that just the error prefix is checked, because the rest comes from
    // the XML parser.
    std::string message;
  } rows[] = {
      {"shared-index.xlsx",
       xlsx_members({{{"S", cell("<c t=\"s\"><v>2</v></c>")}}, sst("<si><t>only</t></si>"), "", ""}), "",
       "shared string index 2 is out of range (the table holds 1 strings)"},
      {"no-table.xlsx", xlsx_members({{{"S", cell("<c t=\"s\"><v>0</v></c>")}}, "", "", ""}), "",
       "shared string index 0 is out of range (the table holds 0 strings)"},
      {"boolean.xlsx", xlsx_members({{{"S", cell("<c t=\"b\"><v>yes</v></c>")}}, "", "", ""}), "",
       "the number 'yes' cannot be read"},
      {"iso.xlsx", xlsx_members({{{"S", cell("<c t=\"d\"><v>2023-02-29</v></c>")}}, "", "", ""}), "",
       "the date or time value '2023-02-29' cannot be read"},
      // a number without a point or exponent reads as an integer, in a date cell too
      {"date-inf.xlsx",
       xlsx_members({{{"S", cell("<c s=\"1\"><v>inf</v></c>")}}, "", styles_with("", "<xf/><xf numFmtId=\"14\"/>"), ""}),
       "", "the number 'inf' cannot be read"},
      {"date-nan.xlsx",
       xlsx_members({{{"S", cell("<c s=\"1\"><v>nan</v></c>")}}, "", styles_with("", "<xf/><xf numFmtId=\"14\"/>"), ""}),
       "", "the number 'nan' cannot be read"},
      {"not-xml.xlsx", xlsx_members({{{"S", "<worksheet><sheetData>"}}, "", "", ""}), "", ""},
      {"text.xlsx", {}, "not a zip at all", "Package not found at '" + dir.file("text.xlsx") + "'"},
      {"empty.xlsx", {}, "", "Package not found at '" + dir.file("empty.xlsx") + "'"},
  };
  for (const auto& row : rows) {
    const std::string path = dir.file(row.name);
    if (row.members.empty()) write_file(path, row.raw);
    else write_zip(path, row.members);
    resultdic.clear();
    const search_job_result outcome = search_string_in_file(path, "zzz");
    // The outcome is dereferenced below, so a search that found nothing has to end the test here.
    ASSERT_TRUE(outcome.has_value()) << row.name;
    const std::string expected = error_text(path, row.message);
    // A search from the back that may start at position 0 at the latest is a starts-with test:
    // rfind returns 0 when the outcome begins with the expected text and npos otherwise.
    if (row.message.empty())
      EXPECT_EQ(outcome->rfind(expected, 0), 0u) << *outcome;  // the parser's own words follow
    else
      EXPECT_EQ(*outcome, expected) << row.name;
    EXPECT_EQ(resultdic.size(), 0u);
  }
  // A truncated package and a member whose checksum fails: the unit's messages.
  {
    // A zip's central directory is at its end, so half of the file has lost it and cannot be
    // opened as a package. It gets the same message as a file that was no zip to begin with.
    const std::string whole = dir.file("whole.xlsx");
    write_zip(whole, xlsx_members({{{"S", cell("<c t=\"str\"><v>text</v></c>")}}, "", "", ""}));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir.file("cut.xlsx");
    write_file(cut, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(search_string_in_file(cut, "zzz"), error_text(cut, "Package not found at '" + cut + "'"));

    // One member, the worksheet, gets a wrong checksum and the others stay intact, so the error
    // has to name sheet1.xml. The file itself is called crc.xlsx, which means that name cannot
    // come from the path.
    std::vector<zip_entry> entries;
    for (const member& m : xlsx_members({{{"S", cell("<c t=\"str\"><v>text</v></c>")}}, "", "", ""}))
      entries.push_back(m.name == "xl/worksheets/sheet1.xml" ? with_bad_crc(m) : deflated(m));
    const std::string crc = dir.file("crc.xlsx");
    write_zip(crc, entries);
    const search_job_result damaged = search_string_in_file(crc, "zzz");
    ASSERT_TRUE(damaged.has_value());
    EXPECT_EQ(damaged->rfind(error_text(crc, ""), 0), 0u) << *damaged;
    EXPECT_NE(damaged->find("sheet1.xml"), std::string::npos) << *damaged;
  }

  // A folder named .xlsx is read as an unzipped package, which this one is not.
  std::filesystem::create_directory(dir.file("folder.xlsx"));
  const search_job_result folder = search_string_in_file(dir.file("folder.xlsx"), "zzz");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->rfind(error_text(dir.file("folder.xlsx"), ""), 0), 0u) << *folder;

  // A hit in a row before a damaged one stands: the rest is never decoded. A
  // row is decoded whole, so a damaged cell in the hit's own row fails it.
  const std::string early = dir.file("early.xlsx");
  write_zip(early, xlsx_members({{{"S", sheet_data("<row><c t=\"str\"><v>zzz</v></c></row>"
                                                   "<row><c t=\"b\"><v>yes</v></c></row>")}},
                                 "", "", ""}));
  EXPECT_EQ(search_string_in_file(early, "zzz"), early);
  resultdic.clear();
  const std::string same_row = dir.file("same-row.xlsx");
  write_zip(same_row,
            xlsx_members({{{"S", cell("<c t=\"str\"><v>zzz</v></c><c t=\"b\"><v>yes</v></c>")}}, "", "", ""}));
  // Here the hit stands before the damaged cell, but in the same row. The row is decoded before it
  // is searched, so the error wins and nothing is recorded.
  EXPECT_EQ(search_string_in_file(same_row, "zzz"), error_text(same_row, "the number 'yes' cannot be read"));
  EXPECT_EQ(resultdic.size(), 0u);
}

// Counts through Linux's /proc. The iteration holds a descriptor of its own, which is counted in
// each call and so cancels out when two counts are compared.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(Xlsx, NothingReachesStandardErrorAndNoFileStaysOpen) {
  // Parts the XML parser complains about in every way it can; each file ends
  // in an error text or nothing, and no notice is written anywhere.
  const auto part = [](const std::string& prolog, const std::string& body) {
    return prolog + "<worksheet xmlns=\"" + std::string(main_ns) + "\"><sheetData><row><c t=\"str\"><v>" + body +
           "</v></c></row></sheetData></worksheet>";
  };
  // In order: an unknown encoding, an undefined entity, an entity from an internal DTD, an
  // external DTD, bytes that are not UTF-8, an unclosed element, content after the root, and
  // binary data. The last one starts with a NUL, so its length of 10 is given explicitly; without
  // it the string would be empty.
  const std::vector<std::string> sheets = {
      part("<?xml version=\"1.0\" encoding=\"no-such-encoding\"?>", "a"),
      part("", "&undefined;"),
      part("<!DOCTYPE worksheet [<!ENTITY e \"text\">]>", "&e;"),
      part("<!DOCTYPE worksheet SYSTEM \"http://127.0.0.1:9/x.dtd\">", "a"),
      part("", "bad \xFF\xFE bytes"),
      part("", "<unclosed>"),
      part("<?xml version=\"1.0\"?>", "a") + "<trailing/>",
      std::string("\0\x01\x02 binary", 10),
  };
  const temp_folder dir;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    paths.push_back(dir.file("noisy" + std::to_string(i) + ".xlsx"));
    write_zip(paths.back(), xlsx_members({{{"S", sheets[i]}}, "", "", ""}));
  }
  paths.push_back(std::string(OOXML_FIXTURES) + "/workbook.xlsx");
  paths.push_back(std::string(OOXML_FIXTURES) + "/workbook.xls");
  paths.push_back(dir.file("missing.xlsx"));

  const std::string captured = dir.file("stderr.txt");
  // Empties the stream's buffer while descriptor 2 is still the real one, so that earlier output
  // does not end up in the capture file.
  std::fflush(stderr);
  const int saved = dup(2);
  const int into = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(into, 0);
  // Replacing descriptor 2 itself, not just the C stream, also catches libraries that write to
  // standard error in their own way.
  dup2(into, 2);
  close(into);
  // Taken after the redirection is complete and into is closed. The saved copy is open during both
  // counts, so a difference can come only from the searches.
  const std::size_t descriptors = open_descriptors();
  for (const char* words : {"a", "secret word", "nowhere"})
    for (const std::string& path : paths) (void)search_string_in_file(path, words);
  const std::size_t descriptors_after = open_descriptors();
  // Must come before descriptor 2 is restored: text still buffered would otherwise go to the real
  // standard error and be missing from the check. The expectations follow after the restore, so
  // their outcome cannot leave the process redirected.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  resultdic.clear();

  EXPECT_EQ(descriptors_after, descriptors);
  std::ifstream in(captured);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "");
}

TEST(Xlsx, SharedStringsBombFailsInBoundedMemory) {
  // A shared strings part that inflates past 1 GiB (from about a megabyte):
  // the table is the one thing a workbook keeps, so its part has a bound.
  std::vector<zip_entry> entries;
  // The padding is spaces after a complete item, so the XML stays well formed and size is the one
  // thing wrong with it. The searched "x" is in the table's only string, yet the outcome has to be
  // the error.
  for (const member& m : xlsx_members({{{"S", sheet_data("")}}, sst("<si><t>x</t></si>"), "", ""}))
    entries.push_back(m.name == "xl/sharedStrings.xml"
                          ? bomb(m.name, "<sst xmlns=\"" + std::string(main_ns) + "\"><si><t>x</t></si>", ' ', 1025,
                                 "</sst>")
                          : deflated(m));
  const temp_folder dir;
  const std::string path = dir.file("bomb.xlsx");
  write_zip(path, entries);
  const search_job_result outcome = search_string_in_file(path, "x");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, error_text(path, "part '/xl/sharedStrings.xml' is larger than 1024 MiB"));
}

// A deflated member of `head`, `count` times `body`, then `tail`, made
// without holding the whole inflated text.
zip_entry repeated_member(const std::string& name, const std::string& head, const std::string& body, int count,
                          const std::string& tail) {
  // The negative window size asks zlib for raw deflate data without its own header and trailer,
  // which is the form a zip member of method 8 holds.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  zip_entry out;
  out.name = name;
  out.method = 8;
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t size = 0;
  std::string buffer(1 << 16, '\0');
  // Checksum and size are taken from the text before compression, as a zip entry records them. The
  // state lives across calls, so the chunks form one deflate stream and must be fed in order, with
  // Z_FINISH on the last chunk alone.
  auto feed = [&](const std::string& chunk, int flush) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    size += chunk.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(chunk.size());
    // A completely filled buffer means zlib may have more output waiting, so deflate is called
    // again until it leaves room. Each round appends just the bytes written, which is the buffer's
    // size less avail_out.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.data.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  };
  feed(head, Z_NO_FLUSH);
  for (int i = 0; i < count; ++i) feed(body, Z_NO_FLUSH);
  feed(tail, Z_FINISH);
  deflateEnd(&z);
  out.crc = static_cast<std::uint32_t>(crc);
  // The entry's size field is 32 bits wide, so the inflated text has to stay below 4 GiB. The
  // largest member made here is about 150 MB.
  out.size = static_cast<std::uint32_t>(size);
  return out;
}

// The peak of the whole process, in KiB on Linux. It never falls, so a difference between two
// calls shows growth beyond the earlier peak and not the memory in use at that moment.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 5,000 rows of 100 cells make the half million. Read anew for each of the 20,000 entries, that
// would be ten thousand million cells, so a reader that does not remember the part would keep this
// test running far too long.
TEST(Xlsx, APartNamedByManySheetsIsReadOnce) {
  // Twenty thousand sheet entries that all name one worksheet part of half a
  // million cells: the part is read once for its dimension and searched once.
  std::vector<zip_entry> entries;
  std::string row = "<row>";
  for (int i = 0; i < 100; ++i) row += "<c><v>1</v></c>";
  row += "</row>";
  const std::string whole = worksheet("");
  const std::string open_sheet = whole.substr(0, whole.size() - std::string("</worksheet>").size()) + "<sheetData>";
  std::string sheets;
  for (int i = 0; i < 20'000; ++i) sheets += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"1\" r:id=\"rIdS1\"/>";
  // The placeholder is replaced before it is written, but it must not be empty: xlsx_members adds
  // no part for an empty sheet, and the loop would then find nothing to replace.
  for (member& m : xlsx_members({{{"S", "placeholder"}}, "", "", ""})) {
    if (m.name == "xl/worksheets/sheet1.xml") {
      entries.push_back(repeated_member(m.name, open_sheet, row, 5'000, "</sheetData></worksheet>"));
      continue;
    }
    if (m.name == "xl/workbook.xml") {
      // The 8 is the length of "<sheets>", so the replaced range starts just behind the tag and
      // ends before the closing one.
      const std::size_t at = m.content.find("<sheets>") + 8;
      m.content.replace(at, m.content.find("</sheets>") - at, sheets);
    }
    entries.push_back(deflated(m));
  }
  const temp_folder dir;
  const std::string path = dir.file("many.xlsx");
  write_zip(path, entries);
  EXPECT_EQ(search_string_in_file(path, "absent"), std::nullopt);
}

TEST(Xlsx, TenMillionCellsStreamInBoundedMemory) {
  // 10,000,000 stored cells (about 150 MB of XML, deflated to well under a
  // megabyte) that do not hold the words: streamed, memory does not grow with
  // the sheet.
#ifdef NDEBUG
  constexpr int thousands_of_cells = 10'000;
#else
  // The unoptimised sanitizer build takes a minute over ten million; two show
  // the same bound.
  constexpr int thousands_of_cells = 2'000;
#endif
  // Each row has 1000 cells, which is why the repeat count is given in thousands of cells: 10,000
  // rows make the ten million.
  std::string row = "<row>";
  for (int i = 0; i < 1000; ++i) row += "<c><v>1</v></c>";
  row += "</row>";
  const std::string whole = worksheet("");
  const std::string open_sheet = whole.substr(0, whole.size() - std::string("</worksheet>").size()) + "<sheetData>";
  std::vector<zip_entry> entries;
  for (const member& m : xlsx_members({{{"Big", "placeholder"}}, "", "", ""}))
    entries.push_back(m.name == "xl/worksheets/sheet1.xml"
                          ? repeated_member(m.name, open_sheet, row, thousands_of_cells, "</sheetData></worksheet>")
                          : deflated(m));
  const temp_folder dir;
  const std::string path = dir.file("big.xlsx");
  write_zip(path, entries);
  entries.clear();
  // The baseline is taken after the package is built and written, so the memory used for making it
  // is not charged to the search.
  const long before = peak_rss_kib();
  EXPECT_EQ(search_string_in_file(path, "words"), std::nullopt);
  EXPECT_EQ(search_string_in_file(path, "1"), path);  // and the first cell ends a search at once
  resultdic.clear();
  // In the full-size run the sheet's XML alone is about 150 MB, so even keeping its plain text
  // would go past the limit of 64 MiB.
  const long grown_mib = (peak_rss_kib() - before) / 1024;
  EXPECT_LT(grown_mib, 64) << "the sheet's cells were held in memory";
}

}  // namespace
}  // namespace ferrith
