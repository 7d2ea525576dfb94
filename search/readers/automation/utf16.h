#pragma once
// UTF-16 <-> UTF-8 for the automation boundary, where texts travel as UTF-16.
// Never throws but std::bad_alloc.

#include <string>
#include <string_view>

namespace ferrith::automation {

// UTF-16 to UTF-8; an unpaired surrogate has no UTF-8 form and is left out.
std::string utf16_to_utf8(std::u16string_view utf16);

// UTF-8 to UTF-16; a byte that does not start a well-formed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);

}  // namespace ferrith::automation

namespace ferrith::automation {

// `utf8` with every byte that does not belong to a well-formed UTF-8 sequence
// left out (the UTF-8 form of a surrogate code point included).
std::string well_formed_utf8(std::string_view utf8);

}  // namespace ferrith::automation
