#pragma once
// The text of one PDF page, built from the page's characters alone: lines by the
// heights of the characters, words by the gaps between them. Pure; no PDF reader
// is involved, so the geometry rules are testable on plain lists.

#include <string>
#include <vector>

namespace ferrith::readers {

// One glyph that a page's content draws, as the PDF reader gives it. Edges are in
// points; `top` and `bottom` are measured downwards from the top edge of the page.
struct pdf_char {
  std::string text;  // UTF-8: usually one character, several for a ligature-like glyph
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
  bool upright = true;  // drawn without rotation
};

// The page text of `chars` (in drawing order): words separated by one space
// within a line and one LF between lines, the seven Latin ligatures replaced by
// their letters. The empty text for no characters or white space only.
// Never throws but std::bad_alloc.
std::string pdf_page_text(const std::vector<pdf_char>& chars);

}  // namespace ferrith::readers
