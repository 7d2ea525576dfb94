#pragma once
// The first unit of a document that holds the search words, kept until the
// reader has parsed what it must parse: a part that turns out not to parse
// fails the file even when a hit came before the defect, so the hit is
// recorded only by finish().

#include <cstring>
#include <optional>
#include <string>

#include "../search_job.h"
#include "../unicode.h"

namespace ferrith::readers {

class first_hit {
 public:
  explicit first_hit(const search_request& request) : request_(request) {}

  bool found() const { return hit_.has_value(); }

  // Tests one unit of text (UTF-8, as the document holds it) unless a unit
  // already held the words; keeps the first that holds them.
  void offer(const std::string& unit) {
    if (hit_) return;
    const std::string lower = to_lower(unit);
    if (memmem(lower.data(), lower.size(), request_.search_string.data(), request_.search_string.size()) != nullptr)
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
  const search_request& request_;
  std::optional<std::string> hit_;
};

}  // namespace ferrith::readers
