#pragma once
// A regular file opened for reading only, without ever blocking on the open:
// a FIFO, a device or a socket is refused before anything is read from it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferrith {

// Throws std::runtime_error "not a regular file" when `path` names a FIFO, a
// device or a socket (links followed), without opening it, so that a reader
// that opens files itself never blocks on one. A missing path, a folder or a
// regular file pass, for the caller's own open to report on.
void refuse_special_file(const std::string& path);

class regular_file {
 public:
  // Throws std::system_error with the system's message when `path` cannot be
  // opened (it names a folder: EISDIR), and std::runtime_error
  // "not a regular file" when it names anything else but a regular file.
  explicit regular_file(const std::string& path);
  regular_file(const regular_file&) = delete;
  regular_file& operator=(const regular_file&) = delete;
  ~regular_file();

  // Reads up to `n` bytes at `offset` into `buffer`; returns how many, 0 at
  // the end of the file. Throws std::system_error when the reading fails.
  std::size_t read_at(char* buffer, std::size_t n, std::uint64_t offset) const;

  // The size the file had when it was opened.
  std::uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace ferrith
