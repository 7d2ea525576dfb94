/*
 * Turns the bytes of a binary .xls file into a legacy_workbook: sheets of typed cells plus one
 * shared list of strings that text cells refer to by index. The bytes pass from the compound file
 * to its workbook stream, which biff_parser walks record by record, first the globals and then
 * each worksheet at the offset the globals gave for it. The globals must come first, because they
 * settle the BIFF version, the code page and the shared strings that the cells depend on. Records
 * are views into the stream, so it has to outlive the parser, while the result holds its own
 * strings. Input that breaks the format ends in a std::runtime_error, not in a partial workbook.
 */
#include "legacy_workbook.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "cell_text.h"
#include "../regular_file.h"
#include "compound_file.h"
#include "little_endian.h"
#include "unicode.h"

namespace ferrith::readers {
namespace {

using little_endian::u16;
using little_endian::u32;
using little_endian::f64;

namespace rec {
// Record types, as they stand in the first two bytes of a record header.
constexpr std::uint16_t bof = 0x0809;
constexpr std::uint16_t eof = 0x000A;
constexpr std::uint16_t filepass = 0x002F;
constexpr std::uint16_t codepage = 0x0042;
constexpr std::uint16_t boundsheet = 0x0085;
constexpr std::uint16_t sst = 0x00FC;
// The underscore is there because continue is a C++ keyword.
constexpr std::uint16_t continue_ = 0x003C;
constexpr std::uint16_t number = 0x0203;
constexpr std::uint16_t rk = 0x027E;
constexpr std::uint16_t mulrk = 0x00BD;
constexpr std::uint16_t labelsst = 0x00FD;
constexpr std::uint16_t label = 0x0204;
constexpr std::uint16_t rstring = 0x00D6;
constexpr std::uint16_t boolerr = 0x0205;
constexpr std::uint16_t formula = 0x0006;
constexpr std::uint16_t string = 0x0207;
constexpr std::uint16_t blank = 0x0201;
constexpr std::uint16_t mulblank = 0x00BE;
// This type and the two after it may stand between a FORMULA record and its STRING record;
// read_sheet lets them pass without giving up the wait for the text.
constexpr std::uint16_t shrfmla = 0x04BC;
constexpr std::uint16_t array = 0x0221;
constexpr std::uint16_t table = 0x0236;
}  // namespace rec

// Substream kinds, found in the second word of a BOF record's body.
constexpr std::uint16_t bof_globals = 0x0005;
constexpr std::uint16_t bof_worksheet = 0x0010;


std::string hex16(std::uint16_t v) {
  // Holds "0x", four digits and the terminating zero, seven bytes in all.
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// For data that contradicts the format. Files that are well formed but not supported, such as
// encrypted ones, throw std::runtime_error directly and lack this prefix.
[[noreturn]] void damaged(const std::string& why) { throw std::runtime_error("damaged workbook: " + why); }

// One record without its four-byte header. The data is a view into the stream, not a copy.
struct record {
  std::uint16_t type;
  std::string_view data;
};

// To be called before reading at fixed offsets in a body, as subscripts on a string_view are not
// checked.
void need(const record& r, std::size_t n) {
  if (r.data.size() < n) damaged("record " + hex16(r.type) + " is too short");
}

// The BIFF records of a stream, from a position on. Every header and body is
// checked to lie inside the stream.
class record_stream {
 public:
  // The position may be any record start: 0 for the globals, a sheet's offset for a worksheet.
  record_stream(std::string_view s, std::size_t pos) : s_(s), pos_(pos) {}

  record next() {
    // A stream has to be closed by an EOF record, so running out of bytes here is an error and
    // callers need no end test of their own.
    if (pos_ + 4 > s_.size()) damaged("the workbook stream ends before its end-of-file record");
    const std::uint16_t type = u16(s_, pos_);
    const std::uint16_t length = u16(s_, pos_ + 2);
    if (pos_ + 4 + length > s_.size()) damaged("record " + hex16(type) + " runs past the end of the workbook stream");
    record r{type, s_.substr(pos_ + 4, length)};
    // Moves past header and body together: a record at 100 with a length of 14 leaves the position
    // at 118.
    pos_ += 4 + static_cast<std::size_t>(length);
    return r;
  }

  std::size_t position() const { return pos_; }

  // Looks at the type without moving. It is false at the end of the stream, so it never throws,
  // and the body is checked only once next() reads it.
  bool next_is(std::uint16_t type) const { return pos_ + 4 <= s_.size() && u16(s_, pos_) == type; }

  // The record's body followed by those of the CONTINUE records after it.
  std::vector<std::string_view> with_continues(const record& r) {
    // The pieces stay separate, because segment_reader has to know where one record ends and the
    // next begins. The stream is left after the last CONTINUE record.
    std::vector<std::string_view> out{r.data};
    while (next_is(rec::continue_)) out.push_back(next().data);
    return out;
  }

 private:
  std::string_view s_;
  std::size_t pos_;
};

// Reads across a record and its CONTINUE records. Character data that crosses
// into the next record starts there with a fresh flags byte; other data does not.
class segment_reader {
 public:
  explicit segment_reader(std::vector<std::string_view> segments, std::size_t skip = 0)
      : segs_(std::move(segments)) {
    // The parameter hides the method of the same name, hence the this->.
    this->skip(skip);
  }

  // Steps over used-up and empty segments first, so it is true only when no byte is left in any of
  // them.
  bool at_end() {
    settle();
    return seg_ >= segs_.size();
  }

  std::uint8_t byte() {
    settle();
    if (seg_ >= segs_.size()) damaged("a string runs past its record");
    return static_cast<std::uint8_t>(segs_[seg_][pos_++]);
  }
  std::uint16_t u16le() {
    // The low byte is read in a statement of its own: within one expression the order of the two
    // byte() calls would be unspecified. The two bytes may lie in different segments.
    const std::uint16_t lo = byte();
    return static_cast<std::uint16_t>(lo | byte() << 8);
  }
  std::uint32_t u32le() {
    const std::uint32_t lo = u16le();
    return lo | static_cast<std::uint32_t>(u16le()) << 16;
  }

  // Crosses segment borders without looking for a flags byte, so it suits headers, formatting runs
  // and extension data, but not characters.
  void skip(std::size_t n) {
    while (n > 0) {
      settle();
      if (seg_ >= segs_.size()) damaged("a string runs past its record");
      const std::size_t k = std::min(n, segs_[seg_].size() - pos_);
      pos_ += k;
      n -= k;
    }
  }

  // `n` characters, two bytes each when `high`, else one (the low byte).
  void chars(std::size_t n, bool high, std::u16string& out) {
    while (n > 0) {
      // The border is handled here and not by settle(), which would step over it unseen and let
      // the flags byte be taken for a character. With n at 0 the loop is not entered, so an empty
      // string at the end of a record leaves the next one untouched.
      if (seg_ < segs_.size() && pos_ == segs_[seg_].size()) {
        ++seg_;
        pos_ = 0;
        if (seg_ >= segs_.size() || segs_[seg_].empty()) damaged("a string runs past its record");
        // The width may change in mid-string. Of 10 characters, 4 can end one record with one byte
        // each and the other 6 follow in the next with two bytes each.
        high = (segs_[seg_][0] & 1) != 0;
        pos_ = 1;
        continue;
      }
      if (seg_ >= segs_.size()) damaged("a string runs past its record");
      const std::string_view s = segs_[seg_];
      const std::size_t avail = s.size() - pos_;
      if (high) {
        const std::size_t k = std::min(n, avail / 2);
        // One odd byte is left before the border, for example avail 1 gives k = 0. Without this
        // check the loop would make no progress and never end.
        if (k == 0) damaged("a two-byte character is split between records");
        for (std::size_t i = 0; i < k; ++i) out += static_cast<char16_t>(u16(s, pos_ + 2 * i));
        pos_ += 2 * k;
        n -= k;
      } else {
        const std::size_t k = std::min(n, avail);
        // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 has to
        // become U+00E9, not U+FFE9.
        for (std::size_t i = 0; i < k; ++i) out += static_cast<char16_t>(static_cast<unsigned char>(s[pos_ + i]));
        pos_ += k;
        n -= k;
      }
    }
  }

  // `n` bytes of eight-bit text.
  void bytes(std::size_t n, std::string& out) {
    // BIFF5 text has no flags byte after a border, so settle() is enough here.
    while (n > 0) {
      settle();
      if (seg_ >= segs_.size()) damaged("a string runs past its record");
      const std::size_t k = std::min(n, segs_[seg_].size() - pos_);
      out.append(segs_[seg_].data() + pos_, k);
      pos_ += k;
      n -= k;
    }
  }

 private:
  // Run before a read, not after it, so that a position at the very end of a segment stays visible
  // to chars(). A loop, because a segment may be empty.
  void settle() {
    while (seg_ < segs_.size() && pos_ == segs_[seg_].size()) {
      ++seg_;
      pos_ = 0;
    }
  }

  std::vector<std::string_view> segs_;
  // The reader stands at byte pos_ of segment seg_; seg_ equal to the number of segments means the
  // end.
  std::size_t seg_ = 0;
  std::size_t pos_ = 0;
};

std::string utf16_to_utf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // second unit is then skipped.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    append_utf8(out, c);
  }
  return out;
}

// Decodes BIFF5's eight-bit texts in the workbook's code page.
class code_page_decoder {
 public:
  // Drops the converter of the former code page; the next text that needs one opens it anew.
  void set_code_page(std::uint16_t cp) { code_page_ = cp; converter_.reset(); }

  std::string decode(const std::string& bytes) {
    // ASCII text is returned as it is, so a workbook with nothing else never opens a converter.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      return bytes;
    if (!converter_) open();
    // Two UTF-16 units for each byte and a few to spare. If that were too little, ICU would report
    // an overflow, which U_FAILURE below counts as a failure.
    std::u16string wide(bytes.size() * 2 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter_.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) damaged("a text cannot be decoded in code page " + std::to_string(code_page_));
    wide.resize(static_cast<std::size_t>(n));
    return utf16_to_utf8(wide);
  }

 private:
  void open() {
    std::string name;
    switch (code_page_) {
      case 367: name = "US-ASCII"; break;
      case 10000:
      case 32768: name = "macintosh"; break;
      case 1200:
      case 32769: name = "windows-1252"; break;
      case 874:
      case 932:
      case 936:
      case 949:
      case 950: name = "windows-" + std::to_string(code_page_); break;
      default: name = "cp" + std::to_string(code_page_); break;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || c == nullptr) {
      // An unknown code page: Western European is the most likely meaning.
      status = U_ZERO_ERROR;
      // The status had to be reset first, since ICU functions return at once when handed a failing
      // status.
      c = ucnv_open("windows-1252", &status);
      if (U_FAILURE(status) || c == nullptr) damaged("no decoder for code page " + std::to_string(code_page_));
    }
    converter_.reset(c);
  }

  struct closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
  };
  // Holds until a CODEPAGE record sets another.
  std::uint16_t code_page_ = 1252;
  std::unique_ptr<UConverter, closer> converter_;
};

class biff_parser {
 public:
  explicit biff_parser(std::string_view stream) : stream_(stream) {}

  // To be called once per parser, as the workbook is moved out at the end.
  legacy_workbook parse() {
    record_stream rs(stream_, 0);
    const record bof = rs.next();
    if (bof.type != rec::bof) {
      if (bof.type == 0x0009 || bof.type == 0x0209 || bof.type == 0x0409)
        throw std::runtime_error("an Excel 2.x-4.x workbook, which is not read");
      damaged("the workbook stream does not begin with a BOF record");
    }
    need(bof, 4);
    const std::uint16_t version = u16(bof.data, 0);
    // Decides the string layout for the whole workbook: BIFF8 strings carry a flags byte and may
    // be two bytes wide, BIFF5 strings are bytes in the code page.
    if (version == 0x0600) {
      biff8_ = true;
    } else if (version != 0x0500) {
      throw std::runtime_error("unknown BIFF version " + hex16(version));
    }
    if (u16(bof.data, 2) != bof_globals) damaged("the workbook stream does not begin with the workbook globals");

    struct sheet_entry {
      std::uint32_t offset;
      std::uint8_t type;
      // Kept undecoded until all globals are read, so a CODEPAGE record counts even when it
      // follows the sheet list.
      std::string raw_name;     // BIFF5: eight-bit text
      std::string utf8_name;    // BIFF8
    };
    std::vector<sheet_entry> entries;
    for (;;) {
      const record r = rs.next();
      if (r.type == rec::eof) break;
      switch (r.type) {
        case rec::filepass:
          throw std::runtime_error("the workbook is encrypted (protected with a password)");
        case rec::codepage:
          need(r, 2);
          decoder_.set_code_page(u16(r.data, 0));
          break;
        case rec::boundsheet: {
          need(r, 7);
          sheet_entry e{u32(r.data, 0), static_cast<std::uint8_t>(r.data[5]), {}, {}};
          const std::size_t cch = static_cast<unsigned char>(r.data[6]);
          if (biff8_) {
            need(r, 8);
            const bool high = (r.data[7] & 1) != 0;
            // A name has to fit its own record: 6 characters need 14 bytes when narrow and 20 when
            // wide. CONTINUE records are not consulted for names.
            need(r, 8 + cch * (high ? 2 : 1));
            std::u16string name;
            segment_reader(std::vector<std::string_view>{r.data}, 8).chars(cch, high, name);
            e.utf8_name = utf16_to_utf8(name);
          } else {
            need(r, 7 + cch);
            e.raw_name.assign(r.data.substr(7, cch));
          }
          entries.push_back(std::move(e));
          break;
        }
        case rec::sst:
          if (biff8_) read_sst(rs.with_continues(r));
          break;
        default:
          break;
      }
    }

    // Worksheets are read in the order of their substreams, which must not
    // overlap: a damaged sheet list could otherwise have one substream read
    // once for every entry that points into it.
    std::vector<std::size_t> order;
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Offsets of all sheet kinds are gathered, not only of worksheets, because a chart sheet too
      // marks where the substream before it ends.
      offsets.push_back(entries[i].offset);
      if (entries[i].type == 0) order.push_back(i);  // not macro sheets, chart sheets, modules
    }
    std::sort(offsets.begin(), offsets.end());
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].offset < entries[b].offset; });
    // One slot per entry of the sheet list, so the result keeps the list's order although reading
    // goes by offset. With offsets 5000 and 2000 the second sheet is read first and still listed
    // second.
    std::vector<std::optional<legacy_sheet>> sheets(entries.size());
    std::size_t previous_end = 0;
    for (std::size_t i : order) {
      const sheet_entry& e = entries[i];
      // Two entries with the same offset fail here as well, as the first one read has moved
      // previous_end beyond it.
      if (e.offset < previous_end) damaged("two sheets share their records");
      legacy_sheet sheet;
      sheet.name = biff8_ ? e.utf8_name : decoder_.decode(e.raw_name);
      // Room for the cells the substream can hold (a value record takes at
      // least 14 bytes), up to the next substream.
      const auto next = std::upper_bound(offsets.begin(), offsets.end(), e.offset);
      const std::size_t end = next == offsets.end() ? stream_.size() : std::min<std::size_t>(*next, stream_.size());
      // With the sheet at 1000 and the next substream at 2400 this makes room for 100 cells. It is
      // only an estimate: a MULRK record packs cells more tightly, and the vector then grows.
      if (e.offset < end) sheet.cells.reserve((end - e.offset) / 14);
      std::size_t sheet_end = 0;
      // A substream of another kind leaves its slot empty and previous_end as it was.
      if (read_sheet(e.offset, sheet, sheet_end)) {
        sheets[i] = std::move(sheet);
        previous_end = sheet_end;
      }
    }
    for (auto& sheet : sheets)
      if (sheet) book_.sheets.push_back(std::move(*sheet));
    return std::move(book_);
  }

 private:
  void read_sst(std::vector<std::string_view> segments) {
    if (segments[0].size() < 8) damaged("the shared string table is too short");
    // Has to be read before the segments are moved into the reader.
    const std::uint32_t unique = u32(segments[0], 4);
    segment_reader in(std::move(segments), 8);
    // The count is a promise the data must keep; strings are read while data
    // lasts, and a cell that names one past the end fails the workbook.
    for (std::uint32_t i = 0; i < unique && !in.at_end(); ++i) {
      const std::uint16_t cch = in.u16le();
      const std::uint8_t flags = in.byte();
      // The counts of runs and extension bytes stand before the characters, the data they count
      // after them. With flags 0x09, 5 characters and 2 runs, an entry takes 2 + 1 + 2 + 10 + 8 =
      // 23 bytes.
      const std::uint16_t runs = (flags & 0x08) ? in.u16le() : 0;
      const std::uint32_t ext = (flags & 0x04) ? in.u32le() : 0;
      std::u16string text;
      in.chars(cch, (flags & 1) != 0, text);
      in.skip(4 * static_cast<std::size_t>(runs));
      in.skip(ext);
      book_.strings.push_back(utf16_to_utf8(text));
    }
    // Marks off the shared strings from the texts that cells append to the same list later.
    sst_count_ = book_.strings.size();
  }

  // A cell text of its own record: BIFF8 XLUnicodeString or BIFF5 byte string,
  // whose character count is at `at` (two bytes).
  std::uint32_t read_text(record_stream& rs, const record& r, std::size_t at) {
    need(r, at + 2);
    // Also takes the CONTINUE records from rs, so the caller's loop goes on with the record after
    // them.
    segment_reader in(rs.with_continues(r), at);
    const std::uint16_t cch = in.u16le();
    std::string utf8;
    if (biff8_) {
      const std::uint8_t flags = in.byte();
      std::u16string text;
      in.chars(cch, (flags & 1) != 0, text);
      utf8 = utf16_to_utf8(text);
    } else {
      std::string raw;
      in.bytes(cch, raw);
      utf8 = decoder_.decode(raw);
    }
    // Each call appends an entry, even for a text already in the list, and returns its index.
    book_.strings.push_back(std::move(utf8));
    return static_cast<std::uint32_t>(book_.strings.size() - 1);
  }

  // Unpacks a number from 32 bits. Bit 1 marks a signed 30-bit integer in the upper bits,
  // otherwise these are the top of a double whose other bits are zero; bit 0 asks for a division
  // by 100. So 49383, which is 12345 * 4 + 3, gives 123.45, and 0x3FF00000 gives 1.0.
  static double rk_value(std::uint32_t rk) {
    double v;
    if (rk & 2) {
      v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
      const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
      std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
  }

  // Reads the worksheet substream at `offset`. Returns false when the
  // substream is not a worksheet (then it is not listed); else sets `end` to
  // the position after its EOF.
  bool read_sheet(std::uint32_t offset, legacy_sheet& sheet, std::size_t& end) {
    if (offset >= stream_.size()) damaged("a sheet's position lies outside the workbook stream");
    record_stream rs(stream_, offset);
    const record bof = rs.next();
    if (bof.type != rec::bof) damaged("a sheet does not begin with a BOF record");
    need(bof, 4);
    if (u16(bof.data, 2) != bof_worksheet) return false;

    // Points into the caller's sheet and is set afresh for each one; add() and place() write
    // through it.
    cells_ = &sheet.cells;
    ordered_ = true;
    // Holds an index rather than a pointer, which would dangle once the cell vector grows.
    std::optional<std::size_t> pending_string;  // a formula cell waiting for its STRING record
    int depth = 1;                              // embedded charts nest BOF ... EOF
    while (depth > 0) {
      const record r = rs.next();
      if (r.type == rec::bof) {
        ++depth;
        continue;
      }
      if (r.type == rec::eof) {
        --depth;
        continue;
      }
      // Records of an embedded chart are not cells of this sheet.
      if (depth > 1) continue;
      // A formula's STRING record may follow only after its shared, array or
      // table formula record.
      if (pending_string && r.type != rec::string && r.type != rec::shrfmla && r.type != rec::array &&
          r.type != rec::table && r.type != rec::continue_)
        pending_string.reset();
      switch (r.type) {
        case rec::number:
          need(r, 14);
          add(r, cell_number(f64(r.data, 6)));
          break;
        case rec::rk:
          need(r, 10);
          add(r, cell_number(rk_value(u32(r.data, 6))));
          break;
        case rec::mulrk: {
          need(r, 6);
          // Row, first and last column take 6 bytes and each cell 6 more, so 18 bytes hold two
          // cells.
          if ((r.data.size() - 6) % 6 != 0) damaged("a MULRK record has a wrong length");
          const std::size_t n = (r.data.size() - 6) / 6;
          const std::uint16_t row = u16(r.data, 0);
          const std::uint16_t first = u16(r.data, 2);
          // Keeps the column from wrapping round in 16 bits: from column 0xFFFE on, two cells fit
          // and a third would land in column 0.
          if (first + n > 0x10000) damaged("a MULRK record runs past the last column");
          for (std::size_t i = 0; i < n; ++i)
            place(row, static_cast<std::uint16_t>(first + i), cell_number(rk_value(u32(r.data, 4 + 6 * i + 2))));
          break;
        }
        case rec::labelsst: {
          need(r, 10);
          const std::uint32_t index = u32(r.data, 6);
          // Compared with sst_count_ and not with the size of the list, which also holds texts
          // appended by cells. In a BIFF5 workbook the count stays 0, so each such record fails.
          if (index >= sst_count_)
            damaged("shared string index " + std::to_string(index) + " is out of range");
          add(r, cell_text_at(index));
          break;
        }
        case rec::label:
        case rec::rstring:
          need(r, 6);
          add(r, cell_text_at(read_text(rs, r, 6)));
          break;
        case rec::boolerr:
          need(r, 8);
          // Only the value byte is kept: true becomes the integer 1, an error its code.
          add(r, cell_integer(static_cast<unsigned char>(r.data[6])));
          break;
        case rec::formula: {
          need(r, 14);
          pending_string.reset();
          // The result fills bytes 6 to 13. When its last two are 0xFFFF it is no number, and byte
          // 6 tells the kind instead.
          if (u16(r.data, 12) != 0xFFFF) {
            add(r, cell_number(f64(r.data, 6)));
            break;
          }
          switch (static_cast<unsigned char>(r.data[6])) {
            case 0:  // a text, in the STRING record that follows
              // The cell starts with the empty text and keeps it if no STRING record follows.
              add(r, cell_text_at(empty_text()));
              pending_string = cells_->size() - 1;
              break;
            case 1:  // a boolean
            case 2:  // an error code
              add(r, cell_integer(static_cast<unsigned char>(r.data[8])));
              break;
            default:  // 3: the empty text
              add(r, cell_text_at(empty_text()));
              break;
          }
          break;
        }
        case rec::string:
          // A STRING record without a waiting formula is passed over.
          if (pending_string) {
            (*cells_)[*pending_string].text = read_text(rs, r, 0);
            pending_string.reset();
          }
          break;
        case rec::blank:
          need(r, 6);
          add(r, legacy_cell{});
          break;
        case rec::mulblank: {
          need(r, 6);
          const std::uint16_t row = u16(r.data, 0);
          const std::uint16_t first = u16(r.data, 2);
          const std::uint16_t last = u16(r.data, r.data.size() - 2);
          // One style index per cell: a record cannot stand for more cells than
          // its bytes hold, which bounds the memory blanks can take.
          if (last < first || r.data.size() != 6 + 2 * (static_cast<std::size_t>(last - first) + 1))
            damaged("a MULBLANK record has a wrong length");
          // The counter is wider than the column, because a 16-bit one could never exceed a last
          // column of 0xFFFF.
          for (std::uint32_t c = first; c <= last; ++c) place(row, static_cast<std::uint16_t>(c), legacy_cell{});
          break;
        }
        default:
          break;
      }
    }
    finish(sheet);
    end = rs.position();
    return true;
  }

  static legacy_cell cell_number(double v) {
    legacy_cell c;
    c.type = legacy_cell::kind::number;
    c.number = v;
    return c;
  }
  static legacy_cell cell_integer(std::int32_t v) {
    legacy_cell c;
    c.type = legacy_cell::kind::integer;
    c.integer = v;
    return c;
  }
  static legacy_cell cell_text_at(std::uint32_t index) {
    legacy_cell c;
    c.type = legacy_cell::kind::text;
    c.text = index;
    return c;
  }
  // Gives cells without text one common entry, made on first use, so that many empty results do
  // not lengthen the list.
  std::uint32_t empty_text() {
    if (!empty_text_) {
      book_.strings.emplace_back();
      empty_text_ = static_cast<std::uint32_t>(book_.strings.size() - 1);
    }
    return *empty_text_;
  }

  // Row and column lead the body of each single-cell record. The callers have checked its length
  // before.
  void add(const record& r, legacy_cell c) { place(u16(r.data, 0), u16(r.data, 2), c); }

  // Cells come by row and column in the files of every common writer; a
  // record out of that order may replace an earlier one, and then the sheet
  // is sorted once at its end.
  void place(std::uint16_t row, std::uint16_t col, legacy_cell c) {
    c.row = row;
    c.col = col;
    const bool after = cells_->empty() || row > cells_->back().row ||
                       (row == cells_->back().row && col > cells_->back().col);
    if (c.type == legacy_cell::kind::empty) {
      if (after) return;  // nothing earlier holds this position
      // The empty cell is stored as a mark: after the sort in finish() it stands behind the
      // earlier cell of its position and removes it.
      ordered_ = false;
      cells_->push_back(c);
      return;
    }
    if (!after) ordered_ = false;
    cells_->push_back(c);
  }

  void finish(legacy_sheet& sheet) {
    std::vector<legacy_cell>& cells = sheet.cells;
    // The stable sort keeps file order within a position, so the last record wins. Values 5 at
    // (0,1), 2 at (0,0) and 7 at (0,1) leave 2 and 7.
    if (!ordered_) {
      std::stable_sort(cells.begin(), cells.end(), [](const legacy_cell& a, const legacy_cell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
      });
      std::vector<legacy_cell> kept;
      kept.reserve(cells.size());
      for (std::size_t i = 0; i < cells.size(); ++i) {
        const bool last_of_position =
            i + 1 == cells.size() || cells[i + 1].row != cells[i].row || cells[i + 1].col != cells[i].col;
        if (last_of_position && cells[i].type != legacy_cell::kind::empty) kept.push_back(cells[i]);
      }
      cells.swap(kept);
    }
    // The extent follows from the cells that remain, so blanks do not widen it. A last cell in row
    // 9 and column 2, counted from 0, gives 10 rows and 3 columns.
    for (const legacy_cell& c : cells) {
      sheet.row_count = std::max<std::uint32_t>(sheet.row_count, c.row + 1u);
      sheet.column_count = std::max<std::uint32_t>(sheet.column_count, c.col + 1u);
    }
  }

  std::string_view stream_;
  bool biff8_ = false;
  code_page_decoder decoder_;
  legacy_workbook book_;
  std::size_t sst_count_ = 0;
  std::optional<std::uint32_t> empty_text_;
  std::vector<legacy_cell>* cells_ = nullptr;
  // True as long as each stored cell came after the one before it; finish() then skips the sort.
  bool ordered_ = true;
};

}  // namespace

// The cell has to come from this same workbook, since its text is an index into this list of
// strings.
std::string legacy_workbook::cell_text(const legacy_cell& cell) const {
  switch (cell.type) {
    case legacy_cell::kind::number: return floating_text(cell.number);
    case legacy_cell::kind::integer: return std::to_string(cell.integer);
    case legacy_cell::kind::text: return strings[cell.text];
    case legacy_cell::kind::empty: break;
  }
  return {};
}

legacy_workbook parse_biff_workbook(std::string_view stream) { return biff_parser(stream).parse(); }

legacy_workbook legacy_workbook_from_bytes(std::string_view bytes) {
  if (bytes.empty()) throw std::runtime_error("the file is empty");
  // Tested before the signature only to give a more telling message for a newer workbook under an
  // old name.
  if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
    throw std::runtime_error("the file is a zip package (an Office Open XML workbook), not a legacy workbook");
  if (!has_compound_file_signature(bytes))
    throw std::runtime_error("the file is not a legacy workbook (it is no compound file)");
  const compound_file file(bytes);
  std::optional<std::string> stream = file.root_stream("Workbook");
  // BIFF5 workbooks use this stream name. When a file holds both streams, "Workbook" is the one
  // read.
  if (!stream) stream = file.root_stream("Book");
  if (!stream) throw std::runtime_error("the compound file holds no workbook stream");
  return parse_biff_workbook(*stream);
}

legacy_workbook read_legacy_workbook(const std::string& path) {
  // Opened without blocking: a FIFO or a device named .xls is refused, never read.
  const regular_file file(path);
  std::string bytes;
  // The size only saves reallocations; the loop below reads on until no more bytes come.
  bytes.reserve(static_cast<std::size_t>(file.size()));
  char buf[1 << 16];
  for (std::uint64_t at = 0;;) {
    const std::size_t n = file.read_at(buf, sizeof buf, at);
    if (n == 0) break;
    bytes.append(buf, n);
    at += n;
  }
  return legacy_workbook_from_bytes(bytes);
}

}  // namespace ferrith::readers
