#pragma once
// Encodings of text files: the byte-order marks, the detector and strict
// decoders. Used by the text-file branch; every function runs on any thread.

#include <unicode/ucnv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ferrith::readers {

// A byte-order mark at the start of a file: the encoding it shows and how many
// bytes it takes. UTF-32 marks are tested before UTF-16 ones.
struct byte_order_mark {
  std::string_view encoding;  // "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE" or "UTF-32BE"
  std::size_t length;
};
std::optional<byte_order_mark> find_byte_order_mark(std::string_view head);

// Feeds bytes to the character-encoding detector and names the most likely
// encoding of all of them, or "" when it names none (always for no bytes).
class encoding_detector {
 public:
  encoding_detector();
  ~encoding_detector();
  encoding_detector(const encoding_detector&) = delete;
  encoding_detector& operator=(const encoding_detector&) = delete;
  // Throws std::runtime_error when the detector fails.
  void feed(std::string_view bytes);
  std::string name();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// The index of the first byte of `bytes` at which it stops being well-formed
// UTF-8, or npos when all of it is.
std::size_t first_invalid_utf8(std::string_view bytes);

// The length of the longest prefix of `bytes` that does not end inside an
// unfinished UTF-8 sequence (which the next bytes may finish).
std::size_t complete_utf8_prefix(std::string_view bytes);

// "cannot decode byte 0xNN at offset N as NAME" and its kin.
std::string undecodable_message(std::string_view bad_bytes, std::uint64_t offset, std::string_view encoding);

// Decodes one stream of bytes strictly: a sequence that is not valid in the
// encoding, or a byte that the encoding leaves undefined (ICU would turn the
// holes of the windows-125x code pages into C1 controls), is refused.
class strict_decoder {
 public:
  // Throws std::runtime_error "no decoder for the encoding NAME" when no
  // decoder exists for `encoding` (a detector's name; "UHC" is windows-949).
  explicit strict_decoder(std::string_view encoding);
  ~strict_decoder();
  strict_decoder(const strict_decoder&) = delete;
  strict_decoder& operator=(const strict_decoder&) = delete;

  // Decodes `bytes`, which start at byte `offset` of the stream, and appends
  // UTF-8 to `out` (whole code points only). `last` ends the stream, so an
  // unfinished sequence then fails. Throws std::runtime_error naming the bad
  // bytes, their offset and the encoding.
  void decode(std::string_view bytes, std::uint64_t offset, bool last, std::string& out);

 private:
  std::string name_;
  UConverter* converter_ = nullptr;
  std::array<bool, 256> undefined_{};
  bool has_undefined_ = false;
  std::u16string utf16_;
  char16_t held_lead_ = 0;  // a lead surrogate whose trail comes with the next bytes
};

}  // namespace ferrith::readers
