// libFuzzer entry for the .pdf branch: arbitrary bytes as a file named .pdf go
// through the whole per-file search. Built only with -DFERRITH_FUZZ=ON and clang;
// see tests/fuzz/README.md. Any crash, leak or hang is a fault; an error text is not.
//
// An input that starts with "C" is instead the content stream of a page of a
// sound document with fonts of every kind and a form, so that mutations reach
// the glyph and layout code (MuPDF itself is not instrumented, so raw bytes
// mostly stop at its parser).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../pdf_test_writer.h"
#include "result_dictionary.h"
#include "search_job.h"

namespace {

const std::string& input_path() {
  static const std::string path = "/tmp/ferrith-fuzz-pdf-" + std::to_string(getpid()) + ".pdf";
  return path;
}

const std::string content_resources =
    "/Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [1 /fi 2 /ffl] >> >> "
    "/F3 << /Type /Font /Subtype /Type0 /BaseFont /NoName /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
    "/Subtype /CIDFontType2 /BaseFont /NoName /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
    ">> >>] >> >> /XObject << /X0 1 0 R /X1 2 0 R >>";

std::string content_document(const std::uint8_t* data, std::size_t size) {
  using ferrith::test::pdf_writer;
  const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X0 1 0 R "
                           "/X1 2 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  return ferrith::test::simple_pdf(
      {std::string(reinterpret_cast<const char*>(data), size)}, content_resources, "",
      {pdf_writer::stream("BT /F1 9 Tf 10 10 Td (inform) Tj ET /X1 Do", form), pdf_writer::stream("q 0 1 -1 0 9 9 cm BT /F1 5 Tf (x) Tj ET Q", form)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = input_path();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0 && data[0] == 'C') {
    const std::string document = content_document(data + 1, size - 1);
    std::fwrite(document.data(), 1, document.size(), file);
  } else {
    std::fwrite(data, 1, size, file);
  }
  std::fclose(file);
  // Words that may be found, so the hit recording runs too.
  (void)ferrith::search_string_in_file(path, "a");
  (void)ferrith::search_string_in_file(path, "zq\xC3\xA9x");
  ferrith::resultdic.clear();
  return 0;
}
