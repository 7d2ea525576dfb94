// The legacy workbook branch: values and their text forms, sheets, the
// compound file, and damaged input.
#include <gtest/gtest.h>

#include <filesystem>

#include "readers/legacy_workbook.h"
#include "result_dictionary.h"
#include "search_job.h"
#include "support/biff_builder.h"
#include "support/ooxml_fixture.h"

namespace ferrith {
namespace {

using namespace testing;

// A big-sector workbook stream: padded past the mini stream's cutoff.
std::string padded(std::string stream) {
  if (stream.size() < 5000) stream.resize(5000, '\0');
  return stream;
}

result_entry sheet_entry(const std::string& words, const std::string& sheet) {
  return {"Found the first ", words, " in sheet " + sheet + "."};
}

struct search_case {
  const char* words;
  const char* sheet;  // nullptr: no hit
};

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
      EXPECT_EQ(entries[0].first, path);
      EXPECT_EQ(entries[0].second, sheet_entry(c.words, c.sheet)) << c.words;
    }
  }
  resultdic.clear();
}

TEST(LegacyWorkbook, RealFileMadeByLibreOffice) {
  const std::string path = std::string(OOXML_FIXTURES) + "/workbook.xls";
  expect_searches(path, {
                            {"plain label", "Numbers"},
                            {"3.0", "Numbers"},      // the number 3 reads as floating text
                            {"12.34", "Numbers"},
                            {"45366.0", "Numbers"},  // a date is its serial number
                            {"15/03/2024", nullptr}, // never its displayed form
                            {"0.25", "Numbers"},     // a percentage is its stored number
                            {"25%", nullptr},
                            {"cached result", "Formulas"},  // a formula's cached text
                            {"42.0", "Formulas"},           // and cached number
                            {"2*21", nullptr},              // never the formula
                            {"#n/a", nullptr},              // errors read as their codes
                            {"true", nullptr},              // booleans as 1 and 0
                            {"secret word", "Hidden Sheet"},
                            {"straße ünïcode", "Último"},
                            {"not there", nullptr},
                        });
  const readers::legacy_workbook book = readers::read_legacy_workbook(path);
  ASSERT_EQ(book.sheets.size(), 4u);
  const auto& formulas = book.sheets[1];
  std::vector<std::string> texts;
  for (const auto& c : formulas.cells) texts.push_back(book.cell_text(c));
  EXPECT_EQ(texts, (std::vector<std::string>{"42", "7", "42.0", "Cached Result", "1"}));
  EXPECT_EQ(formulas.row_count, 1u);
  EXPECT_EQ(formulas.column_count, 5u);
  EXPECT_EQ(book.sheets[3].column_count, 2u);  // the grid starts at A1 whatever is stored
}

TEST(LegacyWorkbook, RecordKindsAndSheetKinds) {
  // Sheet 1: every kind of value record; the chart, macro and module sheets
  // hold words too but are not listed; the last worksheet is hidden.
  std::string cells;
  cells += number_record(0, 0, 3);
  cells += rk_record(0, 1, 7);
  {
    std::string mulrk = cell_head(1, 2).substr(0, 4);
    for (std::int32_t v : {11, 12}) {
      put16(mulrk, 15);
      put32(mulrk, (static_cast<std::uint32_t>(v) << 2) | 2);
    }
    put16(mulrk, 3);
    cells += record(0x00BD, mulrk);
  }
  cells += labelsst_record(2, 0, 1);
  cells += label_record_biff8(2, 1, u"Label Text");
  cells += record(0x00D6, cell_head(2, 2) + biff8_string(u"Rich \u0416ord") + std::string("\0\0", 2));
  cells += boolerr_record(3, 0, 1, false);
  cells += boolerr_record(3, 1, 0x1D, true);  // #NAME?
  cells += formula_record(4, 0, 0.5);
  cells += formula_record(4, 1, 0, 0) + record(0x04BC, std::string(10, '\0')) +
           record(0x0207, biff8_string(u"formula text"));
  cells += formula_record(4, 2, 0, 2, 0x24);  // #NUM!
  cells += formula_record(4, 3, 0, 3);        // empty text
  cells += blank_record(5, 9) + record(0x00BE, cell_head(6, 0).substr(0, 4) + std::string("\x0F\0\x0F\0\x01\0", 6));
  const std::vector<std::u16string> sst = {u"first shared", u"Shared Second"};
  const std::string stream = biff_stream(
      {
          {"Values", cells},
          {"Chart", label_record_biff8(0, 0, u"in chart"), 2, 0x0020},
          {"Macro", label_record_biff8(0, 0, u"in macro"), 1, 0x0040},
          {"Module", label_record_biff8(0, 0, u"in module"), 6},
          {"ChartBof", label_record_biff8(0, 0, u"chart substream"), 0, 0x0020},
          {"Hidden", label_record_biff8(0, 0, u"Hidden Text"), 0, 0x0010, 1},
      },
      sst);
  const temp_folder dir;
  const std::string path = dir.file("kinds.xls");
  write_file(path, compound_file_bytes(padded(stream)));
  expect_searches(path, {
                            {"3.0", "Values"},
                            {"7.0", "Values"},  // RK integers are numbers too
                            {"12.0", "Values"},
                            {"shared second", "Values"},
                            {"label text", "Values"},
                            {"rich \u0436ord", "Values"},
                            {"29", "Values"},  // the code of #NAME?
                            {"0.5", "Values"},
                            {"formula text", "Values"},
                            {"36", "Values"},
                            {"first shared", nullptr},  // a shared string no cell names
                            {"in chart", nullptr},
                            {"in macro", nullptr},
                            {"in module", nullptr},
                            {"chart substream", nullptr},
                            {"hidden text", "Hidden"},
                        });
  const readers::legacy_workbook book = readers::read_legacy_workbook(path);
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].row_count, 5u);  // blank records do not count
  EXPECT_EQ(book.sheets[0].column_count, 4u);
}

TEST(LegacyWorkbook, SharedStringsContinueIntoNewRecords) {
  // The second string's characters cross into a CONTINUE record, which starts
  // with a fresh flags byte that switches to two-byte characters; the third
  // string starts in that record without one.
  std::string sst;
  put32(sst, 3);
  put32(sst, 3);
  sst += biff8_string(u"alpha");
  put16(sst, 6);
  sst += '\0';
  sst += "bet";
  std::string cont = "\x01";
  for (char16_t c : std::u16string(u"\u0430 Z")) put16(cont, c);
  cont += biff8_string(u"gamma");
  std::string globals_tail = record(0x00FC, sst) + record(0x003C, cont);

  std::string cells = labelsst_record(0, 0, 0) + labelsst_record(0, 1, 1) + labelsst_record(0, 2, 2);
  // Built by hand: the SST must sit after the sheet list.
  std::string stream = bof_record(true, 5);
  std::string bs;
  put32(bs, 0);
  bs += std::string("\0\0", 2) + biff8_string(u"S", false);
  const std::size_t offset_at = stream.size() + 4;
  stream += record(0x0085, bs) + globals_tail + eof_record();
  set32(stream, offset_at, static_cast<std::uint32_t>(stream.size()));
  stream += bof_record(true, 0x10) + cells + eof_record();

  const readers::legacy_workbook book = readers::parse_biff_workbook(stream);
  ASSERT_EQ(book.sheets.size(), 1u);
  std::vector<std::string> texts;
  for (const auto& c : book.sheets[0].cells) texts.push_back(book.cell_text(c));
  EXPECT_EQ(texts, (std::vector<std::string>{"alpha", "bet\u0430 Z", "gamma"}));
}

TEST(LegacyWorkbook, HandBuiltBiff5InItsCodePage) {
  // Excel 5/95: a "Book" stream, eight-bit texts in the code page (1251), no SST.
  std::string codepage;
  put16(codepage, 1251);
  const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in windows-1251
  const std::string stream =
      biff_stream({{"Plain", number_record(0, 0, 2.5)},
                   {"\xCB\xE8\xF1\xF2", label_record_biff5(1, 1, cyrillic + " World") + boolerr_record(2, 0, 1, false)}},
                  {}, false, record(0x0042, codepage));
  const temp_folder dir;
  const std::string path = dir.file("old.xls");
  write_file(path, compound_file_bytes(padded(stream), "Book"));
  expect_searches(path, {
                            {"2.5", "Plain"},
                            {"\u043f\u0440\u0438\u0432\u0435\u0442 world", "\u041b\u0438\u0441\u0442"},
                            {"1", "\u041b\u0438\u0441\u0442"},
                        });
  // The committed hand-built file: the same records, small enough for the mini stream.
  expect_searches(std::string(OOXML_FIXTURES) + "/biff5-handmade.xls",
                  {{"\u043f\u0440\u0438", "\u041b\u0438\u0441\u0442"}, {"2.5", "\u041b\u0438\u0441\u0442"}});
  // The same stream small enough for the mini stream reads the same.
  const std::string small_path = dir.file("small.xls");
  write_file(small_path, compound_file_bytes(stream, "Book"));
  expect_searches(small_path, {{"2.5", "Plain"}});
}

TEST(LegacyWorkbook, LaterRecordsForAPositionReplaceEarlierOnes) {
  const std::string cells = label_record_biff8(1, 1, u"replaced") + label_record_biff8(0, 0, u"kept") +
                            label_record_biff8(1, 1, u"final") + label_record_biff8(2, 2, u"blanked") +
                            blank_record(2, 2);
  const readers::legacy_workbook book = readers::parse_biff_workbook(biff_stream({{"S", cells}}, {}));
  std::vector<std::string> texts;
  for (const auto& c : book.sheets[0].cells) texts.push_back(book.cell_text(c));
  EXPECT_EQ(texts, (std::vector<std::string>{"kept", "final"}));
  EXPECT_EQ(book.sheets[0].row_count, 2u);
}

// Damaged and unreadable files: each ends in the catch-all error text with the
// reader's message, and nothing is recorded.
TEST(LegacyWorkbook, BadInputGivesTheCatchAllText) {
  const temp_folder dir;
  const std::string good_stream =
      padded(biff_stream({{"First", label_record_biff8(0, 0, u"word")}, {"Second", number_record(0, 0, 1)}}, {}));
  const std::string good = compound_file_bytes(good_stream);
  ASSERT_EQ(search_string_in_file([&] {
              const std::string p = dir.file("good.xls");
              write_file(p, good);
              return p;
            }(),
                                  "word"),
            dir.file("good.xls"));

  auto with = [&](auto change) {
    std::string b = good;
    change(b);
    return b;
  };
  // Sector layout of `good`: FAT in sector 0, directory 1, stream from 2 on.
  const std::size_t fat = 512;
  std::string lying_length = good_stream;
  lying_length[2] = '\xFF';  // the first record's length: past the stream's end
  lying_length[3] = '\x7F';
  std::string encrypted = padded(biff_stream({{"S", ""}}, {}, true, record(0x002F, std::string(6, '\0'))));
  std::string bad_sst = padded(biff_stream({{"S", labelsst_record(0, 0, 5)}}, {u"only"}));
  std::string bad_biff = padded(bof_record(true, 5).replace(4, 2, "\x00\x02", 2));

  const struct {
    const char* name;
    std::string bytes;
    const char* message;  // the start of the reader's message
  } rows[] = {
      {"empty.xls", "", "the file is empty"},
      {"zip.xls", std::string("PK\x03\x04", 4) + std::string(100, '\0'), "the file is a zip package"},
      {"text.xls", "just some text, no workbook", "the file is not a legacy workbook"},
      {"header.xls", good.substr(0, 300), "damaged compound file: the header is cut short"},
      {"cut.xls", good.substr(0, 512 * 5), "damaged compound file"},
      {"fat-cycle.xls", with([&](std::string& b) { set32(b, fat + 4 * 5, 2); }), "damaged compound file: the stream chain loops"},
      {"fat-outside.xls", with([&](std::string& b) { set32(b, fat + 4 * 4, 0x00100000); }),
       "damaged compound file: the stream chain points outside"},
      {"dir-outside.xls", with([&](std::string& b) { set32(b, cfb_first_directory_sector, 0x00FFFFFF); }),
       "damaged compound file: the directory chain points outside"},
      {"fat-sector-outside.xls", with([&](std::string& b) { set32(b, cfb_first_fat_sector, 0x00FFFFFF); }),
       "damaged compound file: an allocation sector lies outside"},
      {"dir-tree-loop.xls",
       [&] {
         std::string b = compound_file_bytes(good_stream, "Other");
         set32(b, 1024 + 128 + 0x44, 1);  // the entry is its own left sibling
         return b;
       }(),
       "damaged compound file: the directory tree loops"},
      {"no-stream.xls", compound_file_bytes(good_stream, "Other"), "the compound file holds no workbook stream"},
      {"lying-length.xls", compound_file_bytes(lying_length), "damaged workbook: record 0x0809 runs past"},
      {"encrypted.xls", compound_file_bytes(encrypted), "the workbook is encrypted"},
      {"sst-index.xls", compound_file_bytes(bad_sst), "damaged workbook: shared string index 5 is out of range"},
      {"biff-version.xls", compound_file_bytes(bad_biff), "unknown BIFF version 0x0200"},
      {"shared-substream.xls",
       [&] {
         // The second sheet's entry points at the first sheet's substream.
         std::string stream = good_stream;
         const std::size_t first = stream.find(std::string("\x85\x00", 2));
         const std::size_t second = stream.find(std::string("\x85\x00", 2), first + 1);
         stream.replace(second + 4, 4, stream.substr(first + 4, 4));
         return compound_file_bytes(stream);
       }(),
       "damaged workbook: two sheets share their records"},
      {"mulblank.xls",
       compound_file_bytes(padded(biff_stream(
           {{"S", record(0x00BE, cell_head(0, 0).substr(0, 4) + std::string("\x0F\0\xFF\xFF", 4))}}, {}))),
       "damaged workbook: a MULBLANK record has a wrong length"},
  };
  for (const auto& row : rows) {
    const std::string path = dir.file(row.name);
    write_file(path, row.bytes);
    resultdic.clear();
    const search_job_result outcome = search_string_in_file(path, "word");
    ASSERT_TRUE(outcome.has_value()) << row.name;
    const std::string prefix = "Error reading " + path + ": " + row.message;
    EXPECT_EQ(outcome->substr(0, prefix.size()), prefix) << row.name << ": " << *outcome;
    EXPECT_EQ(resultdic.size(), 0u) << row.name;
  }

  // A folder named .xls and a missing file: the system's messages.
  std::filesystem::create_directory(dir.file("folder.xls"));
  EXPECT_EQ(search_string_in_file(dir.file("folder.xls"), "word"),
            "Error reading " + dir.file("folder.xls") + ": Is a directory");
  EXPECT_EQ(search_string_in_file(dir.file("missing.xls"), "word"),
            "Error reading " + dir.file("missing.xls") + ": No such file or directory");
}

TEST(LegacyWorkbook, LargeFilesListTheirAllocationSectorsInTheDifatChain) {
  // Over 7 MB: more allocation sectors than the header's 109 entries hold.
  std::string cells;
  for (std::uint32_t i = 0; i < 560'000; ++i)
    cells += rk_record(static_cast<std::uint16_t>(i / 10), static_cast<std::uint16_t>(i % 10), 5);
  cells += label_record_biff8(60'000, 0, u"the last cell");
  const std::string bytes = compound_file_bytes(biff_stream({{"Big", cells}}, {}));
  ASSERT_GT(bytes.size(), 109u * 128 * 512);
  const temp_folder dir;
  const std::string path = dir.file("big.xls");
  write_file(path, bytes);
  expect_searches(path, {{"the last cell", "Big"}, {"5.0", "Big"}});

  // The DIFAT chain's last pointer turned back to its first sector, and the
  // header asking for more allocation sectors than the chain lists: a loop.
  const auto u32_at = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
                                      static_cast<std::uint8_t>(bytes[at + 2]) << 16);
  };
  const std::uint32_t first_difat = u32_at(0x44);
  std::string looped = bytes;
  set32(looped, 512 * (first_difat + 1) + 127 * 4, first_difat);
  set32(looped, 0x2C, u32_at(0x2C) + 200);
  const std::string looped_path = dir.file("looped.xls");
  write_file(looped_path, looped);
  const search_job_result outcome = search_string_in_file(looped_path, "word");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, "Error reading " + looped_path + ": damaged compound file: the DIFAT chain loops");
}

TEST(LegacyWorkbook, DamagedLaterSheetFailsBeforeAnySheetIsSearched) {
  // The words are in the first sheet; the second sheet's records run past the
  // stream (it ends without its EOF). The whole file fails, with no hit.
  std::string stream = biff_stream({{"First", label_record_biff8(0, 0, u"word")}, {"Second", number_record(0, 0, 1)}}, {});
  stream.resize(stream.size() - 4 - 6);  // drop the last EOF and part of the NUMBER record
  const temp_folder dir;
  const std::string path = dir.file("later.xls");
  write_file(path, compound_file_bytes(stream));
  resultdic.clear();
  const search_job_result outcome = search_string_in_file(path, "word");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->rfind("Error reading " + path + ": damaged workbook: record 0x0203 runs past", 0), 0u) << *outcome;
  EXPECT_EQ(resultdic.size(), 0u);
}

}  // namespace
}  // namespace ferrith
