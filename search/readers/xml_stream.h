#pragma once
// Streaming, strict and safe XML for the readers of Office Open XML parts.
//
// A part is fed in fixed-size chunks from a byte source into libxml2's SAX2 push
// parser, so memory does not grow with the part. The parser never reads from
// the network or the file system (no external entity, DTD or XInclude is ever
// loaded; entities declared in a DTD are not defined, so a reference to one is
// an error and nothing is expanded), keeps libxml2's size limits (no HUGE
// option) and stops at the first error. Elements and attributes are told apart
// by namespace URI and local name, never by prefix.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrith::xml {

// Thrown when a part is not well-formed XML (namespaces included) or nests
// elements deeper than `max_depth`. what() names the part and quotes the
// parser's first error with its line.
class xml_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Elements may nest this deep (the root is depth 1), as libxml2 allows without
// its HUGE option; deeper nesting is an xml_error.
inline constexpr std::size_t max_depth = 256;

// A unit of text gathered from a part may be this long (in bytes), the limit
// libxml2 sets on one text node without its HUGE option. A longer unit is a
// failure of the reader, so a small part that inflates to gigabytes of text
// cannot take the memory with it.
inline constexpr std::size_t max_text_length = 10'000'000;

// A source of a part's bytes, read front to back.
class byte_source {
 public:
  virtual ~byte_source() = default;
  // Reads up to `size` bytes into `buffer` and returns how many; 0 only at the
  // end. Throws for a damaged source (the failure ends the parse unchanged).
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// The namespaces a handler cares about, in an order of its choosing: an
// element's or attribute's namespace is given as the index of its URI in this
// list, `no_namespace` for none, `other_namespace` for a URI not listed.
using namespace_list = std::vector<std::string>;
inline constexpr int no_namespace = -1;
inline constexpr int other_namespace = -2;

// One start tag, valid only during the start_element call that gives it.
class element {
 public:
  int ns() const { return ns_; }
  std::string_view local_name() const { return local_name_; }
  bool is(int ns, std::string_view local_name) const { return ns_ == ns && local_name_ == local_name; }
  // The same for a literal name, compared with a length known when compiled
  // (this runs for nearly every element of a part).
  template <std::size_t n>
  bool is(int ns, const char (&local_name)[n]) const {
    return ns_ == ns && local_name_.size() == n - 1 && std::memcmp(local_name_.data(), local_name, n - 1) == 0;
  }
  template <std::size_t n>
  bool named(const char (&local_name)[n]) const {
    return local_name_.size() == n - 1 && std::memcmp(local_name_.data(), local_name, n - 1) == 0;
  }
  // The value of the attribute with that namespace (an index of the handler's
  // list, or no_namespace) and local name, with character and entity
  // references replaced; nothing when absent.
  std::optional<std::string> attribute(int ns, std::string_view local_name) const;

  // For the parser's glue only.
  element(int ns, std::string_view local_name, int attribute_count, const unsigned char** attributes,
          const namespace_list& namespaces)
      : ns_(ns), local_name_(local_name), attribute_count_(attribute_count), attributes_(attributes),
        namespaces_(namespaces) {}

 private:
  int ns_;
  std::string_view local_name_;
  int attribute_count_;
  const unsigned char** attributes_;  // libxml2's five pointers per attribute
  const namespace_list& namespaces_;
};

// Receives the events of one part, in document order. A callback may throw:
// the parse stops and the exception reaches the caller of parse() unchanged.
class handler {
 public:
  virtual ~handler() = default;
  virtual void start_element(const element& e) = 0;
  virtual void end_element() = 0;
  // Character content (CDATA sections included), UTF-8, in pieces of any size.
  virtual void characters(std::string_view text) = 0;
};

// Parses the whole of `source` to its end, giving its events to `events`.
// `part_name` only names the part in messages. Throws xml_error for XML that
// is not well-formed, whatever `source` or `events` throws, and std::bad_alloc.
// Thread-safe: each call has its own parser.
void parse(byte_source& source, const namespace_list& namespaces, handler& events, std::string_view part_name);

// Sets libxml2 up once for the process (xmlInitParser and a deny-all external
// entity loader). parse() calls it; the program calls it on the main thread
// before worker threads start, as libxml2 asks. Never throws.
void initialize();

}  // namespace ferrith::xml
