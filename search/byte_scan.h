#pragma once
// The two loops that touch every byte of a text file, written once for wide
// vector units. Pure functions; never throw.

#include <cstddef>
#include <cstdint>

namespace ferrith {

// The index of the first byte at or after `from` in s[0, n) that is not ASCII,
// or n.
std::size_t skip_ascii(const char* s, std::size_t from, std::size_t n);

// The same answer as is_valid_utf8 (unicode.h), faster on mostly-ASCII text.
bool is_valid_utf8_wide(const char* s, std::size_t n);

// The first index p >= from with p + distance < n at which
// (s[p] | fold1) == byte1 and (s[p + distance] | fold2) == byte2, or n.
// A fold of 0x20 makes a lower-case ASCII letter match either case.
std::size_t find_byte_pair(const char* s, std::size_t from, std::size_t n, std::uint8_t byte1, std::uint8_t fold1,
                           std::uint8_t byte2, std::uint8_t fold2, std::size_t distance);

}  // namespace ferrith
