// O_NONBLOCK keeps open() from waiting for a FIFO's writer or a device, and the
// descriptor's type decides whether anything is read from it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "regular_file.h"

namespace ferrith {
namespace {

[[noreturn]] void fail(int code) { throw std::system_error(code, std::generic_category()); }

void require_regular(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) fail(EISDIR);
  if (!S_ISREG(st.st_mode)) throw std::runtime_error("not a regular file");
}

}  // namespace

void refuse_special_file(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    throw std::runtime_error("not a regular file");
}

regular_file::regular_file(const std::string& path) {
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) fail(errno);
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    const int code = errno;
    close(fd_);
    fail(code);
  }
  try {
    require_regular(st);
  } catch (...) {
    close(fd_);
    throw;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  // Read-ahead matters only where there is much to read.
  if (size_ > (1 << 20)) posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

regular_file::~regular_file() { close(fd_); }

std::size_t regular_file::read_at(char* buffer, std::size_t n, std::uint64_t offset) const {
  for (;;) {
    const ssize_t got = pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(errno);
  }
}

}  // namespace ferrith
