// The page-text rules on plain lists of characters.
#include "readers/pdf_layout.h"

#include <gtest/gtest.h>

namespace ferrith::readers {
namespace {

// An upright character `w` points wide and 10 high at left, top.
pdf_char up(std::string text, double left, double top, double w = 5) {
  return {std::move(text), left, left + w, top, top + 10, true};
}

// A character of text turned a quarter: lines run down the page.
pdf_char turned(std::string text, double left, double top, double h = 5) {
  return {std::move(text), left, left + 10, top, top + h, false};
}

struct layout_case {
  const char* name;
  std::vector<pdf_char> chars;
  std::string text;
};

class PdfLayout : public testing::TestWithParam<layout_case> {};

TEST_P(PdfLayout, PageText) { EXPECT_EQ(pdf_page_text(GetParam().chars), GetParam().text); }

const layout_case layout_cases[] = {
    {"no_characters", {}, ""},
    {"white_space_only", {up(" ", 0, 0), up("\t", 5, 0), up("\xC2\xA0", 10, 0), up("\xE3\x80\x80", 20, 50)}, ""},
    {"touching_letters_make_a_word", {up("a", 0, 0), up("b", 5, 0), up("c", 10, 0)}, "abc"},
    {"gap_of_3_joins_more_splits", {up("a", 0, 0), up("b", 8, 0), up("c", 16.01, 0)}, "ab c"},
    {"space_character_splits_and_is_dropped", {up("a", 0, 0), up(" ", 5, 0), up("b", 6, 0)}, "a b"},
    // Drawn right to left, read by left edge.
    {"order_by_left_edge", {up("c", 10, 0), up("b", 5, 0), up("a", 0, 0)}, "abc"},
    {"same_left_edge_keeps_drawing_order", {up("b", 0, 0), up("a", 0, 0), up("c", 5, 0)}, "bac"},
    // Tops 0, 2, 4, 6 chain into one line (each within 3 of the one before).
    {"tops_chain_into_one_line", {up("a", 0, 0), up("b", 20, 2), up("c", 40, 4), up("d", 60, 6)}, "a b c d"},
    {"small_drops_stay_in_the_word", {up("a", 0, 0), up("b", 5, 2), up("c", 10, 4), up("d", 15, 6)}, "abcd"},
    {"tops_3_apart_one_line_more_two", {up("a", 0, 0), up("b", 20, 3), up("c", 0, 6.5)}, "a b\nc"},
    {"lines_from_top_down", {up("low", 0, 100, 15), up("high", 0, 10, 20)}, "high\nlow"},
    // Two columns at the same heights read across, line by line.
    {"columns_read_across",
     {up("l1", 0, 0, 10), up("l2", 0, 20, 10), up("r1", 300, 0, 10), up("r2", 300, 20, 10)},
     "l1 r1\nl2 r2"},
    // Within one line cluster a character more than 3 points below the last one
    // begins a word: tops 0 and 3.5 cluster through 2, but 0 -> 3.5 is a drop.
    {"drop_within_line_splits", {up("a", 0, 0), up("x", 100, 2), up("b", 5, 3.5)}, "a b x"},
    {"empty_text_is_a_word_of_its_own", {up("a", 0, 0), up("", 5, 0), up("b", 5, 0)}, "a  b"},
    {"ligatures_become_letters",
     {up("o", 0, 0), up("\xEF\xAC\x83", 5, 0), up("ce", 10, 0), up("\xEF\xAC\x80\xEF\xAC\x81\xEF\xAC\x82", 15, 0),
      up("\xEF\xAC\x84\xEF\xAC\x85\xEF\xAC\x86", 20, 0)},
     "office" "fffifl" "fflstst"},
    {"several_characters_of_one_glyph", {up("(cid:7)", 0, 0), up("z", 5, 0)}, "(cid:7)z"},
    // Turned text: lines by left edge, read by top, then bottom.
    {"turned_reads_down", {turned("c", 0, 10), turned("a", 0, 0), turned("b", 0, 5)}, "abc"},
    {"turned_lines_left_to_right", {turned("y", 30, 0), turned("x", 0, 0)}, "x y"},
    // The words' tops then decide the separator, as for upright words.
    {"turned_gap_splits", {turned("a", 0, 0), turned("b", 0, 8), turned("c", 0, 16.01)}, "ab\nc"},
    {"turned_shift_right_splits", {turned("a", 0, 0), turned("x", 2, 100), turned("b", 4, 2)}, "a b\nx"},
    {"turned_same_top_by_bottom", {turned("b", 0, 0, 6), turned("a", 0, 0, 5)}, "ab"},
    // Runs keep drawing order; the separator comes from the words' tops.
    {"runs_in_drawing_order",
     {up("top", 0, 0, 15), turned("side", 500, 300), up("foot", 0, 700, 20)},
     "top\nside\nfoot"},
    {"word_top_is_smallest_top", {up("a", 0, 10), up("b", 5, 8), up("c", 100, 5.5)}, "ab c"},
};

INSTANTIATE_TEST_SUITE_P(Rules, PdfLayout, testing::ValuesIn(layout_cases),
                         [](const testing::TestParamInfo<layout_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrith::readers
