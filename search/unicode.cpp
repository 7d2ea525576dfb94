/*
 * Maps, checks and walks UTF-8 text, handing only runs that hold non-ASCII bytes to ICU. to_lower
 * cuts its text at ASCII white space and appends the mapped runs to one output string, into which
 * ICU writes directly. Trimming, counting and stepping find code point boundaries from the top two
 * bits of a byte: 10 marks a continuation byte. They expect valid UTF-8, which is_valid_utf8 can
 * establish beforehand. The one piece of shared state is the ICU case map, opened on first use.
 */
#include "unicode.h"

#include <unicode/ucasemap.h>

#include <new>
#include <stdexcept>

namespace ferrith {
namespace {

const UCaseMap* root_case_map() {
  // Made once; the UTF-8 mapping functions take a const map and are thread-safe.
  static const UCaseMap* const map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("root", 0, &status);
    // A throw here leaves the static unset, so the next call tries to open the map again.
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
    return m;
  }();
  return map;
}

// Narrower than is_white_space: U+001C to U+001F are not in it, so they stay inside a run that
// to_lower maps whole.
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

void lower_with_icu(std::string_view run, std::string& out) {
  const std::size_t at = out.size();
  // Mapping can lengthen text, so the first guess allows half as much again plus 16 bytes: a run
  // of 10 bytes gets 31.
  std::size_t room = run.size() + run.size() / 2 + 16;
  for (;;) {
    out.resize(at + room);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(root_case_map(), out.data() + at, static_cast<int32_t>(room),
                                           run.data(), static_cast<int32_t>(run.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still returns the full length it needs, so the next pass has enough room.
      room = static_cast<std::size_t>(n);
      continue;
    }
    if (U_FAILURE(status)) {
      if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
      throw std::runtime_error(u_errorName(status));
    }
    out.resize(at + static_cast<std::size_t>(n));
    return;
  }
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // ASCII runs are mapped here; a run holding any other byte goes to ICU whole.
  // Runs end only at ASCII white space because the final-sigma rule looks
  // across letters, "." and "'" on both sides of a sigma.
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    std::size_t j = i;
    bool ascii = true;
    while (j < n && !is_ascii_space(static_cast<unsigned char>(utf8[j]))) {
      if (static_cast<unsigned char>(utf8[j]) >= 0x80) ascii = false;
      ++j;
    }
    if (ascii) {
      for (std::size_t k = i; k < j; ++k) {
        const char c = utf8[k];
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      }
    } else {
      lower_with_icu(utf8.substr(i, j - i), out);
    }
    while (j < n && is_ascii_space(static_cast<unsigned char>(utf8[j]))) out.push_back(utf8[j++]);
    i = j;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case by far.
    while (i + 8 <= n) {
      uint64_t w;
      __builtin_memcpy(&w, s + i, 8);
      // A set top bit means a non-ASCII byte somewhere in the eight; the code below then steps
      // singly up to it and checks its sequence.
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(s, i, n);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    ++pos;
    return c;
  }
  std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
  char32_t cp = c & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len && pos + k < text.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  pos = pos + len < text.size() ? pos + len : text.size();
  return cp;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    std::size_t p = begin;
    if (!is_white_space(next_code_point(text, p))) break;
    begin = p;
  }
  while (end > begin) {
    // Walks back over continuation bytes to the lead byte, because next_code_point can only decode
    // forwards.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t p = start;
    if (!is_white_space(next_code_point(text, p))) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// `from` must be a code point boundary. In "a" followed by a two-byte letter, going back one from
// offset 3 passes the continuation byte at 2 and returns 1.
std::size_t advance_code_points(std::string_view text, std::size_t from, std::ptrdiff_t n) {
  std::size_t pos = from;
  if (n >= 0) {
    while (n > 0 && pos < text.size()) {
      ++pos;
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
      --n;
    }
  } else {
    while (n < 0 && pos > 0) {
      --pos;
      while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
      ++n;
    }
  }
  return pos;
}

}  // namespace ferrith
