#pragma once
// Builds legacy workbooks byte by byte for the tests and the fuzzing seeds: BIFF
// records, a workbook stream of sheets, and the compound file around it, so
// that sound, damaged and hostile files can all be made.

#include <cstdint>
#include <string>
#include <vector>

namespace ferrith::testing {

inline void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
inline void put_double(std::string& s, double d) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof d);
  __builtin_memcpy(&bits, &d, sizeof d);
  put32(s, static_cast<std::uint32_t>(bits));
  put32(s, static_cast<std::uint32_t>(bits >> 32));
}
inline void set32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One record: type, length, body.
inline std::string record(std::uint16_t type, const std::string& body) {
  std::string r;
  put16(r, type);
  put16(r, static_cast<std::uint32_t>(body.size()));
  return r + body;
}

inline std::string cell_head(std::uint16_t row, std::uint16_t col) {
  std::string b;
  put16(b, row);
  put16(b, col);
  put16(b, 15);  // the XF index: any
  return b;
}

inline std::string number_record(std::uint16_t row, std::uint16_t col, double v) {
  std::string b = cell_head(row, col);
  put_double(b, v);
  return record(0x0203, b);
}
// An RK value holding the integer `v` (30 bits).
inline std::string rk_record(std::uint16_t row, std::uint16_t col, std::int32_t v) {
  std::string b = cell_head(row, col);
  put32(b, (static_cast<std::uint32_t>(v) << 2) | 2);
  return record(0x027E, b);
}
inline std::string labelsst_record(std::uint16_t row, std::uint16_t col, std::uint32_t index) {
  std::string b = cell_head(row, col);
  put32(b, index);
  return record(0x00FD, b);
}
inline std::string boolerr_record(std::uint16_t row, std::uint16_t col, std::uint8_t value, bool error) {
  std::string b = cell_head(row, col);
  b += static_cast<char>(value);
  b += static_cast<char>(error ? 1 : 0);
  return record(0x0205, b);
}
inline std::string blank_record(std::uint16_t row, std::uint16_t col) { return record(0x0201, cell_head(row, col)); }

// A BIFF8 unicode string body: count, flags, characters (compressed when all
// are below 256).
inline std::string biff8_string(const std::u16string& text, bool count16 = true) {
  std::string b;
  if (count16) put16(b, static_cast<std::uint32_t>(text.size()));
  else b += static_cast<char>(text.size());
  bool high = false;
  for (char16_t c : text) high = high || c > 0xFF;
  b += static_cast<char>(high ? 1 : 0);
  for (char16_t c : text) {
    if (high) put16(b, c);
    else b += static_cast<char>(c);
  }
  return b;
}

inline std::string label_record_biff8(std::uint16_t row, std::uint16_t col, const std::u16string& text) {
  return record(0x0204, cell_head(row, col) + biff8_string(text));
}
inline std::string label_record_biff5(std::uint16_t row, std::uint16_t col, const std::string& bytes) {
  std::string b = cell_head(row, col);
  put16(b, static_cast<std::uint32_t>(bytes.size()));
  return record(0x0204, b + bytes);
}

// A FORMULA record with a cached number, or (`special` >= 0) a special result:
// 0 text (a STRING record follows), 1 boolean, 2 error, 3 empty text.
inline std::string formula_record(std::uint16_t row, std::uint16_t col, double number, int special = -1,
                                  std::uint8_t value = 0) {
  std::string b = cell_head(row, col);
  if (special < 0) {
    put_double(b, number);
  } else {
    b += static_cast<char>(special);
    b += '\0';
    b += static_cast<char>(value);
    b += std::string(3, '\0');
    put16(b, 0xFFFF);
  }
  put16(b, 0);   // flags
  put32(b, 0);   // chn
  put16(b, 3);   // formula length
  b += "\x1E\x01\x00";  // the formula: the integer 1, never read
  return record(0x0006, b);
}

inline std::string bof_record(bool biff8, std::uint16_t type) {
  std::string b;
  put16(b, biff8 ? 0x0600 : 0x0500);
  put16(b, type);
  put16(b, 0x0DBB);
  put16(b, 0x07CC);
  if (biff8) {
    put32(b, 0);
    put32(b, 6);
  }
  return record(0x0809, b);
}
inline std::string eof_record() { return record(0x000A, ""); }

struct biff_sheet {
  std::string name;           // BIFF8: Latin-1/ASCII here; BIFF5: bytes in the code page
  std::string records;        // the cell records between BOF and EOF
  std::uint8_t type = 0;      // BOUNDSHEET type: 0 worksheet, 1 macro, 2 chart, 6 module
  std::uint16_t bof_type = 0x0010;
  std::uint8_t visibility = 0;
};

// A workbook stream: globals (with `globals_extra` before the sheet list and
// the SST of `shared` strings, BIFF8 only) and one substream per sheet.
inline std::string biff_stream(const std::vector<biff_sheet>& sheets, const std::vector<std::u16string>& shared,
                               bool biff8 = true, const std::string& globals_extra = "") {
  std::string globals = bof_record(biff8, 0x0005) + globals_extra;
  std::vector<std::size_t> offset_at;
  for (const biff_sheet& s : sheets) {
    std::string b;
    put32(b, 0);
    b += static_cast<char>(s.visibility);
    b += static_cast<char>(s.type);
    if (biff8) {
      b += biff8_string(std::u16string(s.name.begin(), s.name.end()), false);
    } else {
      b += static_cast<char>(s.name.size());
      b += s.name;
    }
    offset_at.push_back(globals.size() + 4);
    globals += record(0x0085, b);
  }
  if (biff8) {
    std::string sst;
    put32(sst, static_cast<std::uint32_t>(shared.size()));
    put32(sst, static_cast<std::uint32_t>(shared.size()));
    for (const auto& t : shared) sst += biff8_string(t);
    globals += record(0x00FC, sst);
  }
  globals += eof_record();
  std::string out = globals;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    set32(out, offset_at[i], static_cast<std::uint32_t>(out.size()));
    out += bof_record(biff8, sheets[i].bof_type) + sheets[i].records + eof_record();
  }
  return out;
}

// A version 3 compound file (512-byte sectors) whose root holds one stream.
// Streams below 4096 bytes go to the mini stream, as the format requires.
inline std::string compound_file_bytes(const std::string& stream, const std::string& name = "Workbook") {
  constexpr std::uint32_t ss = 512, end = 0xFFFFFFFE, free_ = 0xFFFFFFFF, fat_mark = 0xFFFFFFFD;
  const bool mini = stream.size() < 4096;
  std::string big = stream;   // the data in big sectors: the stream, or the mini stream
  std::string mini_fat;
  if (mini) {
    const std::size_t n = (stream.size() + 63) / 64;
    for (std::size_t i = 0; i < n; ++i) put32(mini_fat, i + 1 == n ? end : static_cast<std::uint32_t>(i + 1));
    big.resize(n * 64, '\0');
  }
  auto sectors = [&](std::size_t bytes) { return static_cast<std::uint32_t>((bytes + ss - 1) / ss); };
  const std::uint32_t data_sectors = sectors(big.size());
  const std::uint32_t minifat_sectors = mini ? sectors(mini_fat.size()) : 0;
  const std::uint32_t dir_sectors = 1;
  // Beyond 109 allocation sectors the rest are listed in DIFAT sectors of 127.
  std::uint32_t fat_sectors = 1, difat_sectors = 0;
  for (;;) {
    difat_sectors = fat_sectors > 109 ? (fat_sectors - 109 + 126) / 127 : 0;
    if (fat_sectors * (ss / 4) >= fat_sectors + difat_sectors + dir_sectors + minifat_sectors + data_sectors) break;
    ++fat_sectors;
  }
  // Layout: FAT sectors, DIFAT sectors, directory, mini FAT, data.
  const std::uint32_t difat_at = fat_sectors, dir_at = difat_at + difat_sectors, minifat_at = dir_at + 1,
                      data_at = minifat_at + minifat_sectors;
  std::vector<std::uint32_t> fat(fat_sectors * (ss / 4), free_);
  for (std::uint32_t i = 0; i < fat_sectors; ++i) fat[i] = fat_mark;
  for (std::uint32_t i = 0; i < difat_sectors; ++i) fat[difat_at + i] = 0xFFFFFFFC;
  fat[dir_at] = end;
  for (std::uint32_t i = 0; i < minifat_sectors; ++i) fat[minifat_at + i] = i + 1 == minifat_sectors ? end : minifat_at + i + 1;
  for (std::uint32_t i = 0; i < data_sectors; ++i) fat[data_at + i] = i + 1 == data_sectors ? end : data_at + i + 1;

  std::string h;
  h += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  h += std::string(16, '\0');
  put16(h, 0x003E);
  put16(h, 3);
  put16(h, 0xFFFE);
  put16(h, 9);
  put16(h, 6);
  h += std::string(6, '\0');
  put32(h, 0);  // directory sectors (v3: 0)
  put32(h, fat_sectors);
  put32(h, dir_at);
  put32(h, 0);
  put32(h, 4096);
  put32(h, mini ? minifat_at : end);
  put32(h, minifat_sectors);
  put32(h, difat_sectors > 0 ? difat_at : end);
  put32(h, difat_sectors);
  for (std::uint32_t i = 0; i < 109; ++i) put32(h, i < fat_sectors ? i : free_);

  auto dir_entry = [&](const std::u16string& n, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                       std::uint32_t size) {
    std::string e;
    for (char16_t c : n) put16(e, c);
    e.resize(64, '\0');
    put16(e, static_cast<std::uint32_t>((n.size() + 1) * 2));
    e += static_cast<char>(type);
    e += '\x01';
    put32(e, free_);
    put32(e, free_);
    put32(e, child);
    e.resize(0x74, '\0');
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
  };
  std::string dir = dir_entry(u"Root Entry", 5, 1, mini ? data_at : end, mini ? static_cast<std::uint32_t>(big.size()) : 0);
  dir += dir_entry(std::u16string(name.begin(), name.end()), 2, free_, mini ? 0 : data_at,
                   static_cast<std::uint32_t>(stream.size()));
  dir.resize(ss, '\0');
  for (std::size_t i = 2; i < 4; ++i) {  // unused entries: empty, pointing nowhere
    set32(dir, i * 128 + 0x44, free_);
    set32(dir, i * 128 + 0x48, free_);
    set32(dir, i * 128 + 0x4C, free_);
  }

  std::string out = h;
  std::string fat_bytes;
  for (std::uint32_t v : fat) put32(fat_bytes, v);
  std::string difat;
  for (std::uint32_t d = 0; d < difat_sectors; ++d) {
    for (std::uint32_t k = 0; k < 127; ++k) {
      const std::uint32_t index = 109 + d * 127 + k;
      put32(difat, index < fat_sectors ? index : free_);
    }
    put32(difat, d + 1 == difat_sectors ? end : difat_at + d + 1);
  }
  out += fat_bytes + difat + dir;
  mini_fat.resize(minifat_sectors * ss, '\xFF');
  out += mini_fat;
  big.resize(data_sectors * ss, '\0');
  out += big;
  return out;
}

// Where the header keeps a field, for damaging files on purpose.
inline constexpr std::size_t cfb_first_directory_sector = 0x30;
inline constexpr std::size_t cfb_first_fat_sector = 0x4C;

}  // namespace ferrith::testing
