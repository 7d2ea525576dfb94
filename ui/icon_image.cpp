/*
 * Turns an icon file's bytes into RGBA pixels and hands them to Tk as a window's icon. The two
 * little-endian readers check their bounds on every call, so a truncated header field ends in
 * icon_error. decode_ico checks the stated sizes against the file before its pixel loop, which
 * then indexes without checks. decode_base64 stands apart and shares only the error type with the
 * rest.
 */
#include "icon_image.h"

#include <array>

#include "tk_layer.h"

namespace ferrith {
namespace {

// Lowest byte first: the bytes 40, 0, 0, 0 read as 40, and 0, 1, 0, 0 as 256.
std::uint32_t read_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size()) throw icon_error("icon file cut short");
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t read_u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 2 > b.size()) throw icon_error("icon file cut short");
  return std::uint16_t(b[at] | b[at + 1] << 8);
}

}  // namespace

// Four characters carry 6 bits each and become three bytes: "TWFu" gives 19, 22, 5, 46, which pack
// into 0x4D616E, "Man". Empty text gives an empty vector.
std::vector<std::uint8_t> decode_base64(std::string_view text) {
  // Built once, on the first call. "=" stays at -1, so one that is not counted as a pad below is
  // rejected like any other foreign character.
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
  }();
  if (text.size() % 4 != 0) throw icon_error("base64 length is not a multiple of 4");
  // At most two pads count. "TQ==" has two: its group decodes to 4D 00 00 and the final resize
  // leaves the single byte 4D.
  std::size_t pads = 0;
  while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      std::size_t at = i + j;
      int v = 0;
      if (at >= text.size() - pads) {
        v = 0;  // a pad
      } else {
        v = table[static_cast<unsigned char>(text[at])];
        if (v < 0) throw icon_error("not a base64 character");
      }
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    out.push_back(static_cast<std::uint8_t>(group >> 8));
    out.push_back(static_cast<std::uint8_t>(group));
  }
  out.resize(out.size() - pads);
  return out;
}

rgba_image decode_ico(const std::vector<std::uint8_t>& file) {
  if (read_u16(file, 0) != 0 || read_u16(file, 2) != 1 || read_u16(file, 4) < 1) {
    throw icon_error("not an icon file");
  }
  // The first directory entry follows the 6-byte header; later entries are not looked at.
  const std::size_t entry = 6;
  // One byte cannot hold 256, so the format writes that size as 0.
  int width = file.at(entry) == 0 ? 256 : file[entry];
  int height = file.at(entry + 1) == 0 ? 256 : file[entry + 1];
  std::uint32_t size = read_u32(file, entry + 8);
  std::uint32_t offset = read_u32(file, entry + 12);
  // The sum is taken in std::size_t, so where that is 64 bits wide two large 32-bit fields cannot
  // wrap past the check.
  if (std::size_t(offset) + size > file.size()) throw icon_error("icon image outside the file");
  // 40 is the length of the plain bitmap header. An image stored as PNG starts with its signature
  // instead and is refused here.
  if (read_u32(file, offset) != 40) throw icon_error("icon image is not a plain bitmap");
  // The header's height counts the colour half and the mask half together: a 32x32 icon states 64.
  if (static_cast<int>(read_u32(file, offset + 4)) != width ||
      static_cast<int>(read_u32(file, offset + 8)) != 2 * height || read_u16(file, offset + 14) != 32 ||
      read_u32(file, offset + 16) != 0) {
    throw icon_error("icon image is not an uncompressed 32-bit bitmap of its stated size");
  }
  const std::size_t colour = offset + 40;
  const std::size_t colour_bytes = std::size_t(width) * height * 4;
  // Mask rows hold one bit per pixel, padded to 4 bytes: width 48 gives 79 / 32 * 4 = 8 bytes, not
  // 6.
  const std::size_t mask_row = (std::size_t(width) + 31) / 32 * 4;
  const std::size_t mask = colour + colour_bytes;
  // Together with the check of offset and size against the file, this keeps each index in the loop
  // below in range.
  if (mask + mask_row * height > std::size_t(offset) + size) throw icon_error("icon image cut short");

  rgba_image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(colour_bytes);
  for (int y = 0; y < height; ++y) {
    const std::size_t src_row = colour + std::size_t(height - 1 - y) * width * 4;  // bottom-up
    const std::size_t mask_at = mask + std::size_t(height - 1 - y) * mask_row;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &file[src_row + std::size_t(x) * 4];  // B G R A
      std::uint8_t* q = &image.pixels[(std::size_t(y) * width + x) * 4];
      // The highest bit is the leftmost pixel: x = 10 reads byte 1, shifted right by 5. A set bit
      // forces alpha to 0.
      bool masked_out = (file[mask_at + std::size_t(x) / 8] >> (7 - x % 8)) & 1;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = masked_out ? 0 : p[3];
    }
  }
  return image;
}

void set_icon_photo_from_ico(const std::vector<std::uint8_t>& file, const std::string& window,
                             const std::string& image_name) {
  // Decoding comes first, so a malformed file throws before Tk has been given anything.
  rgba_image image = decode_ico(file);
  tk::call({"image", "create", "photo", image_name, "-width", image.width, "-height", image.height});
  tk::photo_put_rgba(image_name, image.width, image.height, image.pixels.data());
  // Must follow the pixel transfer: Tk takes a snapshot of the photo here, and later changes to it
  // do not reach the icon.
  tk::call({"wm", "iconphoto", window, image_name});
}

}  // namespace ferrith
