#pragma once
// Text helpers shared by every reader and by the window. All texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrith {

// Lower-cases by the full Unicode case mapping of the root locale (never the
// user's: "I" is always "i", U+0130 becomes "i" U+0307, a final sigma becomes
// U+03C2). Bytes that are not valid UTF-8 are kept unchanged, so any file name
// can be lower-cased. Thread-safe; never throws but std::bad_alloc.
std::string to_lower(std::string_view utf8);

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing
// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The length (2 to 4) of the well-formed multi-byte UTF-8 sequence that starts
// at s[i] (a byte >= 0x80) within s[0, n), or 0 when none starts there. The one
// rule every UTF-8 check of the program uses.
inline std::size_t utf8_sequence_length(const unsigned char* s, std::size_t i, std::size_t n) {
  const unsigned char c = s[i];
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > n || s[i + 1] < lo || s[i + 1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if ((s[i + k] & 0xC0) != 0x80) return 0;
  return len;
}

// The white-space set of the program: U+0009-U+000D, U+001C-U+001F, U+0020,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// `text` without white space (the set above) at both ends; inner white space stays.
std::string trim_white_space(std::string_view text);

// The number of code points in valid UTF-8 `text`.
std::size_t code_point_count(std::string_view text);

// The byte offset of the code point `n` code points before (negative `n`) or
// after byte offset `from` in valid UTF-8 `text`, clipped to the text's ends.
std::size_t advance_code_points(std::string_view text, std::size_t from, std::ptrdiff_t n);

// Decodes the code point at `pos` of valid UTF-8 and moves `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `c` to `out`. Inline, so that code which must not
// link ICU (the Windows automation backend) can use it.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace ferrith
