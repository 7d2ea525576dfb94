// libFuzzer entry for the .pdf branch: each input becomes a file named .pdf (see
// fuzz_pdf_input.h) and goes through the whole per-file search. Built only with
// -DFERRITH_FUZZ=ON and clang; see tests/fuzz/README.md. Any crash, leak or hang
// is a fault; an error text is not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_pdf_input.h"
#include "result_dictionary.h"
#include "search_job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/ferrith-fuzz-pdf-" + std::to_string(getpid()) + ".pdf";
  const std::string file = ferrith::test::fuzz_pdf_file(std::string(reinterpret_cast<const char*>(data), size));
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  // Words that may be found, so the hit recording runs too.
  (void)ferrith::search_string_in_file(path, "a");
  (void)ferrith::search_string_in_file(path, "zq\xC3\xA9x");
  ferrith::resultdic.clear();
  return 0;
}
