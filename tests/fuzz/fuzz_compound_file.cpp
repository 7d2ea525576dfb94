// libFuzzer harness: the compound-file reader and what lies behind it, on a
// whole .xls file's bytes. Any input must end in a workbook or a
// std::runtime_error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "readers/compound_file.h"
#include "readers/legacy_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const ferrith::readers::compound_file file(bytes);
    (void)file.root_stream("Workbook");
    (void)file.root_stream("Book");
  } catch (const std::runtime_error&) {
  }
  try {
    (void)ferrith::readers::legacy_workbook_from_bytes(bytes);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
