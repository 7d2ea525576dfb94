// libFuzzer entry for the .pdf branch: arbitrary bytes as a file named .pdf go
// through the whole per-file search. Built only with -DFERRITH_FUZZ=ON and clang;
// see tests/fuzz/README.md. Any crash, leak or hang is a fault; an error text is not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "result_dictionary.h"
#include "search_job.h"

namespace {

const std::string& input_path() {
  static const std::string path = "/tmp/ferrith-fuzz-pdf-" + std::to_string(getpid()) + ".pdf";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = input_path();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // Words that may be found, so the hit recording runs too.
  (void)ferrith::search_string_in_file(path, "a");
  (void)ferrith::search_string_in_file(path, "zq\xC3\xA9x");
  ferrith::resultdic.clear();
  return 0;
}
