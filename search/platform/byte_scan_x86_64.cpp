// The byte loops on x86-64: SSE2, which every x86-64 processor has, or AVX2
// where the processor has it (asked once, at the first call).

#include <immintrin.h>

#include <algorithm>

#include "byte_scan.h"
#include "unicode.h"

namespace ferrith {
namespace {

// The static is initialised once even when several threads arrive together; later calls just read
// it.
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline unsigned mask16(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// Serves as the whole search without AVX2 and as the tail of the AVX2 one, hence the start index
// `i` as a parameter. Returns the first index holding a byte from 0x80 up, or `n`.
[[gnu::always_inline]] inline std::size_t skip_ascii_sse2(const char* s, std::size_t i, std::size_t n) {
  for (; i + 64 <= n; i += 64) {
    const __m128i a = load16(s + i), b = load16(s + i + 16), c = load16(s + i + 32), d = load16(s + i + 48);
    if (mask16(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
    // Each 16-bit mask is shifted to its block's place, so the lowest set bit is the offset from
    // `i`: byte 2 of `b` is bit 18.
    const unsigned long long m = static_cast<unsigned long long>(mask16(a)) |
                                 (static_cast<unsigned long long>(mask16(b)) << 16) |
                                 (static_cast<unsigned long long>(mask16(c)) << 32) |
                                 (static_cast<unsigned long long>(mask16(d)) << 48);
    return i + static_cast<std::size_t>(__builtin_ctzll(m));
  }
  // Fewer than 64 bytes remain here, so this runs at most three times before the byte loop.
  for (; i + 16 <= n; i += 16)
    if (const unsigned m = mask16(load16(s + i))) return i + static_cast<std::size_t>(__builtin_ctz(m));
  for (; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return i;
  return n;
}

// The target attribute lets this one function use AVX2 while the rest of the file is built for the
// baseline. Call it only after `has_avx2()` returned true; on another processor its instructions
// would fault.
[[gnu::target("avx2")]] std::size_t skip_ascii_avx2(const char* s, std::size_t i, std::size_t n) {
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) continue;
    // The mask comes back as a signed int. Going through unsigned keeps bit 31 of `a` from
    // spreading over the half that belongs to `b`.
    const unsigned long long m = static_cast<unsigned>(_mm256_movemask_epi8(a)) |
                                 (static_cast<unsigned long long>(static_cast<unsigned>(_mm256_movemask_epi8(b))) << 32);
    return i + static_cast<std::size_t>(__builtin_ctzll(m));
  }
  // At most 63 bytes are left, and `i` already stands on the first untested one.
  return skip_ascii_sse2(s, i, n);
}

// Tests sixteen start positions per step: the compare at `i` and the one at `i + distance` are
// ANDed, so a bit survives only where both bytes match. The lowest bit is the earliest match,
// which keeps the result the same as that of the byte loop.
[[gnu::always_inline]] inline std::size_t pair_sse2(const char* s, std::size_t i, std::size_t n, std::uint8_t byte1,
                                                    std::uint8_t fold1, std::uint8_t byte2, std::uint8_t fold2,
                                                    std::size_t distance) {
  if (n >= distance + 16) {
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(fold1)), t1 = _mm_set1_epi8(static_cast<char>(byte1));
    const __m128i f2 = _mm_set1_epi8(static_cast<char>(fold2)), t2 = _mm_set1_epi8(static_cast<char>(byte2));
    for (; i + distance + 16 <= n; i += 16) {
      const __m128i a = _mm_cmpeq_epi8(_mm_or_si128(load16(s + i), f1), t1);
      const __m128i b = _mm_cmpeq_epi8(_mm_or_si128(load16(s + i + distance), f2), t2);
      if (const unsigned m = mask16(_mm_and_si128(a, b))) return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
  }
  // Takes the starts too close to the end for a full vector. A start counts only while its partner
  // at `i + distance` lies before `n`.
  for (; i + distance < n; ++i)
    if ((static_cast<std::uint8_t>(s[i]) | fold1) == byte1 && (static_cast<std::uint8_t>(s[i + distance]) | fold2) == byte2)
      return i;
  return n;
}

// Same contract as `pair_sse2` with 32 starts per step, and the same need for a prior `has_avx2()`
// check.
[[gnu::target("avx2")]] std::size_t pair_avx2(const char* s, std::size_t i, std::size_t n, std::uint8_t byte1,
                                              std::uint8_t fold1, std::uint8_t byte2, std::uint8_t fold2,
                                              std::size_t distance) {
  if (n >= distance + 32) {
    const __m256i f1 = _mm256_set1_epi8(static_cast<char>(fold1)), t1 = _mm256_set1_epi8(static_cast<char>(byte1));
    const __m256i f2 = _mm256_set1_epi8(static_cast<char>(fold2)), t2 = _mm256_set1_epi8(static_cast<char>(byte2));
    // With n = 100 and distance = 3, blocks start at 0, 32 and 64; start 96 is left to
    // `pair_sse2`, which tests it in its byte loop.
    for (; i + distance + 32 <= n; i += 32) {
      const __m256i a = _mm256_cmpeq_epi8(
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), f1), t1);
      const __m256i b = _mm256_cmpeq_epi8(
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + distance)), f2), t2);
      if (const unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(a, b))))
        return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
  }
  return pair_sse2(s, i, n, byte1, fold1, byte2, fold2, distance);
}

}  // namespace

std::size_t skip_ascii(const char* s, std::size_t from, std::size_t n) {
  return has_avx2() ? skip_ascii_avx2(s, from, n) : skip_ascii_sse2(s, from, n);
}

bool is_valid_utf8_wide(const char* text, std::size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  // Asked once here, so the loop below branches on a local instead of going through the static's
  // guard at every stretch.
  const bool avx2 = has_avx2();
  std::size_t i = 0;
  while (i < n) {
    // Short stretches of ASCII between sequences are passed byte by byte;
    // long ones with the vector loop.
    if (i + 16 <= n && mask16(load16(text + i)) == 0) {
      // The skip starts at i + 16 because the test just made has shown those sixteen bytes to be
      // ASCII.
      i = avx2 ? skip_ascii_avx2(text, i + 16, n) : skip_ascii_sse2(text, i + 16, n);
      // Needed before the read of s[i] below, which would otherwise lie past the end when the text
      // finishes in ASCII.
      if (i == n) return true;
    }
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // `n` is passed along so that a sequence cut off by the end of the text can be told from a
    // whole one. A length of 0 rejects the text, and any other moves `i` on, so the loop ends.
    const std::size_t len = utf8_sequence_length(s, i, n);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Both branches return the same index for the same input; the processor decides only the speed.
std::size_t find_byte_pair(const char* s, std::size_t from, std::size_t n, std::uint8_t byte1, std::uint8_t fold1,
                           std::uint8_t byte2, std::uint8_t fold2, std::size_t distance) {
  return has_avx2() ? pair_avx2(s, from, n, byte1, fold1, byte2, fold2, distance)
                    : pair_sse2(s, from, n, byte1, fold1, byte2, fold2, distance);
}

}  // namespace ferrith
