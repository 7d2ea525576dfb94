/*
 * Turns member names and contents into packages on disk: a member becomes a zip_entry holding its
 * packed bytes, CRC and inflated size, and write_zip wraps those entries in the headers it builds.
 * The writer copies CRC, size and method from the entry without checking them, so an entry altered
 * between making and writing gives an archive that disagrees with itself. Folder packages skip the
 * ZIP step and share only write_file with it. Failures of zlib, mkdtemp and file output come out
 * as std::runtime_error.
 */
#include "ooxml_fixture.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace ferrith::testing {
namespace {

// Low byte first, as ZIP fields are, whatever the host's byte order; bits above 16 are dropped.
// Through put32, 0x04034b50 becomes the bytes 50 4B 03 04.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::uint32_t crc_of(const std::string& s) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Raw deflate of `input` with `flush`, appended to `out`.
void deflate_into(z_stream& z, const std::string& input, int flush, std::string& out) {
  // zlib's next_in is not const by default, hence the cast; deflate only reads from it. The stream
  // keeps its state between calls, so several inputs can form one member.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  char buffer[65536];
  // A completely filled buffer may mean that more output is pending, so the loop runs until a call
  // leaves room. Z_BUF_ERROR is let through: it only says that the extra call had nothing left to
  // do.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (z.avail_out == 0 || z.avail_in != 0);
}

struct deflater {
  z_stream z{};
  deflater() {
    // Negative window bits select raw deflate, with no zlib header or trailer, which is what ZIP
    // method 8 holds.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2 failed");
  }
  ~deflater() { deflateEnd(&z); }
};

}  // namespace

temp_folder::temp_folder() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable string, and path_ is
  // taken from it afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrith-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_folder::~temp_folder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

zip_entry deflated(const member& m) {
  deflater d;
  // CRC and size describe the content before compression. Empty content still gives a short
  // deflate stream, so data is not empty then.
  zip_entry e{m.name, {}, 8, crc_of(m.content), static_cast<std::uint32_t>(m.content.size())};
  deflate_into(d.z, m.content, Z_FINISH, e.data);
  return e;
}

zip_entry stored(const member& m) {
  return zip_entry{m.name, m.content, 0, crc_of(m.content), static_cast<std::uint32_t>(m.content.size())};
}

zip_entry with_bad_crc(const member& m) {
  zip_entry e = deflated(m);
  // XOR with a non-zero constant changes every CRC, so no content can match by chance.
  e.crc ^= 0x5A5A5A5Au;
  return e;
}

zip_entry bomb(const std::string& name, const std::string& prefix, char fill, std::uint32_t count,
               const std::string& suffix) {
  // The inflated size must fit 32 bits: 4000 MiB leaves 96 MiB below 4 GiB for prefix and suffix
  // together.
  if (count < 2 || count > 4000) throw std::invalid_argument("bomb: count out of range");
  const std::string mib(1u << 20, fill);
  deflater d;
  zip_entry e{name, {}, 8, 0, 0};
  deflate_into(d.z, prefix, Z_FULL_FLUSH, e.data);
  // After a full flush the compressor starts afresh, so every further MiB of
  // the same bytes deflates to the same block: make it once, repeat it.
  deflate_into(d.z, mib, Z_FULL_FLUSH, e.data);
  std::string block;
  deflate_into(d.z, mib, Z_FULL_FLUSH, block);
  // Starts at 1 because the first MiB is already in e.data: a count of 3 means that one and two
  // copies of the block.
  for (std::uint32_t i = 1; i < count; ++i) e.data += block;
  // Z_FINISH writes the closing block even when the suffix is empty; the flushed blocks before it
  // are not marked as last.
  deflate_into(d.z, suffix, Z_FINISH, e.data);

  const std::uint32_t mib_crc = crc_of(mib);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(prefix.data()), static_cast<uInt>(prefix.size()));
  // crc32_combine joins two CRCs using the length of the second part, so one MiB is hashed once
  // and the inflated content never has to exist in memory.
  for (std::uint32_t i = 0; i < count; ++i) crc = crc32_combine(crc, mib_crc, static_cast<z_off_t>(mib.size()));
  crc = crc32_combine(crc, crc_of(suffix), static_cast<z_off_t>(suffix.size()));
  e.crc = static_cast<std::uint32_t>(crc);
  e.size = static_cast<std::uint32_t>(prefix.size() + static_cast<std::uint64_t>(count) * mib.size() + suffix.size());
  return e;
}

void write_zip(const std::string& path, const std::vector<zip_entry>& entries) {
  std::string out;
  std::string directory;
  for (const zip_entry& e : entries) {
    // Taken before the local header is appended, since the directory must point at that header.
    // Offsets and sizes are 32-bit and the entry count 16-bit, with no ZIP64 records, so archives
    // must stay within those limits.
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put16(out, 0);       // time
    put16(out, 0x21);    // date: 1980-01-01
    put32(out, e.crc);
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put32(out, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.data;

    // The central directory record repeats the local header's values from the same entry, so a
    // wrong CRC is wrong in both places.
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, e.method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, e.crc);
    put32(directory, static_cast<std::uint32_t>(e.data.size()));
    put32(directory, e.size);
    put16(directory, static_cast<std::uint32_t>(e.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += e.name;
  }
  // Read before the directory is appended, so that it marks where the directory starts.
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  write_file(path, out);
}

void write_zip(const std::string& path, const std::vector<member>& members) {
  std::vector<zip_entry> entries;
  for (const member& m : members) entries.push_back(deflated(m));
  write_zip(path, entries);
}

void write_folder(const std::string& folder, const std::vector<member>& members) {
  std::filesystem::create_directories(folder);
  for (const member& m : members) {
    const std::filesystem::path file = std::filesystem::path(folder) / m.name;
    // An ofstream creates no folders, so "word/document.xml" needs "word" made first.
    std::filesystem::create_directories(file.parent_path());
    write_file(file.string(), m.content);
  }
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open is caught here too, as it leaves the stream in a failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string content_types(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  // Values go in unescaped, so they must already be fit for an XML attribute. Part names start
  // with a slash, as in "/word/document.xml", unlike the member names.
  for (const auto& [name, type] : overrides)
    out += "<Override PartName=\"" + name + "\" ContentType=\"" + type + "\"/>";
  return out + "</Types>";
}

std::string relationships(const std::vector<std::vector<std::string>>& rels) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : rels) {
    // at() throws std::out_of_range when a row has fewer than three values; a fourth, if given,
    // becomes the TargetMode.
    out += "<Relationship Id=\"" + r.at(0) + "\" Type=\"" + r.at(1) + "\" Target=\"" + r.at(2) + "\"";
    if (r.size() > 3) out += " TargetMode=\"" + r[3] + "\"";
    out += "/>";
  }
  return out + "</Relationships>";
}

}  // namespace ferrith::testing
