// The branch for .txt, .html and .csv files. The text is never held whole: the
// file is read in chunks, at most twice (once to validate it as UTF-8 while it
// is searched, and, when it is not UTF-8, once for the detector and once to
// decode and search it), so memory does not grow with the size of the file.
// The outcome is the one of reading it whole: any undecodable byte makes it an
// error even after a hit, which is recorded only once the end is reached.

#include "text_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "byte_scan.h"
#include "default_encoding.h"
#include "regular_file.h"
#include "result_dictionary.h"
#include "text_encoding.h"
#include "text_scanner.h"
#include "unicode.h"

namespace ferrith::readers {
namespace {

// Small enough to stay in the processor's cache between reading and searching.
constexpr std::size_t default_chunk_bytes = 64 * 1024;

bool is_utf8_name(std::string_view name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

}  // namespace

bool valid_utf8_fast(std::string_view text) { return is_valid_utf8_wide(text.data(), text.size()); }

namespace {

// Calls fn(bytes, offset, last) for the file from `offset` to its end, `chunk`
// bytes at a time; the last call has no bytes and `last` set.
template <class Fn>
void for_each_chunk(const regular_file& file, std::uint64_t offset, std::size_t chunk, std::string& buffer, Fn fn) {
  buffer.resize(chunk);
  for (;;) {
    const std::size_t got = file.read_at(buffer.data(), chunk, offset);
    fn(std::string_view(buffer.data(), got), offset, got == 0);
    if (got == 0) return;
    offset += got;
  }
}

// Feeds the file from `offset` to `scanner` as UTF-8. Returns the offset of
// the first byte that is not well-formed UTF-8, or nullopt when there is none.
std::optional<std::uint64_t> scan_utf8(const regular_file& file, std::uint64_t offset, std::size_t chunk,
                                       text_scanner& scanner) {
  std::string buffer(chunk + 4, '\0');
  std::size_t carry = 0;  // an unfinished sequence at the start of buffer
  std::uint64_t read_at = offset;
  for (;;) {
    const std::size_t got = file.read_at(buffer.data() + carry, chunk, read_at);
    const std::uint64_t data_at = read_at - carry;
    read_at += got;
    const std::size_t size = carry + got;
    const std::size_t complete = got == 0 ? size : complete_utf8_prefix(std::string_view(buffer.data(), size));
    const std::string_view data(buffer.data(), complete);
    if (!valid_utf8_fast(data)) return data_at + first_invalid_utf8(data);
    scanner.feed(data);
    if (got == 0) return std::nullopt;
    carry = size - complete;
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(complete), buffer.begin() + static_cast<std::ptrdiff_t>(size),
              buffer.begin());
  }
}

void decode_utf8(const regular_file& file, std::uint64_t offset, std::size_t chunk, text_scanner& scanner,
                 std::string_view name) {
  if (const auto bad = scan_utf8(file, offset, chunk, scanner)) {
    char byte = 0;
    const std::size_t got = file.read_at(&byte, 1, *bad);
    throw std::runtime_error(undecodable_message(std::string_view(&byte, got), *bad, name));
  }
}

void decode(const regular_file& file, std::uint64_t offset, std::size_t chunk, text_scanner& scanner,
            std::string_view name) {
  if (is_utf8_name(name)) return decode_utf8(file, offset, chunk, scanner, name);
  strict_decoder decoder(name);
  std::string buffer;
  std::string text;
  for_each_chunk(file, offset, chunk, buffer, [&](std::string_view bytes, std::uint64_t at, bool last) {
    text.clear();
    decoder.decode(bytes, at, last, text);
    scanner.feed(text);
  });
}

std::string detect_encoding(const regular_file& file, std::size_t chunk) {
  encoding_detector detector;
  std::string buffer;
  for_each_chunk(file, 0, chunk, buffer, [&](std::string_view bytes, std::uint64_t, bool) { detector.feed(bytes); });
  return detector.name();
}

}  // namespace

search_job_result search_text_file_in_chunks(const search_request& request, std::size_t chunk_bytes) {
  const std::size_t chunk = std::max<std::size_t>(1, chunk_bytes);
  const regular_file file(request.file_path);
  char head_bytes[4];
  std::size_t head_size = 0;
  while (head_size < sizeof head_bytes) {
    const std::size_t got = file.read_at(head_bytes + head_size, sizeof head_bytes - head_size, head_size);
    if (got == 0) break;
    head_size += got;
  }
  const std::string_view head(head_bytes, head_size);

  text_scanner scanner(request.search_string, chunk);
  if (const auto mark = find_byte_order_mark(head)) {
    decode(file, mark->length, chunk, scanner, mark->encoding);
  } else if (head.empty()) {
    // The detector names nothing for no bytes: the default encoding reads them.
    decode(file, 0, chunk, scanner, system_default_encoding());
  } else if (scan_utf8(file, 0, chunk, scanner)) {
    // Not UTF-8 after all: start again with the detector's name for the bytes.
    std::string name = detect_encoding(file, chunk);
    if (name.empty()) name = system_default_encoding();
    scanner = text_scanner(request.search_string, chunk);
    decode(file, 0, chunk, scanner, name);
  }
  scanner.finish();
  const std::optional<std::string>& window = scanner.hit_window();
  if (!window) return std::nullopt;
  result_add_to_dic(request.search_string, request.file_path, *window, resultdic);
  return request.file_path;
}

search_job_result search_text_file(const search_request& request) {
  return search_text_file_in_chunks(request, default_chunk_bytes);
}

}  // namespace ferrith::readers
