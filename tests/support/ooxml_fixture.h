#pragma once
// Test fixtures for Office Open XML packages: a fresh temporary folder per test,
// ZIP archives written byte by byte (so damaged and hostile ones can be made
// too) and folder packages, all from member names and contents.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ferrith::testing {

// A fresh folder below the system's temporary folder, removed with everything
// in it when the object goes.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct member {
  std::string name;     // as stored, e.g. "word/document.xml"
  std::string content;  // the member's bytes
};

// One ZIP entry, ready to write.
struct zip_entry {
  std::string name;
  std::string data;           // stored or raw-deflated bytes
  std::uint16_t method = 8;   // 0 stored, 8 deflated
  std::uint32_t crc = 0;
  std::uint32_t size = 0;     // inflated size
};

zip_entry deflated(const member& m);
zip_entry stored(const member& m);
// A member whose stored CRC does not match its content.
zip_entry with_bad_crc(const member& m);
// A deflated member that inflates to `prefix`, then `count` MiB of `fill`, then
// `suffix`, made in little time and space (about 1 KiB per 1 MiB inflated);
// `count` up to 4000.
zip_entry bomb(const std::string& name, const std::string& prefix, char fill, std::uint32_t count,
               const std::string& suffix);

// Writes a ZIP archive of the entries, in order.
void write_zip(const std::string& path, const std::vector<zip_entry>& entries);
// Writes a ZIP archive of the members, each deflated.
void write_zip(const std::string& path, const std::vector<member>& members);
// Writes each member as the file of that name below `folder` (made as needed).
void write_folder(const std::string& folder, const std::vector<member>& members);
// Writes `content` to `path`.
void write_file(const std::string& path, const std::string& content);

// [Content_Types].xml with the xml and rels defaults and one override per
// (part name, content type) pair.
std::string content_types(const std::vector<std::pair<std::string, std::string>>& overrides);
// A relationships part from (id, type, target) triples.
std::string relationships(const std::vector<std::vector<std::string>>& rels);

}  // namespace ferrith::testing
