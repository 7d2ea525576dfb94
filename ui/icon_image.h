#pragma once
// Decoding the window icon: base64 text to bytes, and a Windows icon file's one
// 32-bit image to RGBA pixels. Pure functions of their input; any thread.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrith {

// The icon data is malformed.
class icon_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes standard-alphabet base64 with "=" padding and no line breaks.
// Throws icon_error on any other character or a bad length.
std::vector<std::uint8_t> decode_base64(std::string_view text);

// RGBA pixels, row-major, top row first.
struct rgba_image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4
};

// Decodes the first image of an icon file holding an uncompressed 32-bit
// bottom-up bitmap (colour half, then the 1-bit mask, which is applied to the
// alpha). Throws icon_error when the file is not of that form or is cut short.
rgba_image decode_ico(const std::vector<std::uint8_t>& file);

// Makes (or fills) the photo image `image_name` from the icon file's picture and
// sets it as the icon of the window `window` (`wm iconphoto`, not -default).
// Main thread. Throws icon_error or tk::error.
void set_icon_photo_from_ico(const std::vector<std::uint8_t>& file, const std::string& window,
                             const std::string& image_name);

}  // namespace ferrith
