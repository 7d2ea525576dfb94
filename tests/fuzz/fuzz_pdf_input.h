#pragma once
// How the PDF fuzzer turns its input into a file, shared with the test that
// replays its finds: an input that starts with "C" is the content stream of a
// page of a sound document with fonts of every kind and two forms (so that
// mutations reach the glyph and layout code); any other input is the file.

#include <string>

#include "../pdf_test_writer.h"

namespace ferrith::test {

inline std::string fuzz_pdf_file(const std::string& input) {
  if (input.empty() || input[0] != 'C') return input;
  const std::string resources =
      "/Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [1 /fi 2 /ffl] >> "
      ">> /F3 << /Type /Font /Subtype /Type0 /BaseFont /NoName /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
      "/Subtype /CIDFontType2 /BaseFont /NoName /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
      ">> >>] >> >> /XObject << /X0 1 0 R /X1 2 0 R >>";
  const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X0 1 0 R "
                           "/X1 2 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  return simple_pdf({input.substr(1)}, resources, "",
                    {pdf_writer::stream("BT /F1 9 Tf 10 10 Td (inform) Tj ET /X1 Do", form),
                     pdf_writer::stream("q 0 1 -1 0 9 9 cm BT /F1 5 Tf (x) Tj ET Q", form)});
}

}  // namespace ferrith::test
