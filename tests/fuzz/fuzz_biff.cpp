// libFuzzer harness: the BIFF record parser on a workbook stream. Any input
// must end in a workbook or a std::runtime_error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "readers/legacy_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto book = ferrith::readers::parse_biff_workbook(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& sheet : book.sheets)
      for (const auto& cell : sheet.cells) (void)book.cell_text(cell);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
