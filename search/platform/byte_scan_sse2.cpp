// The byte loops on x86-64, with SSE2, which every x86-64 processor has:
// sixteen bytes per compare and one movemask to test them.

#include <emmintrin.h>

#include <algorithm>

#include "byte_scan.h"

namespace ferrith {
namespace {

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bit k is the top bit of byte k, so one mask serves both for finding bytes from 0x80 up and for
// reading compare results, whose bytes are 0xFF or 0.
inline unsigned high_mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

}  // namespace

// Returns the index of the first byte from 0x80 up at or after `from`, or `n` when there is none.
std::size_t skip_ascii(const char* s, std::size_t from, std::size_t n) {
  std::size_t i = from;
  for (; i + 64 <= n; i += 64) {
    const __m128i a = load16(s + i), b = load16(s + i + 16), c = load16(s + i + 32), d = load16(s + i + 48);
    if (high_mask(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
    // The combined test above proves that some bit is set, which `__builtin_ctzll` needs, as its
    // result for 0 is undefined. A first hit at byte 3 of `c` is bit 35, giving i + 35.
    const unsigned long long m = static_cast<unsigned long long>(high_mask(a)) | (static_cast<unsigned long long>(high_mask(b)) << 16) |
                                 (static_cast<unsigned long long>(high_mask(c)) << 32) |
                                 (static_cast<unsigned long long>(high_mask(d)) << 48);
    return i + static_cast<std::size_t>(__builtin_ctzll(m));
  }
  for (; i + 16 <= n; i += 16)
    if (const unsigned m = high_mask(load16(s + i))) return i + static_cast<std::size_t>(__builtin_ctz(m));
  for (; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return i;
  return n;
}

bool is_valid_utf8_wide(const char* text, std::size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < n) {
    i = skip_ascii(text, i, n);
    if (i == n) return true;
    // Sequences one by one while they follow each other closely.
    const std::size_t stop = std::min(n, i + 16);
    // `stop` limits only where a sequence may start; the last one may end beyond it, but not
    // beyond `n`.
    while (i < stop) {
      const unsigned char c = s[i];
      if (c < 0x80) {
        ++i;
        continue;
      }
      std::size_t len;
      // `lo` and `hi` bound the second byte. Narrowing them after E0 and F0 rejects overlong
      // forms, after ED surrogates, and after F4 values above U+10FFFF.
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
        return false;
      }
      // The length test comes first, so that no byte at or past `n` is read.
      if (i + len > n || s[i + 1] < lo || s[i + 1] > hi) return false;
      for (std::size_t k = 2; k < len; ++k)
        if ((s[i + k] & 0xC0) != 0x80) return false;
      i += len;
    }
  }
  return true;
}

// Finds the lowest i where s[i] | fold1 equals byte1 and s[i + distance] | fold2 equals byte2,
// else returns `n`. With fold 0x20 and byte 'k', both 'K' and 'k' match; a byte lacking its own
// fold bits can match nothing.
std::size_t find_byte_pair(const char* s, std::size_t from, std::size_t n, std::uint8_t byte1, std::uint8_t fold1,
                           std::uint8_t byte2, std::uint8_t fold2, std::size_t distance) {
  std::size_t i = from;
  if (n >= distance + 16) {
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(fold1)), t1 = _mm_set1_epi8(static_cast<char>(byte1));
    const __m128i f2 = _mm_set1_epi8(static_cast<char>(fold2)), t2 = _mm_set1_epi8(static_cast<char>(byte2));
    // The bound covers the farther load. With n = 40 and distance = 4, blocks start at 0 and 16,
    // and the byte loop tests 32 to 35.
    for (; i + distance + 16 <= n; i += 16) {
      const __m128i a = _mm_cmpeq_epi8(_mm_or_si128(load16(s + i), f1), t1);
      const __m128i b = _mm_cmpeq_epi8(_mm_or_si128(load16(s + i + distance), f2), t2);
      if (const unsigned m = high_mask(_mm_and_si128(a, b))) return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
  }
  for (; i + distance < n; ++i)
    if ((static_cast<std::uint8_t>(s[i]) | fold1) == byte1 && (static_cast<std::uint8_t>(s[i + distance]) | fold2) == byte2)
      return i;
  return n;
}

}  // namespace ferrith
