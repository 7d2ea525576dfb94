#include "byte_scan.h"
#include "unicode.h"

#include <algorithm>
#include <cstring>

// The byte loops for any processor, with the compiler's generic vectors.

// The helpers below pass 32-byte vectors by value; they are always inlined
// into the loops, so no call crosses the ABI that GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ferrith {
namespace {

using bytes32 = std::uint8_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline bytes32 load32(const char* p) {
  bytes32 v;
  std::memcpy(&v, p, 32);
  return v;
}

// The index of the first non-zero byte of `m`, or 32.
[[gnu::always_inline]] inline std::size_t first_set(bytes32 m) {
  std::uint64_t w[4];
  std::memcpy(w, &m, 32);
  for (std::size_t k = 0; k < 4; ++k)
    if (w[k] != 0) return 8 * k + static_cast<std::size_t>(__builtin_ctzll(w[k])) / 8;
  return 32;
}

[[gnu::always_inline]] inline bool any_set(bytes32 m) {
  std::uint64_t w[4];
  std::memcpy(w, &m, 32);
  return (w[0] | w[1] | w[2] | w[3]) != 0;
}

}  // namespace

std::size_t skip_ascii(const char* s, std::size_t from, std::size_t n) {
  std::size_t i = from;
  const bytes32 high = bytes32{} + 0x80;
  for (; i + 64 <= n; i += 64) {
    const bytes32 m = (load32(s + i) | load32(s + i + 32)) & high;
    if (!any_set(m)) continue;
    const std::size_t k = first_set(load32(s + i) & high);
    return k < 32 ? i + k : i + 32 + first_set(load32(s + i + 32) & high);
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return i;
  return n;
}

bool is_valid_utf8_wide(const char* text, std::size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const bytes32 high = bytes32{} + 0x80;
  std::size_t i = 0;
  while (i < n) {
    if (i + 32 <= n) {
      const bytes32 m = load32(text + i) & high;
      if (!any_set(m)) {
        i += 32;
        continue;
      }
      i += first_set(m);
    }
    // Sequences and ASCII bytes one by one until the next 32-byte stretch.
    const std::size_t stop = std::min(n, i + 32);
    while (i < stop) {
      const unsigned char c = s[i];
      if (c < 0x80) {
        ++i;
        continue;
      }
      const std::size_t len = utf8_sequence_length(s, i, n);
      if (len == 0) return false;
      i += len;
    }
  }
  return true;
}

std::size_t find_byte_pair(const char* s, std::size_t from, std::size_t n, std::uint8_t byte1,
                                       std::uint8_t fold1, std::uint8_t byte2, std::uint8_t fold2,
                                       std::size_t distance) {
  std::size_t i = from;
  if (n >= distance + 32) {
    const bytes32 f1 = bytes32{} + fold1, t1 = bytes32{} + byte1;
    const bytes32 f2 = bytes32{} + fold2, t2 = bytes32{} + byte2;
    for (; i + distance + 32 <= n; i += 32) {
      const bytes32 m = reinterpret_cast<bytes32>((load32(s + i) | f1) == t1) &
                        reinterpret_cast<bytes32>((load32(s + i + distance) | f2) == t2);
      if (any_set(m)) return i + first_set(m);
    }
  }
  for (; i + distance < n; ++i)
    if ((static_cast<std::uint8_t>(s[i]) | fold1) == byte1 && (static_cast<std::uint8_t>(s[i + distance]) | fold2) == byte2)
      return i;
  return n;
}

}  // namespace ferrith
