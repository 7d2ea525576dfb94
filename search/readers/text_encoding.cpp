/*
 * Recognises byte-order marks, guesses an encoding with uchardet, checks UTF-8 and converts other
 * encodings to UTF-8 through ICU. The text-file branch looks for a mark first, then tries UTF-8,
 * and only when both fail feeds the whole file to the detector, whose name then selects a
 * strict_decoder. A decoder serves one stream: its calls must follow the order of the bytes,
 * because ICU's converter and held_lead_ carry unfinished input from one call to the next.
 */
#include "text_encoding.h"

#include <uchardet.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "unicode.h"

namespace ferrith::readers {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Folds ASCII letters only, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// The detector's names that ICU knows under another name.
struct alias_row {
  std::string_view detector;
  std::string_view icu;
};
constexpr alias_row aliases[] = {
    {"UHC", "windows-949"},  // ICU's "CP949" is a different table
};

// The bytes that the windows code pages leave undefined. ICU reads most of
// them as C1 controls (and windows-1253's 0xAA as U+00AA); a strict decoder
// refuses them.
struct holes_row {
  std::string_view encoding;
  std::string_view bytes;
};
constexpr holes_row code_page_hole_table[] = {
    {"windows-1250", "\x81\x83\x88\x90\x98"},
    {"windows-1251", "\x98"},
    {"windows-1252", "\x81\x8D\x8F\x90\x9D"},
    {"windows-1253", "\x81\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F\xAA\xD2\xFF"},
    {"windows-1254", "\x81\x8D\x8E\x8F\x90\x9D\x9E"},
    {"windows-1255", "\x81\x8A\x8C\x8D\x8E\x8F\x90\x9A\x9C\x9D\x9E\x9F\xCA\xD9\xDA\xDB\xDC\xDD\xDE\xDF\xFB\xFC\xFF"},
    {"windows-1256", ""},
    {"windows-1257", "\x81\x83\x88\x8A\x8C\x90\x98\x9A\x9C\x9F\xA1\xA5"},
    {"windows-1258", "\x81\x8A\x8D\x8E\x8F\x90\x9A\x9D\x9E"},
};

// Accepts both spellings of a code page: "cp1252" matches because its "1252" equals "windows-1252"
// after the eight characters of "windows-". A null result means that the table has no row, and the
// decoder then skips its byte check.
const std::string_view* code_page_holes(std::string_view encoding) {
  for (const holes_row& row : code_page_hole_table)
    if (iequals(encoding, row.encoding) || (iequals(encoding.substr(0, 2), "cp") && encoding.substr(2) == row.encoding.substr(8)))
      return &row.bytes;
  return nullptr;
}

std::string decoder_name(std::string_view encoding) {
  for (const alias_row& row : aliases)
    if (iequals(encoding, row.detector)) return std::string(row.icu);
  return std::string(encoding);
}

}  // namespace

std::optional<byte_order_mark> find_byte_order_mark(std::string_view head) {
  // The lengths are explicit because two marks contain zero bytes, at which a plain literal would
  // end. Order matters too: FF FE 00 00 also starts with FF FE, so UTF-16LE tested first would
  // hide UTF-32LE.
  static constexpr std::pair<std::string_view, std::string_view> marks[] = {
      {std::string_view("\xEF\xBB\xBF", 3), "UTF-8"},
      {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
      {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
      {std::string_view("\xFF\xFE", 2), "UTF-16LE"},
      {std::string_view("\xFE\xFF", 2), "UTF-16BE"},
  };
  for (const auto& [mark, name] : marks)
    if (starts_with(head, mark)) return byte_order_mark{name, mark.size()};
  return std::nullopt;
}

struct encoding_detector::state {
  uchardet_t handle = uchardet_new();
  ~state() { uchardet_delete(handle); }
};

encoding_detector::encoding_detector() : state_(std::make_unique<state>()) {
  if (state_->handle == nullptr) throw std::runtime_error("the encoding detector cannot start");
}

// Defined here because unique_ptr can destroy a state only where that type is complete.
encoding_detector::~encoding_detector() = default;

void encoding_detector::feed(std::string_view bytes) {
  // The detector is faster on small slices than on one large buffer.
  constexpr std::size_t slice = 4 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += slice) {
    const std::string_view part = bytes.substr(at, slice);
    if (uchardet_handle_data(state_->handle, part.data(), part.size()) != 0)
      throw std::runtime_error("the encoding detector failed");
  }
}

// Ends the detector's input before asking for its verdict, so every feed must come first. The text
// is copied because uchardet's pointer belongs to the handle.
std::string encoding_detector::name() {
  uchardet_data_end(state_->handle);
  const char* name = uchardet_get_charset(state_->handle);
  return name == nullptr ? std::string() : std::string(name);
}

// Steps over one code point at a time. The index returned is where the bad sequence starts, not
// the byte inside it that breaks it: E2 82 41 gives 0.
std::size_t first_invalid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t rest = bytes.size() - i;
    // Find the longest valid prefix of at most 4 bytes starting at i.
    std::size_t len = 0;
    for (std::size_t k = 1; k <= std::min<std::size_t>(4, rest); ++k)
      if (is_valid_utf8(bytes.substr(i, k))) {
        len = k;
        break;
      }
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

// Looks back at most three bytes, since an unfinished sequence has no more. For 61 E2 82 the lead
// E2 is two bytes from the end but needs three, so the result is 1. Malformed input is not judged
// here, only left for validation.
std::size_t complete_utf8_prefix(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t k = 1; k <= std::min<std::size_t>(3, n); ++k) {
    const auto b = static_cast<unsigned char>(bytes[n - k]);
    if (b < 0x80) return n;
    if (b >= 0xC0) {
      const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return k < len ? n - k : n;
    }
  }
  return n;
}

std::string undecodable_message(std::string_view bad_bytes, std::uint64_t offset, std::string_view encoding) {
  std::string text = bad_bytes.size() == 1 ? "cannot decode byte" : "cannot decode bytes";
  for (const char c : bad_bytes) {
    char hex[8];
    // Without the cast a negative char would be sign-extended and print as eight digits.
    std::snprintf(hex, sizeof hex, " 0x%02X", static_cast<unsigned char>(c));
    text += hex;
  }
  if (bad_bytes.empty()) text = "cannot decode the unfinished bytes";
  text += " at offset " + std::to_string(offset) + " as " + std::string(encoding);
  return text;
}

strict_decoder::strict_decoder(std::string_view encoding) : name_(encoding) {
  const std::string icu_name = decoder_name(encoding);
  UErrorCode status = U_ZERO_ERROR;
  converter_ = ucnv_open(icu_name.c_str(), &status);
  if (U_FAILURE(status) || converter_ == nullptr)
    throw std::runtime_error("no decoder for the encoding " + std::string(encoding));
  // ICU's default callback substitutes U+FFFD for bad input; stopping instead turns it into an
  // error that decode can report.
  ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (const std::string_view* holes = code_page_holes(encoding))
    for (const char c : *holes) undefined_[static_cast<unsigned char>(c)] = has_undefined_ = true;
}

strict_decoder::~strict_decoder() { ucnv_close(converter_); }

void strict_decoder::decode(std::string_view bytes, std::uint64_t offset, bool last, std::string& out) {
  // Each code page in the table uses one byte per character, so a byte can be judged without its
  // neighbours.
  if (has_undefined_) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (undefined_[static_cast<unsigned char>(bytes[i])])
        throw std::runtime_error(undecodable_message(bytes.substr(i, 1), offset + i, name_));
  }
  const char* src = bytes.data();
  const char* const src_end = src + bytes.size();
  utf16_.resize(bytes.size() * 2 + 16);
  for (;;) {
    UChar* const begin = reinterpret_cast<UChar*>(utf16_.data());
    UChar* dst = begin;
    if (held_lead_ != 0) *dst++ = held_lead_;
    held_lead_ = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Advances src and dst. A full buffer is no failure: the loop empties it and resumes at src.
    ucnv_toUnicode(converter_, &dst, begin + utf16_.size(), &src, src_end, nullptr, last, &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) {
      char bad[32];
      int8_t bad_length = sizeof bad;
      UErrorCode s = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter_, bad, &bad_length, &s);
      if (U_FAILURE(s)) bad_length = 0;
      const std::uint64_t consumed = offset + static_cast<std::uint64_t>(src - bytes.data());
      // ICU has already consumed the bad bytes, so their start lies before src, perhaps in an
      // earlier call's bytes: offset 100, one byte consumed and two bad ones give 99.
      const std::uint64_t at = consumed >= static_cast<std::uint64_t>(bad_length) ? consumed - bad_length : 0;
      throw std::runtime_error(undecodable_message(std::string_view(bad, bad_length), at, name_));
    }
    std::size_t units = static_cast<std::size_t>(dst - begin);
    // A lead surrogate cannot become UTF-8 without its trail, so it waits for the next round or
    // call. At the very end of the stream it is kept in, and the conversion below refuses it.
    if (units > 0 && U16_IS_LEAD(begin[units - 1]) && !(last && status != U_BUFFER_OVERFLOW_ERROR)) {
      held_lead_ = begin[units - 1];
      --units;
    }
    if (units > 0) {
      const std::size_t at = out.size();
      // Three bytes per unit is the worst case, as a surrogate pair takes four bytes for two
      // units. The surplus is cut off after the conversion.
      out.resize(at + units * 3);
      int32_t length = 0;
      UErrorCode s = U_ZERO_ERROR;
      u_strToUTF8(out.data() + at, static_cast<int32_t>(units * 3), &length, begin, static_cast<int32_t>(units), &s);
      if (U_FAILURE(s)) throw std::runtime_error(std::string("cannot decode as ") + name_ + ": " + u_errorName(s));
      out.resize(at + static_cast<std::size_t>(length));
    }
    if (status != U_BUFFER_OVERFLOW_ERROR) return;
  }
}

}  // namespace ferrith::readers
