/*
 * Converts between UTF-16 and UTF-8 and filters malformed UTF-8. Both functions that read UTF-8
 * step through it with sequence_length, so they agree on what is well-formed; one drops a bad byte
 * and the other replaces it.
 */
#include "utf16.h"

#include "../../unicode.h"

// Uses no ICU, so that the Windows backend links with nothing but the system's
// own libraries.
namespace ferrith::automation {

std::string utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = U+1F600.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
        ++i;
      }
      continue;  // a high surrogate without its low half
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) continue;  // a low surrogate without its high half
    append_utf8(out, unit);
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at `pos`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  const auto trail = [&](std::size_t k) { return pos + k < s.size() && (byte(k) & 0xC0) == 0x80; };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  // Leads C0 and C1 could only begin overlong forms of ASCII, so they fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) return trail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!trail(1) || !trail(2)) return 0;
    if (c == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && byte(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!trail(1) || !trail(2) || !trail(3)) return 0;
    if (c == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string well_formed_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t len = sequence_length(utf8, pos);
    if (len == 0) {
      // Skips one byte only, so that valid text right after a broken sequence is kept: E2 82 41
      // loses E2, then 82, and keeps 41.
      ++pos;
      continue;
    }
    out.append(utf8.substr(pos, len));
    pos += len;
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t len = sequence_length(utf8, pos);
    if (len == 0) {
      out.push_back(u'\uFFFD');
      ++pos;
      continue;
    }
    // The shift leaves the lead byte's payload bits: for E2 82 AC the mask is 0x3F >> 2 = 0x0F,
    // giving 2, and the trail bytes extend it to 0x82 and then 0x20AC.
    char32_t cp = len == 1 ? static_cast<unsigned char>(utf8[pos])
                           : static_cast<unsigned char>(utf8[pos]) & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[pos + k]) & 0x3F);
    if (cp >= 0x10000) {
      // The reverse of the pairing above: U+1F600 less 0x10000 is 0xF600, which splits into 0x3D
      // and 0x200, hence D83D DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    pos += len;
  }
  return out;
}

}  // namespace ferrith::automation
