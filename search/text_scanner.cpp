#include "text_scanner.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "byte_scan.h"
#include "unicode.h"

namespace ferrith {
namespace {

constexpr char32_t capital_sigma = 0x03A3;
constexpr std::size_t context_code_points = 20;

// CR LF and a lone CR read as one LF.
std::string translate_line_ends(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out.push_back(s[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
  }
  return out;
}
constexpr std::size_t max_code_point_bytes = 4;

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool case_ignorable(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE); }

bool cased(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED); }

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

std::uint64_t load(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Eight ASCII bytes lower-cased at once: 0x20 is added to each byte in A-Z.
std::uint64_t lower_ascii_word(std::uint64_t w) {
  const std::uint64_t at_least_a = w + (0x80 - 'A') * ones;
  const std::uint64_t above_z = w + (0x80 - 'Z' - 1) * ones;
  return w | (((at_least_a & ~above_z) & high_bits) >> 2);
}

void lower_ascii(const char* src, std::size_t n, char* dst) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = lower_ascii_word(load(src + i));
    std::memcpy(dst + i, &w, 8);
  }
  for (; i < n; ++i) dst[i] = static_cast<char>(src[i] + (static_cast<unsigned char>(src[i] - 'A') < 26 ? 32 : 0));
}

std::size_t next_non_ascii(const char* s, std::size_t from, std::size_t n) { return skip_ascii(s, from, n); }

// Appends to_lower(piece) to `out`, faster: the stretches of ASCII between
// white-space-bounded runs that hold other bytes are mapped here, and only
// those runs go to to_lower, which maps them as it would inside the piece.
void append_lower(std::string_view piece, std::string& out) {
  const char* s = piece.data();
  const std::size_t n = piece.size();
  const std::size_t base = out.size();
  out.resize(base + n);
  std::size_t written = base;  // out holds this much finished text
  std::size_t i = 0;
  while (i < n) {
    const std::size_t j = next_non_ascii(s, i, n);
    if (j == n) {
      lower_ascii(s + i, n - i, out.data() + written);
      written += n - i;
      break;
    }
    std::size_t run_start = j;
    while (run_start > i && !is_ascii_space(static_cast<unsigned char>(s[run_start - 1]))) --run_start;
    std::size_t run_end = j;
    while (run_end < n && !is_ascii_space(static_cast<unsigned char>(s[run_end]))) ++run_end;
    lower_ascii(s + i, run_start - i, out.data() + written);
    written += run_start - i;
    const std::string run = to_lower(piece.substr(run_start, run_end - run_start));
    if (written + run.size() + (n - run_end) > out.size()) out.resize(written + run.size() + (n - run_end));
    std::memcpy(out.data() + written, run.data(), run.size());
    written += run.size();
    i = run_end;
  }
  out.resize(written);
}

// How common a byte is in text, roughly (higher: more common); the filter
// looks for the needle's rarest bytes.
int commonness(unsigned char c) {
  static constexpr std::string_view by_frequency = " etaoinsrhldcumfpgwybvkxjqz";
  const unsigned char lower = static_cast<unsigned char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
  const std::size_t at = by_frequency.find(static_cast<char>(lower));
  if (at != std::string_view::npos) return 100 - static_cast<int>(at);
  if (c >= '0' && c <= '9') return 60;
  if (c == '\n' || c == ',' || c == '.') return 80;
  return 50;
}

// Just past the first ASCII white space among the first 4 KB of `text` (a
// safe cut), or 0.
std::size_t first_space_cut(std::string_view text) {
  for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 4096); ++i)
    if (is_ascii_space(static_cast<unsigned char>(text[i]))) return i + 1;
  return 0;
}

}  // namespace

text_scanner::pair_filter text_scanner::pair_filter::make(std::string_view needle) {
  // The longest stretch of the needle made of ASCII other than i and k: every
  // such byte of the lower-cased text comes from one ASCII byte of the text
  // (only U+0130 and U+212A lower-case to i and k from outside ASCII), so the
  // stretch stands in the text itself, in some letter case.
  std::size_t best_at = 0, best_len = 0;
  for (std::size_t i = 0; i < needle.size();) {
    std::size_t j = i;
    while (j < needle.size() && static_cast<unsigned char>(needle[j]) < 0x80 && needle[j] != 'i' && needle[j] != 'k') ++j;
    if (j - i > best_len) best_at = i, best_len = j - i;
    i = j + 1;
  }
  pair_filter f;
  if (best_len < 2) return f;
  const std::string_view run = needle.substr(best_at, best_len);
  std::size_t first = 0;
  for (std::size_t i = 1; i < run.size(); ++i)
    if (commonness(run[i]) < commonness(run[first])) first = i;
  std::size_t second = first == 0 ? 1 : 0;
  for (std::size_t i = 0; i < run.size(); ++i)
    if (i != first && (commonness(run[i]) < commonness(run[second]) ||
                       (run[second] == run[first] && run[i] != run[first])))
      second = i;
  if (second < first) std::swap(first, second);
  f.usable = true;
  f.run = std::string(run);
  f.first = first;
  f.distance = second - first;
  const auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  f.first_byte = static_cast<std::uint8_t>(run[first]);
  f.first_fold = letter(run[first]) ? 0x20 : 0;
  f.second_byte = static_cast<std::uint8_t>(run[second]);
  f.second_fold = letter(run[second]) ? 0x20 : 0;
  return f;
}

bool text_scanner::pair_filter::matches_at(std::string_view text, std::size_t at) const {
  // `at` is where the first pair byte stands; the run starts `first` earlier.
  if (at < first || at - first + run.size() > text.size()) return false;
  const char* s = text.data() + (at - first);
  for (std::size_t i = 0; i < run.size(); ++i) {
    const char c = s[i];
    if (static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0)) != run[i]) return false;
  }
  return true;
}

bool text_scanner::pair_filter::any_candidate(std::string_view text) const {
  const char* s = text.data();
  const std::size_t n = text.size();
  for (std::size_t at = 0;; ++at) {
    at = find_byte_pair(s, at, n, first_byte, first_fold, second_byte, second_fold, distance);
    if (at >= n) return false;
    if (matches_at(text, at)) return true;
  }
}

std::size_t lower_case_safe_cut(std::string_view text) {
  // White space near the end is the common case; text without it (long
  // encoded data, scripts without spaces) has safe cuts between letters.
  constexpr std::size_t space_window = 4096;
  const std::size_t stop = text.size() > space_window ? text.size() - space_window : 0;
  for (std::size_t i = text.size(); i > stop; --i)
    if (is_ascii_space(static_cast<unsigned char>(text[i - 1]))) return i;
  // No white space: walk the code points from the end.
  std::size_t right = text.size();
  std::size_t pos = right;
  bool have_right = false;
  char32_t right_cp = 0;
  while (pos > 0) {
    std::size_t start = pos - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t p = start;
    const char32_t cp = next_code_point(text, p);
    if (have_right) {
      const bool left_wall = !cased(cp) && !case_ignorable(cp);
      const bool right_wall = !cased(right_cp) && !case_ignorable(right_cp);
      const bool plain_pair = !case_ignorable(cp) && !case_ignorable(right_cp) && cp != capital_sigma &&
                              right_cp != capital_sigma;
      if (left_wall || right_wall || plain_pair) return right;
    }
    right = start;
    right_cp = cp;
    have_right = true;
    pos = start;
  }
  return 0;
}

text_scanner::text_scanner(std::string_view search_string, std::size_t piece_bytes)
    : needle_(search_string),
      filter_(pair_filter::make(search_string)),
      late_line_ends_(search_string.find_first_of("\r\n") == std::string_view::npos),
      context_(late_line_ends_ ? 2 * context_code_points + 1 : context_code_points),
      piece_bytes_(piece_bytes == 0 ? 1 : piece_bytes),
      max_pending_(std::max<std::size_t>(4 * piece_bytes_, 1 << 20)) {}

bool text_scanner::feed_direct(std::string_view s) {
  const std::size_t cut = lower_case_safe_cut(s);
  const std::size_t head = first_space_cut(s);
  if (cut == 0 || head == 0) return false;
  if (!pending_.empty()) {
    // What is pending is finished with the start of `s`.
    pending_.append(s.substr(0, head));
    process(pending_);
    pending_.clear();
    if (done_) return true;
    process(s.substr(head, cut - head));
  } else {
    process(s.substr(0, cut));
  }
  if (!done_) pending_.assign(s.substr(cut));
  return true;
}

void text_scanner::feed(std::string_view s) {
  if (done_ || s.empty()) return;
  if (late_line_ends_) {
    // Searched as it stands; line ends are read only in the hit's context.
    if (s.size() >= piece_bytes_ && feed_direct(s)) return;
    pending_.append(s);
    if (pending_.size() >= piece_bytes_) process_pending(false);
    return;
  }
  if (skip_lf_) {
    skip_lf_ = false;
    if (s.front() == '\n') s.remove_prefix(1);
  }
  // Nothing to translate: lower-case straight from the caller's text.
  if (s.size() >= piece_bytes_ && std::memchr(s.data(), '\r', s.size()) == nullptr && feed_direct(s)) return;
  while (!s.empty()) {
    const void* cr = std::memchr(s.data(), '\r', s.size());
    if (cr == nullptr) {
      pending_.append(s);
      break;
    }
    const std::size_t j = static_cast<const char*>(cr) - s.data();
    pending_.append(s.substr(0, j));
    pending_.push_back('\n');
    if (j + 1 == s.size()) {
      skip_lf_ = true;
      break;
    }
    s.remove_prefix(s[j + 1] == '\n' ? j + 2 : j + 1);
  }
  if (pending_.size() >= piece_bytes_) process_pending(false);
}

void text_scanner::finish() {
  if (!done_) process_pending(true);
  if (found_ && !window_) make_window();
}

void text_scanner::make_window() {
  if (!late_line_ends_) {
    window_ = std::move(lower_);
  } else {
    // lower_ holds the occurrence with twice the context (a CR LF pair is
    // one character of the text) in the form that was searched. Translated
    // apart, the stretch before it reads as in the whole text but for its
    // first character, which is dropped with the rest beyond 20 characters.
    const std::string_view text = lower_;
    const std::string before = translate_line_ends(text.substr(0, match_at_));
    const std::string after = translate_line_ends(text.substr(match_at_ + needle_.size()));
    const std::size_t before_from =
        advance_code_points(before, before.size(), -static_cast<std::ptrdiff_t>(context_code_points));
    const std::size_t after_to = advance_code_points(after, 0, static_cast<std::ptrdiff_t>(context_code_points));
    window_ = before.substr(before_from) + needle_ + after.substr(0, after_to);
  }
  lower_.clear();
}

void text_scanner::process_pending(bool at_end) {
  std::size_t cut = pending_.size();
  if (!at_end) {
    cut = lower_case_safe_cut(pending_);
    if (cut == 0) {
      // No safe cut in a long stretch of case-ignorable characters and
      // capital sigmas: give up exactness there rather than memory.
      if (pending_.size() < max_pending_) return;
      cut = pending_.size();
    }
  }
  process(std::string_view(pending_).substr(0, cut));
  pending_.erase(0, cut);
}

void text_scanner::process(std::string_view piece) {
  if (piece.empty()) return;
  if (found_) {
    append_lower(piece, lower_);
    check_after();
    return;
  }
  if (!filter_.usable) {
    search_lowered(piece);
    return;
  }
  // An occurrence that runs into this piece from the text before it starts
  // inside raw_tail_; one inside the piece shows in the piece itself.
  bool candidate = false;
  if (!raw_tail_.empty()) {
    boundary_.assign(raw_tail_);
    boundary_.append(piece.substr(0, std::min(piece.size(), max_code_point_bytes * needle_.size())));
    candidate = filter_.any_candidate(boundary_);
  }
  if (!candidate) candidate = filter_.any_candidate(piece);
  if (candidate) {
    lower_.clear();
    append_lower(raw_tail_, lower_);
    search_lowered(piece);
    if (found_) {
      raw_tail_.clear();
      return;
    }
    lower_.clear();
  }
  keep_raw_tail(piece);
}

void text_scanner::keep_raw_tail(std::string_view piece) {
  // Enough for the start of an occurrence (at most four bytes for each of its
  // bytes but the last) and the context before it, starting at a safe cut so
  // that it lower-cases as it does in the whole text.
  const std::size_t keep = max_code_point_bytes * (needle_.size() + context_ + 1);
  // A safe cut before the last `keep` bytes of `text`, looked for in whole
  // code points only, or 0.
  const auto cut_before_keep = [keep](std::string_view text) -> std::size_t {
    std::size_t end = text.size() - keep;
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
    return lower_case_safe_cut(text.substr(0, end));
  };
  if (piece.size() > keep) {
    const std::size_t cut = cut_before_keep(piece);
    if (cut != 0) {
      raw_tail_.assign(piece.substr(cut));
      return;
    }
  }
  raw_tail_.append(piece);
  if (raw_tail_.size() > 2 * keep) {
    std::size_t cut = cut_before_keep(raw_tail_);
    if (cut == 0 && raw_tail_.size() > max_pending_) {
      cut = raw_tail_.size() - keep;  // the same last resort as in process_pending
      while (cut > 0 && is_continuation(static_cast<unsigned char>(raw_tail_[cut]))) --cut;
    }
    raw_tail_.erase(0, cut);
  }
}

void text_scanner::search_lowered(std::string_view piece) {
  append_lower(piece, lower_);
  const void* hit = memmem(lower_.data(), lower_.size(), needle_.data(), needle_.size());
  if (hit == nullptr) {
    // Keep what a later occurrence or its context could still need.
    const std::size_t keep = needle_.size() - 1 + context_ * max_code_point_bytes;
    if (lower_.size() > keep) {
      std::size_t from = lower_.size() - keep;
      while (from > 0 && is_continuation(static_cast<unsigned char>(lower_[from]))) --from;
      lower_.erase(0, from);
    }
    return;
  }
  found_ = true;
  const std::size_t at = static_cast<const char*>(hit) - lower_.data();
  const std::size_t from = advance_code_points(lower_, at, -static_cast<std::ptrdiff_t>(context_));
  lower_.erase(0, from);
  match_at_ = at - from;
  check_after();
}

void text_scanner::check_after() {
  const std::size_t end = match_at_ + needle_.size();
  const std::size_t to = advance_code_points(lower_, end, static_cast<std::ptrdiff_t>(context_));
  if (code_point_count(std::string_view(lower_).substr(end, to - end)) < context_) return;
  lower_.resize(to);
  make_window();
  pending_.clear();
  pending_.shrink_to_fit();
  done_ = true;
}

}  // namespace ferrith
