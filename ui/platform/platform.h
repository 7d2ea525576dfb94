#pragma once
// What differs between the systems Ferrith runs on. The build picks one file:
// platform_x11.cpp (Linux and other X11 systems) or platform_windows.cpp.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace ferrith::platform {

// Declares the process aware of the screen's resolution (Windows:
// SetProcessDPIAware). A failure is ignored; nothing to do elsewhere. Never throws.
void declare_dpi_aware() noexcept;

// Sizes Tk's named fonts so that every widget of the fixed 800x720 main window
// fits. Call once the interpreter runs. Throws tk::error.
void fit_default_fonts();

// Key and paste behaviour that Tk's own bindings lack here: Control-A reaching
// the entries, and a paste into a text area replacing its selection. Throws tk::error.
void fix_text_bindings();

// Sets the main window's icon from the icon file `ico_path`, whose bytes, read
// back from the file just written, are `ico_bytes`. Windows: `wm iconbitmap`;
// X11, where Tk reads no .ico: the decoded pixels as the icon photo of ".".
// Throws tk::error or std::runtime_error.
void set_icon_from_file(const std::string& ico_path, const std::vector<std::uint8_t>& ico_bytes);

// The outcome of create_exclusive_file.
enum class create_outcome { created, exists, failed };

// Creates the file `path` for writing and reading, only if no entry of that name
// exists, and never through a link (POSIX: O_CREAT | O_EXCL | O_NOFOLLOW). On
// `created`, `handle` is an open descriptor to pass to the functions below.
create_outcome create_exclusive_file(const std::string& path, int& handle);

// Writes all of `bytes` at the start of the file, then reads the whole file back
// into `read_back` and closes it. Returns false on any failure (the file is closed).
bool write_and_read_back(int handle, const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& read_back);

// Deletes the file `path`. Returns false when it cannot.
bool delete_file(const std::string& path);

}  // namespace ferrith::platform
