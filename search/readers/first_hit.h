#pragma once
// The first unit of a document that holds the search words, kept until the
// reader has parsed what it must parse: a part that turns out not to parse
// fails the file even when a hit came before the defect, so the hit is
// recorded only by finish().

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "../search_job.h"
#include "../unicode.h"

namespace ferrith::readers {

class first_hit {
 public:
  explicit first_hit(const search_request& request)
      : request_(request),
        ascii_words_(std::all_of(request.search_string.begin(), request.search_string.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {}

  bool found() const { return hit_.has_value(); }

  // Tests one unit of text (UTF-8, as the document holds it) unless a unit
  // already held the words; keeps the first that holds them.
  void offer(const std::string& unit) {
    if (hit_) return;
    if (ascii_words_) {
      // Full lower-casing maps every non-ASCII character but two to non-ASCII
      // bytes, so ASCII words occur in the lower-cased unit exactly where they
      // occur in the unit with only its ASCII letters lower-cased.
      ascii_lower_.resize(unit.size());
      bool lead_bytes = false;  // of the two exceptions' encodings
      for (std::size_t i = 0; i < unit.size(); ++i) {
        const char c = unit[i];
        lead_bytes |= c == '\xC4' || c == '\xE2';
        ascii_lower_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
      }
      if (!lead_bytes || !may_lower_to_ascii(unit)) {
        if (contains(ascii_lower_, request_.search_string)) hit_ = unit;
        return;
      }
    }
    if (contains(to_lower(unit), request_.search_string)) hit_ = unit;
  }

  // Records the kept hit and returns the path; nothing when no unit held the
  // words.
  search_job_result finish() const {
    if (!hit_) return std::nullopt;
    search_unit(request_, *hit_);
    return request_.file_path;
  }

 private:
  static bool contains(std::string_view text, std::string_view words) {
    return memmem(text.data(), text.size(), words.data(), words.size()) != nullptr;
  }
  // The only code points whose full lower case holds ASCII: U+0130 (i and a
  // combining dot) and U+212A KELVIN SIGN (k).
  static bool may_lower_to_ascii(std::string_view unit) {
    return contains(unit, "\xC4\xB0") || contains(unit, "\xE2\x84\xAA");
  }

  const search_request& request_;
  const bool ascii_words_;
  std::string ascii_lower_;  // reused from unit to unit
  std::optional<std::string> hit_;
};

}  // namespace ferrith::readers
