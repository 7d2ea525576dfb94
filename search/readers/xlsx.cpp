// Workbooks (.xlsx): every cell of every sheet, sheet after sheet in workbook
// order, each cell one unit of text in its text form. Opening reads the
// workbook part, its relationships, the styles, the shared strings and each
// worksheet's declared dimension; a sheet's rows are decoded only as the search
// reaches them, streamed from the package, and the search stops at the first
// cell that holds the words. Memory is bounded by the shared strings.

#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "cell_text.h"
#include "ooxml_package.h"
#include "readers.h"
#include "result_dictionary.h"
#include "unicode.h"

namespace ferrith::readers {
namespace {

constexpr std::string_view workbook_types[] = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
};
constexpr const char* rel_base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Indexes in the namespace list of every part read here.
constexpr int x = 0;  // SpreadsheetML
constexpr int r = 1;  // relationships
const xml::namespace_list namespaces = {ooxml::uri::spreadsheetml, ooxml::uri::relationships_ns};

// Ends a parse early: the reader has what it came for.
struct stop_reading {};

enum class number_kind : std::uint8_t { plain, point, duration };

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

void append_bounded(std::string& to, std::string_view text, const std::string& part) {
  if (to.size() + text.size() > xml::max_text_length)
    throw ooxml::package_error("a text of " + quoted(part) + " is longer than " + std::to_string(xml::max_text_length) +
                               " bytes");
  to += text;
}

std::optional<std::uint32_t> parse_unsigned(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

// "BC12" -> column 55 (from 1) and the rest "12"; nothing without letters.
std::optional<std::uint32_t> column_of(std::string_view ref, std::string_view* rest = nullptr) {
  std::uint32_t col = 0;
  std::size_t i = 0;
  for (; i < ref.size() && i < 4; ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
  }
  if (i == 0) return std::nullopt;
  if (rest != nullptr) *rest = ref.substr(i);
  return col;
}

// True for [-]digits[.digits][(e|E)[+|-]digits], which always reads as a number.
bool plain_decimal(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

struct cell_range_end {
  std::uint32_t row;
  std::uint32_t col;
};

// The last cell of a dimension's reference ("A1:C20" or "B3"); nothing when it
// does not read.
std::optional<cell_range_end> dimension_end(std::string_view ref) {
  const std::size_t colon = ref.find(':');
  const std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
  std::string_view digits;
  const auto col = column_of(last, &digits);
  const auto row = parse_unsigned(digits);
  if (!col || !row) return std::nullopt;
  return cell_range_end{*row, *col};
}

// Counts the elements open below the root, so each reader can tell where it is.
class depth_handler : public xml::handler {
 public:
  void end_element() override { --depth_; }

 protected:
  int enter() { return ++depth_; }
  int depth_ = 0;
};

struct sheet_entry {
  std::string name;
  std::string rel_id;
};

class workbook_part_reader final : public depth_handler {
 public:
  explicit workbook_part_reader(const std::string& part) : part_(part) {}

  void start_element(const xml::element& e) override {
    const int depth = enter();
    if (depth == 1) {
      if (!e.is(x, "workbook")) throw ooxml::package_error("the workbook part " + quoted(part_) + " has no workbook element");
    } else if (depth == 2) {
      in_sheets_ = e.is(x, "sheets");
      if (e.is(x, "workbookPr")) {
        const auto v = e.attribute(no_ns, "date1904");
        date1904 = v && (*v == "1" || *v == "true");
      }
    } else if (depth == 3 && in_sheets_ && e.is(x, "sheet")) {
      auto id = e.attribute(r, "id");
      if (id) sheets.push_back({e.attribute(no_ns, "name").value_or(""), std::move(*id)});
    }
  }
  void characters(std::string_view) override {}

  bool date1904 = false;
  std::vector<sheet_entry> sheets;

 private:
  static constexpr int no_ns = xml::no_namespace;
  const std::string& part_;
  bool in_sheets_ = false;
};

class styles_reader final : public depth_handler {
 public:
  void start_element(const xml::element& e) override {
    const int depth = enter();
    if (depth == 2) {
      in_formats_ = e.is(x, "numFmts");
      in_xfs_ = e.is(x, "cellXfs");
    } else if (depth == 3 && in_formats_ && e.is(x, "numFmt")) {
      const auto id = parse_unsigned(e.attribute(xml::no_namespace, "numFmtId").value_or(""));
      if (id) codes[*id] = e.attribute(xml::no_namespace, "formatCode").value_or("");
    } else if (depth == 3 && in_xfs_ && e.is(x, "xf")) {
      xf_formats.push_back(parse_unsigned(e.attribute(xml::no_namespace, "numFmtId").value_or("0")).value_or(0));
    }
  }
  void characters(std::string_view) override {}

  std::map<std::uint32_t, std::string> codes;
  std::vector<std::uint32_t> xf_formats;

 private:
  bool in_formats_ = false;
  bool in_xfs_ = false;
};

// How a number under each cell style reads.
std::vector<number_kind> style_kinds(const styles_reader& styles) {
  std::vector<number_kind> out;
  out.reserve(styles.xf_formats.size());
  for (std::uint32_t id : styles.xf_formats) {
    std::optional<std::string_view> code;
    if (auto own = styles.codes.find(id); own != styles.codes.end()) code = own->second;
    else code = builtin_format_code(id);
    if (!code || !is_date_format_code(*code)) out.push_back(number_kind::plain);
    else out.push_back(is_elapsed_format_code(*code) ? number_kind::duration : number_kind::point);
  }
  return out;
}

std::string without_x005f(std::string s) {
  for (std::size_t at = s.find("x005F_"); at != std::string::npos; at = s.find("x005F_", at)) s.erase(at, 6);
  return s;
}

// The shared strings, kept in one buffer: memory is their text plus eight bytes
// a string, whatever their number.
class string_table {
 public:
  void add(std::string_view text) {
    text_ += text;
    ends_.push_back(text_.size());
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

// The shared strings part may inflate to this much. Far above the table of
// any real workbook, it keeps a zip bomb from taking the memory.
constexpr std::size_t shared_strings_limit = std::size_t{1} << 30;

// Each si: its own t, then the t of each r; phonetic runs (rPh) are left out.
class shared_strings_reader final : public xml::handler {
 public:
  explicit shared_strings_reader(const std::string& part) : part_(part) {}

  void start_element(const xml::element& e) override {
    ++depth_;
    if (depth_ == 2) {
      in_si_ = e.is(x, "si");
      plain_.clear();
      runs_.clear();
    } else if (in_si_ && depth_ == 3) {
      in_run_ = e.is(x, "r");
      target_ = e.is(x, "t") ? &plain_ : nullptr;
    } else if (in_si_ && depth_ == 4 && in_run_) {
      target_ = e.is(x, "t") ? &runs_ : nullptr;
    } else {
      target_ = nullptr;
    }
  }
  void end_element() override {
    if (depth_ == 2 && in_si_) {
      strings.add(without_x005f(plain_ + runs_));
      in_si_ = false;
    }
    if (depth_ == 3) in_run_ = false;
    target_ = nullptr;
    --depth_;
  }
  void characters(std::string_view text) override {
    if (target_ != nullptr) append_bounded(*target_, text, part_);
  }

  string_table strings;

 private:
  const std::string& part_;
  int depth_ = 0;
  bool in_si_ = false;
  bool in_run_ = false;
  std::string* target_ = nullptr;
  std::string plain_, runs_;
};

// The declared dimension, read without reading a cell: the parse stops at
// sheetData.
class dimension_reader final : public depth_handler {
 public:
  void start_element(const xml::element& e) override {
    const int depth = enter();
    if (depth != 2) return;
    if (e.is(x, "sheetData")) throw stop_reading{};
    if (e.is(x, "dimension")) end = dimension_end(e.attribute(xml::no_namespace, "ref").value_or(""));
  }
  void characters(std::string_view) override {}

  std::optional<cell_range_end> end;
};

struct sheet {
  std::string name;
  std::string part;
  bool chart = false;
  std::optional<cell_range_end> dimension;
};

// What a search needs of the workbook, read at opening.
struct opened_workbook {
  bool date1904 = false;
  std::vector<number_kind> style_kinds;
  string_table shared;
  std::vector<sheet> sheets;
};

opened_workbook open_workbook(const ooxml::package& package) {
  const std::string main = package.main_part();
  const auto type = package.content_type(main);
  if (!type) throw ooxml::package_error("[Content_Types].xml names no content type for the main part " + quoted(main));
  bool known = false;
  for (std::string_view t : workbook_types) known = known || *type == t;
  if (!known)
    throw ooxml::package_error("file " + quoted(package.path()) + " is not an Excel file, content type is " +
                               quoted(*type));

  opened_workbook book;
  workbook_part_reader wb(main);
  package.parse_part(main, namespaces, wb, ooxml::package::index_part_limit);
  book.date1904 = wb.date1904;

  const std::vector<ooxml::relationship> rels = package.part_relationships(main);
  auto part_of_type = [&](const char* name) -> std::optional<std::string> {
    const std::string type_uri = std::string(rel_base) + name;
    for (const auto& rel : rels)
      if (rel.type == type_uri && rel.part_name && !rel.external && package.has_part(*rel.part_name))
        return rel.part_name;
    return std::nullopt;
  };

  if (const auto styles_part = part_of_type("styles")) {
    styles_reader styles;
    package.parse_part(*styles_part, namespaces, styles, ooxml::package::index_part_limit);
    book.style_kinds = style_kinds(styles);
  }
  if (const auto strings_part = part_of_type("sharedStrings")) {
    shared_strings_reader strings(*strings_part);
    package.parse_part(*strings_part, namespaces, strings, shared_strings_limit);
    book.shared = std::move(strings.strings);
  }

  const std::string chartsheet_type = std::string(rel_base) + "chartsheet";
  std::map<std::string, std::optional<cell_range_end>> dimensions;
  std::unordered_map<std::string_view, const ooxml::relationship*> by_id;
  for (const auto& candidate : rels) by_id.emplace(candidate.id, &candidate);
  for (const sheet_entry& entry : wb.sheets) {
    const auto found = by_id.find(entry.rel_id);
    const ooxml::relationship* rel = found == by_id.end() ? nullptr : found->second;
    // A sheet without its relationship, or whose part is missing, is left out.
    if (rel == nullptr || rel->external || !rel->part_name || !package.has_part(*rel->part_name)) continue;
    sheet s{entry.name, *rel->part_name, rel->type == chartsheet_type, std::nullopt};
    if (!s.chart) {
      // A part that several entries name is read once.
      auto known = dimensions.find(s.part);
      if (known == dimensions.end()) {
        dimension_reader dim;
        try {
          package.parse_part(s.part, namespaces, dim);
        } catch (const stop_reading&) {
        }
        known = dimensions.emplace(s.part, dim.end).first;
      }
      s.dimension = known->second;
    }
    book.sheets.push_back(std::move(s));
  }
  return book;
}

// Streams one worksheet's cells to the search. A row is its cells placed by
// column, a later cell replacing an earlier one in the same column, and without
// a declared dimension it ends at the column of its last stored cell: so a hit
// is known only at the row's end. Throws stop_reading when a row holds the words
// (found() tells) or the declared last row is passed.
class sheet_reader final : public xml::handler {
 public:
  sheet_reader(const opened_workbook& book, const sheet& s, const std::string& words,
               std::vector<std::int8_t>& shared_match)
      : book_(book),
        sheet_(s),
        words_(words),
        // Number texts hold only these characters (digits, point, signs,
        // exponent, inf, nan): words with any other cannot be in one.
        numbers_may_hold_(words.find_first_not_of("0123456789.-+einfa") == std::string::npos),
        shared_match_(shared_match) {}

  bool found() const { return found_; }

  void start_element(const xml::element& e) override {
    ++depth_;
    switch (depth_) {
      case 2:
        in_data_ = e.is(x, "sheetData");
        break;
      case 3:
        if (in_data_ && e.is(x, "row")) start_row(e);
        break;
      case 4:
        in_cell_ = in_row_ && e.is(x, "c");
        if (in_cell_) start_cell(e);
        break;
      case 5:
        target_ = nullptr;
        if (!in_cell_) break;
        if (e.is(x, "v")) {
          has_value_ = true;
          target_ = &value_;
        } else if (e.is(x, "is")) {
          in_inline_ = true;
          has_inline_ = true;
        }
        break;
      case 6:
        target_ = in_inline_ && e.is(x, "t") ? &inline_plain_ : nullptr;
        in_inline_run_ = in_inline_ && e.is(x, "r");
        break;
      case 7:
        target_ = in_inline_run_ && e.is(x, "t") ? &inline_runs_ : nullptr;
        break;
      default:
        break;
    }
  }

  void end_element() override {
    switch (depth_) {
      case 2: in_data_ = false; break;
      case 3:
        if (in_row_) end_row();
        in_row_ = false;
        break;
      case 4:
        if (in_cell_) end_cell();
        in_cell_ = false;
        break;
      case 5: in_inline_ = false; break;
      case 6: in_inline_run_ = false; break;
      default: break;
    }
    target_ = nullptr;
    --depth_;
  }

  void characters(std::string_view text) override {
    if (target_ != nullptr) append_bounded(*target_, text, sheet_.part);
  }

 private:
  void start_row(const xml::element& e) {
    const auto number_text = e.attribute(xml::no_namespace, "r");
    const std::optional<std::uint32_t> given = number_text ? parse_unsigned(*number_text) : std::nullopt;
    // A row without a number follows the row stored before it, taken or not.
    const std::uint32_t number = given ? *given : last_stored_row_ + 1;
    last_stored_row_ = number;
    // A row stored after a row with a higher number is passed over.
    in_row_ = number >= last_row_;
    if (!in_row_) return;
    if (sheet_.dimension && number > sheet_.dimension->row) throw stop_reading{};
    last_row_ = number;
    last_col_ = 0;
    row_hits_.clear();
  }

  void end_row() {
    const std::uint32_t row_end = sheet_.dimension ? sheet_.dimension->col : last_col_;
    for (std::uint32_t col : row_hits_)
      if (col <= row_end) {
        found_ = true;
        throw stop_reading{};
      }
  }

  void start_cell(const xml::element& e) {
    const auto ref = e.attribute(xml::no_namespace, "r");
    const std::optional<std::uint32_t> col = ref ? column_of(*ref) : std::nullopt;
    col_ = col ? *col : last_col_ + 1;
    last_col_ = col_;
    type_ = e.attribute(xml::no_namespace, "t").value_or("n");
    // Only a number's style matters.
    style_ = type_ == "n" ? parse_unsigned(e.attribute(xml::no_namespace, "s").value_or("0")).value_or(0) : 0;
    value_.clear();
    inline_plain_.clear();
    inline_runs_.clear();
    has_value_ = has_inline_ = false;
  }

  void end_cell() {
    if (sheet_.dimension && col_ > sheet_.dimension->col) return;  // right of the declared range
    std::erase(row_hits_, col_);  // this cell replaces any earlier one in its column
    if (type_ == "s") {
      if (!has_value_ || value_.empty()) return;
      const std::string index_text = integer_text(value_);
      const std::optional<std::uint32_t> index = parse_unsigned(index_text);
      if (!index || *index >= book_.shared.size())
        throw ooxml::package_error("shared string index " + index_text + " is out of range (the table holds " +
                                   std::to_string(book_.shared.size()) + " strings)");
      std::int8_t& known = shared_match_[*index];
      if (known == 0) known = holds(book_.shared[*index]) ? 1 : -1;
      if (known > 0) hit();
      return;
    }
    if (type_ == "inlineStr") {
      if (has_inline_) test(inline_plain_ + inline_runs_);
      return;
    }
    if (!has_value_ || value_.empty()) return;
    if (type_ == "n") {
      const number_kind kind = style_ < book_.style_kinds.size() ? book_.style_kinds[style_] : number_kind::plain;
      if (kind != number_kind::plain) {
        // Without a point or exponent the text is an integer, never "inf" or "nan".
        const double serial = value_.find_first_of(".Ee") != std::string::npos ? parse_number(value_)
                                                                               : parse_number(integer_text(value_));
        const auto moment = moment_text(serial, book_.date1904,
                                        kind == number_kind::duration ? moment_kind::duration : moment_kind::point);
        test(moment ? *moment : "#VALUE!");
      } else if (value_.find_first_of(".Ee") != std::string::npos) {
        // A number is read even when its text cannot hold the words, since one
        // that does not read fails the workbook.
        if (numbers_may_hold_) test(floating_text(parse_number(value_)));
        else if (!plain_decimal(value_)) (void)parse_number(value_);
      } else if (numbers_may_hold_) {
        test(integer_text(value_));
      } else {
        (void)integer_text(value_);
      }
    } else if (type_ == "b") {
      test(boolean_text(value_));
    } else if (type_ == "d") {
      test(iso_moment_text(value_));
    } else {
      test(value_);  // "str", "e" and any other type: the value text as stored
    }
  }

  bool holds(std::string_view text) const {
    bool lower_already = true;
    for (char c : text) lower_already = lower_already && !(c >= 'A' && c <= 'Z') && static_cast<unsigned char>(c) < 0x80;
    if (lower_already) return memmem(text.data(), text.size(), words_.data(), words_.size()) != nullptr;
    const std::string lower = to_lower(text);
    return memmem(lower.data(), lower.size(), words_.data(), words_.size()) != nullptr;
  }
  void test(std::string_view text) {
    if (holds(text)) hit();
  }
  void hit() { row_hits_.push_back(col_); }

  const opened_workbook& book_;
  const sheet& sheet_;
  const std::string& words_;
  const bool numbers_may_hold_;
  std::vector<std::int8_t>& shared_match_;  // per shared string: 0 untested, 1 holds the words, -1 not
  bool found_ = false;

  int depth_ = 0;
  bool in_data_ = false, in_row_ = false, in_cell_ = false, in_inline_ = false, in_inline_run_ = false;
  std::uint32_t last_row_ = 0, last_stored_row_ = 0, last_col_ = 0, col_ = 0, style_ = 0;
  std::vector<std::uint32_t> row_hits_;  // the columns of this row's cells that hold the words
  std::string type_;
  std::string value_, inline_plain_, inline_runs_;
  bool has_value_ = false, has_inline_ = false;
  std::string* target_ = nullptr;
};

search_job_result search_workbook(const search_request& request) {
  const ooxml::package package(request.file_path);
  const opened_workbook book = open_workbook(package);
  std::vector<std::int8_t> shared_match(book.shared.size(), 0);
  // A part that an earlier entry named has already been searched in vain:
  // searching it again would give the same, at the same cost.
  std::set<std::string> searched;
  for (const sheet& s : book.sheets) {
    if (s.chart) throw ooxml::package_error("sheet " + quoted(s.name) + " is a chart sheet, which has no rows");
    if (!searched.insert(s.part).second) continue;
    sheet_reader reader(book, s, request.search_string, shared_match);
    try {
      package.parse_part(s.part, namespaces, reader);
    } catch (const stop_reading&) {
    }
    if (reader.found()) {
      resultdic.store(request.file_path, {"Found the first ", request.search_string, " in sheet " + s.name + "."});
      return request.file_path;
    }
  }
  return std::nullopt;
}

// Where libxml2 sends what it reports outside a parse's own error handler.
void discard_notice(void*, const char*, ...) {}

}  // namespace

// The workbook branch: its own error text for every failure after the parser
// is set up. The setup keeps every notice of the XML parser away from any
// output: a parse reports to its own handler, and libxml2's generic channel,
// which it keeps per thread, is pointed at nothing on this thread, again for
// every file, which changes nothing the second time.
search_job_result search_xlsx(const search_request& request) {
  xml::initialize();
  xmlSetGenericErrorFunc(nullptr, discard_notice);
  try {
    return search_workbook(request);
  } catch (const std::exception& e) {
    throw complete_error_text("We found an unexpected error with " + request.file_path + ": " + e.what());
  } catch (...) {
    throw complete_error_text("We found an unexpected error with " + request.file_path + ": ");
  }
}

}  // namespace ferrith::readers
