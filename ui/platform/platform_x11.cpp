// Linux and other X11 systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "icon_image.h"
#include "platform.h"
#include "tk_layer.h"

namespace ferrith::platform {

void declare_dpi_aware() noexcept {}

void fit_default_fonts() {
  // Tk's X11 defaults (DejaVu Sans 10 pt, about 13 pixels) make the fixed
  // layout overflow and cut off the Browse button; 12 pixels fit. Entries size
  // themselves by TkTextFont.
  tk::call({"font", "configure", "TkDefaultFont", "-size", -12});
  tk::call({"font", "configure", "TkTextFont", "-size", -12});
}

void fix_text_bindings() {
  // Tk maps Control-Shift-a to <<SelectLineStart>> here, which the entries
  // would take before their own <Control-A> binding.
  tk::call({"event", "delete", "<<SelectLineStart>>", "<Control-Key-A>"});
  // Tk's text widget on X11 pastes beside the selection; elsewhere it replaces
  // it, and only when the clipboard has text: with nothing to paste the
  // selected text stays.
  tk::create_command("ferrith::text_paste", [](const std::vector<std::string>& args) {
    const std::string& w = args.at(1);
    try {
      tk::call({"::tk::GetSelection", w, "CLIPBOARD"});
    } catch (const tk::error&) {
      return tk::command_result{"", true};
    }
    if (!tk::call({w, "tag", "ranges", "sel"}).empty()) tk::call({w, "delete", "sel.first", "sel.last"});
    tk::call({"tk_textPaste", w});
    return tk::command_result{"", true};
  });
  tk::call({"bind", "Text", "<<Paste>>", tk::list({"ferrith::text_paste", "%W"})});
}

void set_icon_from_file(const std::string& /*ico_path*/, const std::vector<std::uint8_t>& ico_bytes) {
  // `wm iconbitmap` reads no .ico on X11: decode the file's own bytes instead.
  set_icon_photo_from_ico(ico_bytes, ".", "ferrith::window_icon");
}

create_outcome create_exclusive_file(const std::string& path, int& handle) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    handle = fd;
    return create_outcome::created;
  }
  // EEXIST covers a link too, dangling or not: O_EXCL never follows one.
  return errno == EEXIST ? create_outcome::exists : create_outcome::failed;
}

bool write_and_read_back(int handle, const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& read_back) {
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (ok && ::lseek(handle, 0, SEEK_SET) != 0) ok = false;
  read_back.clear();
  std::uint8_t buffer[65536];
  while (ok) {
    ssize_t n = ::read(handle, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    read_back.insert(read_back.end(), buffer, buffer + n);
  }
  if (::close(handle) != 0) ok = false;
  return ok;
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace ferrith::platform
