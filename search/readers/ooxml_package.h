#pragma once
// An Office Open XML package, opened read-only: a ZIP archive, or a folder that
// holds the package's members unzipped (each member the file of that name below
// the folder). Shared by the readers of .docx, .pptx and .xlsx files.
//
// Part names are absolute ("/word/document.xml") and compared as the packaging
// conventions require: ASCII letters case-insensitively, percent-escapes
// decoded. Relationship targets are resolved against their source part; a
// target that would climb above the package's root is never opened, and an
// absolute target names a part of the package, never a file of the system.
//
// Failure contract: every defect of the package throws package_error, whose
// what() is a complete message naming what is wrong; members are read as
// streams, so a damaged member (a CRC error) throws when it is read. One
// package is used by one thread at a time; separate packages are independent.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xml_stream.h"

namespace ferrith::ooxml {

class package_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Namespace URIs and relationship types of the transitional schemas.
namespace uri {
inline constexpr const char* relationships_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* office_document =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* wordprocessingml = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* presentationml = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr const char* drawingml = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* spreadsheetml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
}  // namespace uri

struct relationship {
  std::string id;
  std::string type;
  std::string target;           // as written in the relationships part
  bool external = false;        // TargetMode="External": not a part of the package
  std::optional<std::string> part_name;  // the resolved part name; nothing when external or outside the package
};

class package {
 public:
  // Opens the package at `path`: a folder is read as an unzipped package,
  // anything else as a ZIP archive, and [Content_Types].xml and the package
  // relationships are read at once. Throws package_error
  // "Package not found at '<path>'" for a path that names neither a folder nor
  // a ZIP archive (missing, empty, truncated, or another kind of file), and
  // package_error naming the defect for a missing [Content_Types].xml, and
  // xml::xml_error for a [Content_Types].xml or package relationships part that
  // is not well-formed.
  explicit package(const std::string& path);
  ~package();
  package(const package&) = delete;
  package& operator=(const package&) = delete;

  const std::string& path() const { return path_; }

  // Whether the package holds the part (a member of that name).
  bool has_part(std::string_view part_name) const;

  // The content type of a part: its Override, else the Default of its
  // extension; nothing when [Content_Types].xml names none.
  std::optional<std::string> content_type(std::string_view part_name) const;

  // The package's relationships (source "/"), in document order.
  const std::vector<relationship>& package_relationships() const { return package_relationships_; }

  // The relationships whose source is `part_name`, in document order; empty
  // when the part has no relationships part. Throws xml::xml_error for a
  // relationships part that is not well-formed, package_error for a damaged one.
  std::vector<relationship> part_relationships(std::string_view part_name) const;

  // The part that a relationship points at. Throws package_error when it is
  // external, points outside the package, or names a part the package lacks.
  // `source` names the relationship's source in that message.
  std::string target_part(const relationship& rel, std::string_view source) const;

  // The part of the first package relationship of `type`, checked as
  // target_part() does. Throws package_error when there is none.
  std::string related_part(std::string_view type) const;

  // The main part: related_part(uri::office_document).
  std::string main_part() const { return related_part(uri::office_document); }

  // A stream of the part's bytes. Throws package_error when the package lacks
  // the part or it cannot be opened; the stream's read() throws package_error
  // when the member is damaged.
  std::unique_ptr<xml::byte_source> open_part(std::string_view part_name) const;

  // Parses the part as XML to its end (xml::parse). Throws package_error for a
  // missing or damaged part, or one that inflates to more than `max_bytes`,
  // and xml::xml_error for XML that is not well-formed, as well as whatever
  // `events` throws.
  void parse_part(std::string_view part_name, const xml::namespace_list& namespaces, xml::handler& events,
                  std::size_t max_bytes = no_size_limit) const;

  static constexpr std::size_t no_size_limit = static_cast<std::size_t>(-1);
  // The size allowed to a part whose content the reader keeps (content types,
  // relationships, a presentation's slide list): far above any real package's,
  // low enough that a zip bomb cannot fill the memory with entries.
  static constexpr std::size_t index_part_limit = 16u << 20;

  // Implementation detail: the ZIP archive or the folder behind the package.
  class storage;

 private:
  std::vector<relationship> read_relationships(std::string_view source_part) const;

  std::string path_;
  std::unique_ptr<storage> storage_;
  std::vector<std::pair<std::string, std::string>> defaults_;   // lower-cased extension, content type
  std::vector<std::pair<std::string, std::string>> overrides_;  // folded part name, content type
  std::vector<relationship> package_relationships_;
};

// Part-name helpers, exposed for their tests.
// The folded form of a part name used for comparison: percent-escapes decoded,
// ASCII letters lower-cased, one leading '/'.
std::string fold_part_name(std::string_view part_name);
// Resolves a relationship target against the part `source_part` ("/" for the
// package) into a part name; nothing when it climbs above the package's root.
// Backslashes count as '/', so "..\\x" cannot slip out either.
std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target);
// The relationships part of a source part: "/" gives "/_rels/.rels",
// "/word/document.xml" gives "/word/_rels/document.xml.rels".
std::string relationships_part_of(std::string_view source_part);

}  // namespace ferrith::ooxml
