#pragma once
// A reader of OLE compound files (the container of legacy Office documents),
// working on the whole file held in memory.
//
// Failure contract: every function that reads the container throws
// std::runtime_error with a message fit to quote in an error text when the
// bytes are not a sound compound file. Every sector index is checked against
// the file and every chain (FAT, DIFAT, mini FAT, directory tree) for cycles
// and length, so no input makes it read outside `bytes` or loop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrith::readers {

// True when `bytes` begins with the compound-file signature.
bool has_compound_file_signature(std::string_view bytes);

class compound_file {
 public:
  // Reads the header, the sector allocation table, the directory and the mini
  // stream's table. `bytes` must outlive the object. Throws as above.
  explicit compound_file(std::string_view bytes);

  // The content of the stream named `name` (ASCII letters compared without
  // case) among the root storage's direct children, or nothing when there is
  // none. Throws as above when its sectors are damaged.
  std::optional<std::string> root_stream(std::string_view name) const;

 private:
  struct entry {
    std::u16string name;
    std::uint8_t type;
    std::uint32_t left, right, child;
    std::uint32_t start;
    std::uint64_t size;
  };

  std::vector<std::uint32_t> chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                   std::uint64_t max_length, const char* what) const;
  std::string read_big(std::uint32_t start, std::uint64_t size, const char* what) const;
  std::string read_mini(std::uint32_t start, std::uint64_t size) const;

  std::string_view bytes_;
  std::uint32_t sector_size_ = 512;
  std::uint32_t mini_sector_size_ = 64;
  std::uint32_t mini_cutoff_ = 4096;
  std::uint64_t sector_count_ = 0;  // sectors that start inside the file
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::vector<entry> entries_;
  std::string mini_stream_;
};

}  // namespace ferrith::readers
