#pragma once
// Seeks the search words in one unit of text that arrives in pieces, in
// bounded memory, with exactly the outcome of lower-casing and searching the
// whole unit at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrith {

class text_scanner {
 public:
  // `search_string`: non-empty, trimmed, lower-cased. `piece_bytes`: how much
  // decoded text is gathered before it is lower-cased and searched.
  explicit text_scanner(std::string_view search_string, std::size_t piece_bytes = 256 * 1024);

  // Appends decoded text: valid UTF-8 made of whole code points, split
  // anywhere between them. CR LF and a lone CR are read as one LF, also when
  // the CR ends one piece and the LF starts the next. Throws only
  // std::bad_alloc (and ICU's failures as std::runtime_error).
  void feed(std::string_view utf8);

  // The end of the unit.
  void finish();

  // True once the words were found and their context is complete: later text
  // changes nothing (it still has to be decoded by the caller).
  bool done() const { return done_; }

  // After finish(): when the words occur, a stretch of the lower-cased unit
  // that starts at a code point, holds their first occurrence as its first
  // occurrence, and holds 20 code points on each side of it, or what the unit
  // has up to its ends. Give it to result_add_to_dic as the text.
  const std::optional<std::string>& hit_window() const { return window_; }

 private:
  // Finds, without lower-casing, the places where the needle may stand: a
  // stretch of it that lower-casing cannot reach from outside ASCII is sought
  // in any letter case, by two of its rarest bytes first.
  struct pair_filter {
    bool usable = false;
    std::string run;  // the stretch, lower-case
    std::size_t first = 0, distance = 0;
    std::uint8_t first_byte = 0, first_fold = 0, second_byte = 0, second_fold = 0;
    static pair_filter make(std::string_view needle);
    bool matches_at(std::string_view text, std::size_t at) const;
    bool any_candidate(std::string_view text) const;
  };

  // Searches `s` straight from the caller's text up to a cut where lower-casing
  // the two sides apart changes nothing; the rest waits in pending_. Returns
  // false, having done nothing, when `s` has no such cut.
  bool feed_direct(std::string_view s);
  void process_pending(bool at_end);
  void process(std::string_view piece);
  void search_lowered(std::string_view piece);
  void keep_raw_tail(std::string_view piece);
  void check_after();
  void make_window();

  std::string needle_;
  pair_filter filter_;
  // Words without CR or LF occur in the text as it stands exactly where they
  // occur once line ends are read as LF, so such text is searched untranslated
  // and only the hit's context is translated; context_ is then the number of
  // code points kept on each side of the occurrence (a CR LF pair counts two).
  bool late_line_ends_;
  std::size_t context_;
  std::string raw_tail_;  // not lower-cased, from a safe cut; only while filter_ is usable
  std::string boundary_;
  std::size_t piece_bytes_;
  std::size_t max_pending_;
  std::string pending_;  // translated line ends, not yet lower-cased
  std::string lower_;    // lower-cased: the tail already searched, then the newest piece
  bool skip_lf_ = false;  // the last piece ended with a CR
  bool found_ = false;
  bool done_ = false;
  std::size_t match_at_ = 0;  // in lower_, once found_
  std::optional<std::string> window_;
};

// Where `text` (valid UTF-8) can be cut so that lower-casing the two sides
// apart gives what lower-casing it whole gives: the index of a code point
// boundary, or 0 when there is none. The only mapping that looks at context in
// the root locale is the final sigma, whose context runs through
// case-ignorable characters; a cut is safe next to a character that is neither
// cased nor case-ignorable (ASCII white space, digits, most punctuation) or
// between two characters that are not case-ignorable and not a capital sigma.
// The cut is the last one found: after the last white space of the final
// 4 KB, else between the last such pair of characters.
std::size_t lower_case_safe_cut(std::string_view text);

}  // namespace ferrith
