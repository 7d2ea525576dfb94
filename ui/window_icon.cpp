/*
 * Sets the main window's icon by passing the decoded bytes through a short-lived file, or straight
 * from memory when that file name is taken.
 */
#include "window_icon.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "icon_image.h"
#include "platform/platform.h"

namespace ferrith {

void give_main_window_icon(std::string_view base64_icon) {
  const std::string tmp_file = "tmp.ico";
  const std::vector<std::uint8_t> data = decode_base64(base64_icon);
  int tmp = -1;
  switch (platform::create_exclusive_file(tmp_file, tmp)) {
    case platform::create_outcome::exists:
      // Not ours: neither followed, overwritten nor deleted.
      set_icon_photo_from_ico(data, ".", "ferrith::window_icon");
      return;
    case platform::create_outcome::failed:
      throw std::runtime_error("cannot create " + tmp_file);
    case platform::create_outcome::created:
      break;
  }
  std::vector<std::uint8_t> written;
  bool ok = platform::write_and_read_back(tmp, data, written);
  try {
    // Loading goes ahead only if the bytes read back equal the decoded ones.
    if (!ok || written != data) throw std::runtime_error("cannot write " + tmp_file);
    platform::set_icon_from_file(tmp_file, written);
  } catch (...) {
    // This delete's result is ignored so the caller still gets the exception that stopped the
    // load.
    platform::delete_file(tmp_file);
    throw;
  }
  if (!platform::delete_file(tmp_file)) throw std::runtime_error("cannot delete " + tmp_file);
}

}  // namespace ferrith
