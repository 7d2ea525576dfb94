// The branch for .txt, .html and .csv files. The text is never held whole: the
// file is read in chunks, at most twice (once to validate it as UTF-8 while it
// is searched, and, when it is not UTF-8, once for the detector and once to
// decode and search it), so memory does not grow with the size of the file.
// The outcome is the one of reading it whole: any undecodable byte makes it an
// error even after a hit, which is recorded only once the end is reached.

#include "text_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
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
// One buffer for reading a file chunk by chunk, no larger than the file needs.
// A short read ends the file, as it does for a regular file.
class chunk_reader {
 public:
  chunk_reader(const regular_file& file, std::size_t chunk)
      : file_(file),
        chunk_(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, file.size() + 1))),
        buffer_(new char[chunk_ + 4]) {}

  // Reads the chunk at `offset` behind the first `keep` bytes of the buffer;
  // returns how many bytes came.
  std::size_t read(std::uint64_t offset, std::size_t keep = 0) {
    std::size_t got = 0;
    while (got < chunk_) {
      const std::size_t n = file_.read_at(buffer_.get() + keep + got, chunk_ - got, offset + got);
      if (n == 0) break;
      got += n;
      if (got < chunk_ && offset + got >= file_.size()) break;  // short: the end, without one more call
    }
    at_end_ = got < chunk_;
    return got;
  }
  char* data() { return buffer_.get(); }
  bool at_end() const { return at_end_; }

 private:
  const regular_file& file_;
  std::size_t chunk_;
  std::unique_ptr<char[]> buffer_;
  bool at_end_ = false;
};

// Calls fn(bytes, offset, last) for the file from `offset` to its end.
template <class Fn>
void for_each_chunk(chunk_reader& reader, std::uint64_t offset, Fn fn) {
  for (;;) {
    const std::size_t got = reader.read(offset);
    fn(std::string_view(reader.data(), got), offset, reader.at_end());
    if (reader.at_end()) return;
    offset += got;
  }
}

// Feeds the file from `offset` to `scanner` as UTF-8. `first` bytes of the
// file at `offset` may already stand in the reader's buffer (`first_is_all`:
// they are the whole rest of it). Returns the offset of the first byte that
// is not well-formed UTF-8, or nullopt when there is none.
std::optional<std::uint64_t> scan_utf8(chunk_reader& reader, std::uint64_t offset, text_scanner& scanner,
                                       std::size_t first = 0, bool first_is_all = false) {
  std::size_t carry = 0;  // an unfinished sequence at the start of the buffer
  std::uint64_t read_at = offset;
  bool have_first = first > 0 || first_is_all;
  for (;;) {
    std::size_t got;
    bool last;
    if (have_first) {
      got = first;
      last = first_is_all;
      have_first = false;
    } else {
      got = reader.read(read_at, carry);
      last = reader.at_end();
    }
    const std::uint64_t data_at = read_at - carry;
    read_at += got;
    const std::size_t size = carry + got;
    char* buffer = reader.data();
    const std::size_t complete = last ? size : complete_utf8_prefix(std::string_view(buffer, size));
    const std::string_view data(buffer, complete);
    if (!valid_utf8_fast(data)) return data_at + first_invalid_utf8(data);
    scanner.feed(data);
    if (last) return std::nullopt;
    carry = size - complete;
    std::memmove(buffer, buffer + complete, carry);
  }
}

void decode_utf8(const regular_file& file, chunk_reader& reader, std::uint64_t offset, text_scanner& scanner,
                 std::string_view name) {
  if (const auto bad = scan_utf8(reader, offset, scanner)) {
    char byte = 0;
    const std::size_t got = file.read_at(&byte, 1, *bad);
    throw std::runtime_error(undecodable_message(std::string_view(&byte, got), *bad, name));
  }
}

void decode(const regular_file& file, chunk_reader& reader, std::uint64_t offset, text_scanner& scanner,
            std::string_view name) {
  if (is_utf8_name(name)) return decode_utf8(file, reader, offset, scanner, name);
  strict_decoder decoder(name);
  std::string text;
  for_each_chunk(reader, offset, [&](std::string_view bytes, std::uint64_t at, bool last) {
    text.clear();
    decoder.decode(bytes, at, last, text);
    scanner.feed(text);
  });
}

std::string detect_encoding(chunk_reader& reader) {
  encoding_detector detector;
  for_each_chunk(reader, 0, [&](std::string_view bytes, std::uint64_t, bool) { detector.feed(bytes); });
  return detector.name();
}

}  // namespace

search_job_result search_text_file_in_chunks(const search_request& request, std::size_t chunk_bytes) {
  const std::size_t chunk = std::max<std::size_t>(1, chunk_bytes);
  const regular_file file(request.file_path);
  // The first chunk shows a byte-order mark (four bytes at most) and starts the
  // UTF-8 pass.
  chunk_reader reader(file, std::max<std::size_t>(chunk, 4));
  const std::size_t first = reader.read(0);
  const bool first_is_all = reader.at_end();
  const std::string_view head(reader.data(), std::min<std::size_t>(first, 4));

  text_scanner scanner(request.search_string, chunk);
  if (const auto mark = find_byte_order_mark(head)) {
    decode(file, reader, mark->length, scanner, mark->encoding);
  } else if (first == 0) {
    // The detector names nothing for no bytes: the default encoding reads them.
    decode(file, reader, 0, scanner, system_default_encoding());
  } else if (scan_utf8(reader, 0, scanner, first, first_is_all)) {
    // Not UTF-8 after all: start again with the detector's name for the bytes.
    std::string name = detect_encoding(reader);
    if (name.empty()) name = system_default_encoding();
    scanner = text_scanner(request.search_string, chunk);
    decode(file, reader, 0, scanner, name);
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
