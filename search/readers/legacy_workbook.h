#pragma once
// The legacy workbook reader: an Excel 97-2003 (BIFF8) or Excel 5/95 (BIFF5)
// workbook, read whole when it is opened, so that a damaged later sheet fails
// the workbook before any sheet is searched.
//
// Failure contract: the reading functions throw std::runtime_error with a
// message fit to quote in an error text (an empty file, a zip package, a file
// that is no compound file, an encrypted workbook, a damaged container or
// record). Every record length is checked before a field is read. The
// resulting workbook is plain data: reading it never throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrith::readers {

// One cell record that holds a value. Booleans are the integers 1 and 0, error
// codes integers; a formula holds its cached result; `text` indexes the
// workbook's string table.
struct legacy_cell {
  enum class kind : std::uint8_t { empty, number, integer, text };
  std::uint16_t row = 0;
  std::uint16_t col = 0;
  kind type = kind::empty;
  union {
    double number = 0;     // kind::number
    std::int32_t integer;  // kind::integer
    std::uint32_t text;    // kind::text
  };
};

struct legacy_sheet {
  std::string name;  // UTF-8
  // The grid: one more than the highest row and column index of a cell that
  // holds a value (0 x 0 for a sheet without one).
  std::uint32_t row_count = 0;
  std::uint32_t column_count = 0;
  // The cells that hold a value, by row then column, one per position (the
  // last record for a position wins).
  std::vector<legacy_cell> cells;
};

struct legacy_workbook {
  std::vector<legacy_sheet> sheets;  // worksheets only, in workbook order, hidden ones included
  std::vector<std::string> strings;  // UTF-8 texts the cells refer to

  // The cell's text form: numbers as floating text, integers in decimal, texts
  // as stored, an empty cell as the empty text.
  std::string cell_text(const legacy_cell& cell) const;
};

// Parses the workbook stream (BIFF records from the globals' BOF on).
legacy_workbook parse_biff_workbook(std::string_view stream);

// Reads a whole .xls file's bytes: the compound file, its "Workbook" (else
// "Book") stream and the records.
legacy_workbook legacy_workbook_from_bytes(std::string_view bytes);

// Reads the file at `path` (no file stays open after the call).
legacy_workbook read_legacy_workbook(const std::string& path);

}  // namespace ferrith::readers
