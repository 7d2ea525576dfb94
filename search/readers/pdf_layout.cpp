#include "pdf_layout.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string_view>

#include "../unicode.h"

namespace ferrith::readers {
namespace {

// Characters or words whose values lie within this many points of each other
// belong together.
constexpr double tolerance = 3.0;

struct word {
  std::string text;
  double top;
};

bool is_white_space_only(std::string_view text) {
  if (text.empty()) return false;
  if (!is_valid_utf8(text)) return false;
  for (std::size_t pos = 0; pos < text.size();)
    if (!is_white_space(next_code_point(text, pos))) return false;
  return true;
}

// Appends `text` to `out` with each ligature character replaced by its letters.
void append_without_ligatures(std::string& out, std::string_view text) {
  static constexpr std::string_view letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  // U+FB00-U+FB06 are EF AC 80 - EF AC 86 in UTF-8.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
        static_cast<unsigned char>(text[i + 1]) == 0xAC) {
      const unsigned char last = static_cast<unsigned char>(text[i + 2]);
      if (last >= 0x80 && last <= 0x86) {
        out += letters[last - 0x80];
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
}

// The cluster number of each value of `values`: the distinct values in ascending
// order, each joining the cluster of the one before it when it exceeds that one
// by at most `tolerance`. Cluster numbers ascend with the values.
std::vector<std::size_t> clusters_of(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<std::size_t> cluster(values.size());
  std::size_t current = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0) {
      const double previous = values[order[k - 1]];
      const double value = values[order[k]];
      if (value != previous && value - previous > tolerance) ++current;
    }
    cluster[order[k]] = current;
  }
  return cluster;
}

// How one run is laid out: upright text reads in lines down the page and left to
// right; other text in lines from left to right and down each line.
struct run_geometry {
  bool upright;

  double line_key(const pdf_char& c) const { return upright ? c.top : c.left; }

  bool before_in_line(const pdf_char& a, const pdf_char& b) const {
    if (upright) return a.left < b.left;
    if (a.top != b.top) return a.top < b.top;
    return a.bottom < b.bottom;
  }

  bool begins_new_word(const pdf_char& last, const pdf_char& c) const {
    if (upright) return c.left < last.left || c.left > last.right + tolerance || c.top > last.top + tolerance;
    return c.top < last.top || c.top > last.bottom + tolerance || c.left > last.left + tolerance;
  }
};

// Appends the words of the run chars[first, last) to `words`.
void lay_out_run(const std::vector<pdf_char>& chars, std::size_t first, std::size_t last, std::vector<word>& words) {
  const run_geometry geometry{chars[first].upright};
  std::vector<double> keys;
  keys.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) keys.push_back(geometry.line_key(chars[i]));
  const std::vector<std::size_t> line = clusters_of(keys);

  // Line by line, then by position within the line; drawing order breaks ties.
  std::vector<std::size_t> order(last - first);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (line[a] != line[b]) return line[a] < line[b];
    return geometry.before_in_line(chars[first + a], chars[first + b]);
  });

  const pdf_char* previous = nullptr;  // the last character of the current word
  std::size_t previous_line = 0;
  for (std::size_t k : order) {
    const pdf_char& c = chars[first + k];
    if (previous != nullptr && line[k] != previous_line) previous = nullptr;  // a line ends every word
    if (is_white_space_only(c.text)) {
      previous = nullptr;
      continue;
    }
    if (c.text.empty()) {
      words.push_back({std::string(), c.top});
      previous = nullptr;
      continue;
    }
    if (previous == nullptr || geometry.begins_new_word(*previous, c)) {
      words.push_back({std::string(), c.top});
    }
    append_without_ligatures(words.back().text, c.text);
    words.back().top = std::min(words.back().top, c.top);
    previous = &c;
    previous_line = line[k];
  }
}

}  // namespace

std::string pdf_page_text(const std::vector<pdf_char>& chars) {
  std::vector<word> words;
  for (std::size_t first = 0; first < chars.size();) {
    std::size_t last = first + 1;
    while (last < chars.size() && chars[last].upright == chars[first].upright) ++last;
    lay_out_run(chars, first, last, words);
    first = last;
  }

  std::vector<double> tops;
  tops.reserve(words.size());
  for (const word& w : words) tops.push_back(w.top);
  const std::vector<std::size_t> line = clusters_of(tops);

  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += line[i] == line[i - 1] ? ' ' : '\n';
    text += words[i].text;
  }
  return text;
}

}  // namespace ferrith::readers
