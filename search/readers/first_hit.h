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
    if (ascii_words_ ? contains(ascii_skeleton(unit), request_.search_string)
                     : contains(to_lower(unit), request_.search_string))
      hit_ = unit;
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

  // The unit lower-cased as far as ASCII search words can tell: full
  // lower-casing maps every non-ASCII character to non-ASCII bytes except two,
  // U+0130 (to "i" and U+0307) and U+212A KELVIN SIGN (to "k"). So ASCII words
  // occur in the fully lower-cased unit exactly where they occur in this text,
  // which has the ASCII letters lower-cased, those two replaced and every other
  // byte kept.
  std::string_view ascii_skeleton(const std::string& unit) {
    const std::size_t size = unit.size();
    skeleton_.resize(size + size / 2 + 1);  // U+0130 grows from two bytes to three
    const auto* in = reinterpret_cast<const unsigned char*>(unit.data());
    auto* out = reinterpret_cast<unsigned char*>(skeleton_.data());
    std::size_t o = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned char c = in[i];
      if (c < 0x80) {
        out[o++] = static_cast<unsigned char>(c + (static_cast<unsigned>(c - 'A') < 26u ? 32 : 0));
      } else if (c == 0xC4 && i + 1 < size && in[i + 1] == 0xB0) {
        out[o++] = 'i';
        out[o++] = 0xCC;
        out[o++] = 0x87;
        i += 1;
      } else if (c == 0xE2 && i + 2 < size && in[i + 1] == 0x84 && in[i + 2] == 0xAA) {
        out[o++] = 'k';
        i += 2;
      } else {
        out[o++] = c;
      }
    }
    return std::string_view(skeleton_.data(), o);
  }

  const search_request& request_;
  const bool ascii_words_;
  std::string skeleton_;  // reused from unit to unit
  std::optional<std::string> hit_;
};

}  // namespace ferrith::readers
