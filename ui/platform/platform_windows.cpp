// Windows.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform.h"
#include "tk_layer.h"

namespace ferrith::platform {

void declare_dpi_aware() noexcept {
  // A failure is ignored: the window is then scaled by the system.
  (void)SetProcessDPIAware();
}

void fit_default_fonts() {
  // Tk's Windows fonts already fit the fixed layout.
}

void fix_text_bindings() {
  // Tk's text widget replaces the selection on paste here. Keep Control-A for
  // the entries' own binding wherever Tk maps it to a virtual event.
  tk::call({"event", "delete", "<<SelectLineStart>>", "<Control-Key-A>"});
}

void set_icon_from_file(const std::string& ico_path, const std::vector<std::uint8_t>& /*ico_bytes*/) {
  tk::call({"wm", "iconbitmap", ".", ico_path});
}

create_outcome create_exclusive_file(const std::string& path, int& handle) {
  // _O_EXCL asks for a new file (CREATE_NEW): an existing entry of any kind,
  // links included, is never opened.
  int fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd >= 0) {
    handle = fd;
    return create_outcome::created;
  }
  return errno == EEXIST ? create_outcome::exists : create_outcome::failed;
}

bool write_and_read_back(int handle, const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& read_back) {
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    int n = _write(handle, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (ok && _lseek(handle, 0, SEEK_SET) != 0) ok = false;
  read_back.clear();
  std::uint8_t buffer[65536];
  while (ok) {
    int n = _read(handle, buffer, sizeof buffer);
    if (n < 0) ok = false;
    if (n <= 0) break;
    read_back.insert(read_back.end(), buffer, buffer + n);
  }
  if (_close(handle) != 0) ok = false;
  return ok;
}

bool delete_file(const std::string& path) { return _unlink(path.c_str()) == 0; }

}  // namespace ferrith::platform
