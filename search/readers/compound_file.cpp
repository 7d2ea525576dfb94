/*
 * Opens a compound file held in memory and extracts streams that sit directly under its root. The
 * constructor builds its tables in an order that matters: sector sizes, then fat_, then the
 * directory, the mini table and the mini stream, because read_big follows chains through fat_ and
 * the mini stream is located by the root entry. After that the object does not change. root_stream
 * walks the directory tree and, by the stream's size, reads it either from big sectors in bytes_
 * or from small ones in mini_stream_. Damage found along the way is reported through damaged(),
 * which throws.
 */
#include "compound_file.h"
#include "little_endian.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ferrith::readers {
namespace {

using little_endian::u16;
using little_endian::u32;
using little_endian::u64;

constexpr unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Ends a chain in both the big and the mini allocation table.
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
constexpr std::uint32_t free_sector = 0xFFFFFFFF;
// Has the same value as free_sector but belongs to another field: here it marks an absent link
// between directory entries.
constexpr std::uint32_t no_stream = 0xFFFFFFFF;
constexpr std::size_t header_size = 512;
constexpr std::size_t entry_size = 128;
constexpr std::uint8_t type_stream = 2;
constexpr std::uint8_t type_root = 5;


[[noreturn]] void damaged(const std::string& why) { throw std::runtime_error("damaged compound file: " + why); }

// Folds ASCII letters only; other characters must match exactly.
char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

bool has_compound_file_signature(std::string_view bytes) {
  // The length is tested first, so memcmp does not read past a short input.
  return bytes.size() >= sizeof signature && std::memcmp(bytes.data(), signature, sizeof signature) == 0;
}

compound_file::compound_file(std::string_view bytes) : bytes_(bytes) {
  if (!has_compound_file_signature(bytes)) throw std::runtime_error("not a compound file (no signature)");
  if (bytes.size() < header_size) damaged("the header is cut short");
  const std::uint16_t major = u16(bytes, 0x1A);
  const std::uint16_t sector_shift = u16(bytes, 0x1E);
  const std::uint16_t mini_shift = u16(bytes, 0x20);
  if (u16(bytes, 0x1C) != 0xFFFE) damaged("wrong byte order mark");
  if (!((major == 3 && sector_shift == 9) || (major == 4 && sector_shift == 12)))
    damaged("unknown version or sector size");
  if (mini_shift != 6) damaged("unknown mini sector size");
  // Shifts of 9 and 12 give sectors of 512 and 4096 bytes, and the mini shift of 6 gives 64.
  sector_size_ = 1u << sector_shift;
  mini_sector_size_ = 1u << mini_shift;
  // The cutoff is fixed by the format; a header that says otherwise is not trusted.
  mini_cutoff_ = 4096;
  // Sector n starts at (n + 1) * sector size; the header fills sector -1.
  sector_count_ = bytes.size() > sector_size_ ? (bytes.size() - sector_size_ + sector_size_ - 1) / sector_size_ : 0;

  // The allocation table's sectors: 109 in the header, the rest in the DIFAT chain.
  const std::uint32_t fat_sectors = u32(bytes, 0x2C);
  // Tested before the reserve below, so a false count in the header cannot ask for more memory
  // than the file's size justifies.
  if (fat_sectors > sector_count_) damaged("more allocation sectors than the file holds");
  std::vector<std::uint32_t> fat_at;
  fat_at.reserve(fat_sectors);
  // The 109 slots of 4 bytes from 0x4C end exactly at byte 512, the end of the header.
  for (std::size_t i = 0; i < 109 && fat_at.size() < fat_sectors; ++i) fat_at.push_back(u32(bytes, 0x4C + 4 * i));
  // The last slot of a DIFAT sector links to the next one, which leaves 127 entries in a 512-byte
  // sector.
  const std::uint32_t per_difat = sector_size_ / 4 - 1;
  std::uint32_t difat = u32(bytes, 0x44);
  std::vector<bool> difat_seen(sector_count_, false);
  // Runs only when the header's 109 slots are not enough. With 300 allocation sectors of a
  // 512-byte-sector file, 109 come from the header, 127 from the first DIFAT sector and 64 from
  // the second.
  while (fat_at.size() < fat_sectors) {
    if (difat >= sector_count_) damaged("the DIFAT chain points outside the file");
    if (difat_seen[difat]) damaged("the DIFAT chain loops");
    difat_seen[difat] = true;
    const std::size_t at = (static_cast<std::size_t>(difat) + 1) * sector_size_;
    // sector_count_ includes a last sector that is only partly present, so an index in range does
    // not yet mean that the whole sector can be read.
    if (at + sector_size_ > bytes.size()) damaged("a DIFAT sector is cut short");
    for (std::uint32_t i = 0; i < per_difat && fat_at.size() < fat_sectors; ++i)
      fat_at.push_back(u32(bytes, at + 4 * i));
    difat = u32(bytes, at + 4 * per_difat);
  }
  fat_.reserve(static_cast<std::size_t>(fat_sectors) * (sector_size_ / 4));
  // The sectors are joined in the order listed, which makes fat_[n] the successor of sector n.
  // With 128 entries per sector, sector 130 is slot 2 of the second one.
  for (std::uint32_t s : fat_at) {
    if (s >= sector_count_) damaged("an allocation sector lies outside the file");
    const std::size_t at = (static_cast<std::size_t>(s) + 1) * sector_size_;
    if (at + sector_size_ > bytes.size()) damaged("an allocation sector is cut short");
    for (std::uint32_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(u32(bytes, at + 4 * i));
  }

  // The directory: a chain of 128-byte entries.
  const std::string directory = read_big(u32(bytes, 0x30), UINT64_MAX, "directory");
  const std::size_t count = directory.size() / entry_size;
  if (count == 0) damaged("the directory is empty");
  entries_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view e(directory.data() + i * entry_size, entry_size);
    entry out;
    // The length field counts bytes, two per character; the limit of 64 keeps the reading inside
    // the name field whatever the field says.
    const std::size_t name_bytes = std::min<std::size_t>(u16(e, 0x40), 64);
    for (std::size_t k = 0; k + 1 < name_bytes; k += 2) {
      const auto c = static_cast<char16_t>(u16(e, k));
      if (c == 0) break;
      out.name += c;
    }
    out.type = static_cast<std::uint8_t>(e[0x42]);
    out.left = u32(e, 0x44);
    out.right = u32(e, 0x48);
    out.child = u32(e, 0x4C);
    out.start = u32(e, 0x74);
    // Version 3 files may leave garbage in the size's high half.
    out.size = major == 3 ? u32(e, 0x78) : u64(e, 0x78);
    entries_.push_back(std::move(out));
  }
  // root_stream and the mini stream below both rely on entry 0 being the root.
  if (entries_[0].type != type_root) damaged("the first directory entry is not the root");

  // The mini stream (held in the root entry's sectors) and its allocation table.
  const std::uint32_t mini_fat_start = u32(bytes, 0x3C);
  // Either marker means that there is no mini table; mini_fat_ then stays empty, and read_mini
  // refuses a stream that needs a mini sector.
  if (mini_fat_start != end_of_chain && mini_fat_start != free_sector) {
    const std::string table = read_big(mini_fat_start, UINT64_MAX, "mini allocation table");
    mini_fat_.reserve(table.size() / 4);
    for (std::size_t i = 0; i + 4 <= table.size(); i += 4) mini_fat_.push_back(u32(table, i));
  }
  if (entries_[0].size > 0) mini_stream_ = read_big(entries_[0].start, entries_[0].size, "mini stream");
}

std::vector<std::uint32_t> compound_file::chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                                std::uint64_t max_length, const char* what) const {
  std::vector<std::uint32_t> out;
  std::vector<bool> seen(table.size(), false);
  // Stops at the end marker or after `max_length` sectors, whichever comes first, so callers that
  // need an exact number compare the count afterwards. With a `max_length` of 0 the start is not
  // looked at, so an empty stream may carry an arbitrary one.
  for (std::uint32_t s = start; s != end_of_chain && out.size() < max_length; s = table[s]) {
    if (s >= table.size()) damaged(std::string("the ") + what + " chain points outside the file");
    if (seen[s]) damaged(std::string("the ") + what + " chain loops");
    seen[s] = true;
    out.push_back(s);
  }
  return out;
}

// Reads `size` bytes of a chain of big sectors (UINT64_MAX: the whole chain).
std::string compound_file::read_big(std::uint32_t start, std::uint64_t size, const char* what) const {
  // Rounded up to whole sectors: 1000 bytes in 512-byte sectors need 2.
  const std::uint64_t needed = size == UINT64_MAX ? UINT64_MAX : (size + sector_size_ - 1) / sector_size_;
  if (needed != UINT64_MAX && needed > sector_count_) damaged(std::string("the ") + what + " is longer than the file");
  const std::vector<std::uint32_t> sectors = chain(fat_, start, needed, what);
  if (needed != UINT64_MAX && sectors.size() < needed) damaged(std::string("the ") + what + " chain ends early");
  const std::uint64_t total = size == UINT64_MAX ? sectors.size() * static_cast<std::uint64_t>(sector_size_) : size;
  std::string out;
  out.reserve(total);
  for (std::uint32_t s : sectors) {
    // chain() checks against the table's length, but the table is made of whole sectors and can
    // have more entries than the file has sectors, so the index is checked against the file as
    // well.
    if (s >= sector_count_) damaged(std::string("the ") + what + " chain points outside the file");
    const std::size_t at = (static_cast<std::size_t>(s) + 1) * sector_size_;
    // The last sector gives just the remainder: for 1000 bytes, 512 and then 488.
    const std::size_t take = std::min<std::uint64_t>(sector_size_, total - out.size());
    if (at + take > bytes_.size()) damaged(std::string("the ") + what + " is cut short");
    out.append(bytes_.data() + at, take);
  }
  return out;
}

std::string compound_file::read_mini(std::uint32_t start, std::uint64_t size) const {
  const std::uint64_t needed = (size + mini_sector_size_ - 1) / mini_sector_size_;
  // A mini sector has one entry in mini_fat_, so a chain without loops cannot be longer than that
  // table.
  if (needed > mini_fat_.size()) damaged("a stream is longer than the mini stream");
  const std::vector<std::uint32_t> sectors = chain(mini_fat_, start, needed, "mini stream");
  if (sectors.size() < needed) damaged("a mini stream chain ends early");
  std::string out;
  out.reserve(size);
  for (std::uint32_t s : sectors) {
    // There is no "+ 1" as for big sectors: mini sector 0 is at the very start of mini_stream_,
    // with no header before it.
    const std::size_t at = static_cast<std::size_t>(s) * mini_sector_size_;
    const std::size_t take = std::min<std::uint64_t>(mini_sector_size_, size - out.size());
    if (at + take > mini_stream_.size()) damaged("a mini sector lies outside the mini stream");
    out.append(mini_stream_.data() + at, take);
  }
  return out;
}

std::optional<std::string> compound_file::root_stream(std::string_view name) const {
  // The root's children form a tree (red-black, by name); walk all of it, each
  // entry at most once, so that a damaged tree cannot loop.
  std::vector<bool> seen(entries_.size(), false);
  // Starts at the root's child and follows left and right links, but not the child of another
  // entry, so streams inside nested storages are not found.
  std::vector<std::uint32_t> pending{entries_[0].child};
  while (!pending.empty()) {
    const std::uint32_t i = pending.back();
    pending.pop_back();
    if (i == no_stream) continue;
    if (i >= entries_.size()) damaged("the directory points outside itself");
    if (seen[i]) damaged("the directory tree loops");
    seen[i] = true;
    const entry& e = entries_[i];
    // The links are queued before the entry is judged, because an entry that is no match, or no
    // stream, can still lead to the one sought.
    pending.push_back(e.left);
    pending.push_back(e.right);
    if (e.type != type_stream || e.name.size() != name.size()) continue;
    bool same = true;
    // Bytes of `name` are widened through unsigned char, so one above 0x7F does not turn into a
    // sign-extended character.
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = fold(e.name[k]) == fold(static_cast<char16_t>(static_cast<unsigned char>(name[k])));
    if (!same) continue;
    // The size alone decides where a stream lives: 4095 bytes are read through the mini table,
    // 4096 through the big one.
    if (e.size < mini_cutoff_) return read_mini(e.start, e.size);
    return read_big(e.start, e.size, "stream");
  }
  return std::nullopt;
}

}  // namespace ferrith::readers
