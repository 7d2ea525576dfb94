/*
 * Looks up, opens and parses the parts of a package through one storage interface, with libzip or
 * a plain folder behind it. The constructor picks the storage, then parses the content types and
 * the package relationships, and the later lookups work on those kept lists. Names are folded on
 * both sides of a comparison, so two spellings of one part meet. XML flows from a storage stream,
 * through a size cap where one is set, into a small handler that appends to a vector it borrows.
 * Relationship targets become part names while they are parsed, but whether they can be used is
 * checked only when one is followed.
 */
#include "ooxml_package.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

namespace ferrith::ooxml {
namespace {

constexpr const char* content_types_ns = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* package_relationships_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view content_types_part = "/[Content_Types].xml";

// Written out rather than using tolower, whose result depends on the locale; bytes above 127, such
// as those of UTF-8 text, pass unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns -1 for a character that is no hex digit, which the decoder uses as its test before it
// combines two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-escapes decoded, one leading '/'; letter case kept.
std::string decode_part_name(std::string_view name) {
  // The slash is put in first and the name's own leading slashes are skipped, so "word/a.xml",
  // "/word/a.xml" and "//word/a.xml" give the same result.
  std::string out = "/";
  std::size_t i = 0;
  while (i < name.size() && name[i] == '/') ++i;
  for (; i < name.size(); ++i) {
    // Decodes only a '%' with two hex digits after it: "%5B" gives 5 * 16 + 11 = 91, which is '['.
    // Any other '%' stays as it is, so "100%" keeps its last character and nothing is read past
    // the end.
    if (name[i] == '%' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 && hex_value(name[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
      // With the loop's own step this moves past all three characters of the escape, so a decoded
      // '%' is not decoded again.
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) c = ascii_lower(c);
  return text;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// ---- ZIP storage ----------------------------------------------------------

class zip_member final : public xml::byte_source {
 public:
  // Takes ownership of the open libzip file, which the destructor closes. It reads through the
  // archive, so the package must outlive the stream.
  zip_member(zip_file_t* file, std::string name) : file_(file), name_(std::move(name)) {}
  ~zip_member() override { zip_fclose(file_); }
  std::size_t read(char* buffer, std::size_t size) override {
    const zip_int64_t n = zip_fread(file_, buffer, size);
    // Zero is the normal end of the member; only a negative count is a failure. libzip checks the
    // CRC at the member's end, so a handler may have seen much of the content before this throws.
    if (n < 0) throw package_error("cannot read member " + in_quotes(name_) + ": " + zip_file_strerror(file_));
    return static_cast<std::size_t>(n);
  }

 private:
  zip_file_t* file_;
  std::string name_;
};

// ---- folder storage -------------------------------------------------------

class file_member final : public xml::byte_source {
 public:
  file_member(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
  ~file_member() override { std::fclose(file_); }
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = std::fread(buffer, 1, size, file_);
    // A short read that also met an error first hands over the bytes it got. Only an empty read is
    // ambiguous, and ferror tells an error from the end of the file.
    if (n == 0 && std::ferror(file_))
      throw package_error("cannot read member " + in_quotes(name_) + ": " + std::strerror(errno));
    return n;
  }

 private:
  std::FILE* file_;
  std::string name_;
};

// Gives at most `limit` bytes of a member, failing beyond them.
class limited_source final : public xml::byte_source {
 public:
  // Borrows both the source and the name, which must outlive this object; parse_part keeps them
  // alive for the whole parse.
  limited_source(xml::byte_source& source, std::size_t limit, std::string_view name)
      : source_(source), left_(limit), limit_(limit), name_(name) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = source_.read(buffer, size);
    // Counts the bytes that come out of the storage, after inflation, so a size declared in the
    // archive plays no part. A part of exactly the limit passes: left_ reaches 0 and the closing
    // read of 0 bytes is still allowed. The message shifts bytes to MiB, so 16777216 prints as 16.
    if (n > left_)
      throw package_error("part " + in_quotes(name_) + " is larger than " + std::to_string(limit_ >> 20) + " MiB");
    left_ -= n;
    return n;
  }

 private:
  xml::byte_source& source_;
  std::size_t left_;
  std::size_t limit_;
  std::string_view name_;
};

}  // namespace

// The members behind a package, found by part name.
class package::storage {
 public:
  virtual ~storage() = default;
  virtual bool has(std::string_view part_name) const = 0;
  // Throws package_error when the member is missing or cannot be opened.
  virtual std::unique_ptr<xml::byte_source> open(std::string_view part_name) const = 0;
};

namespace {

class zip_storage final : public package::storage {
 public:
  // Takes ownership of the archive and builds the index once, so a lookup needs no scan of the
  // entries. Member names carry no leading '/', and folding adds it, so they match absolute part
  // names.
  explicit zip_storage(zip_t* archive) : archive_(archive) {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      // An entry without a readable name cannot be asked for, so it is left out and does not fail
      // the whole package.
      if (name == nullptr) continue;
      index_.emplace(fold_part_name(name), static_cast<zip_uint64_t>(i));  // the first of equal names wins
    }
  }
  // Discards rather than closes, since the archive is only read and there is nothing to write
  // back.
  ~zip_storage() override { zip_discard(archive_); }

  bool has(std::string_view part_name) const override { return index_.count(fold_part_name(part_name)) != 0; }

  std::unique_ptr<xml::byte_source> open(std::string_view part_name) const override {
    const auto found = index_.find(fold_part_name(part_name));
    if (found == index_.end()) throw package_error("the package has no member " + in_quotes(part_name));
    // Opens by index rather than by name, so the entry read is the very one that has() found, even
    // when its stored spelling differs from the part name.
    zip_file_t* file = zip_fopen_index(archive_, found->second, 0);
    if (file == nullptr)
      throw package_error("cannot open member " + in_quotes(part_name) + ": " + zip_strerror(archive_));
    return std::make_unique<zip_member>(file, std::string(part_name));
  }

 private:
  zip_t* archive_;
  std::unordered_map<std::string, zip_uint64_t> index_;
};

class folder_storage final : public package::storage {
 public:
  explicit folder_storage(std::filesystem::path root) : root_(std::move(root)) {}

  bool has(std::string_view part_name) const override { return locate(part_name).has_value(); }

  std::unique_ptr<xml::byte_source> open(std::string_view part_name) const override {
    const auto file_path = locate(part_name);
    if (!file_path) throw package_error("the package has no member " + in_quotes(part_name));
    std::FILE* file = std::fopen(file_path->c_str(), "rb");
    if (file == nullptr)
      throw package_error("cannot open member " + in_quotes(part_name) + ": " + std::strerror(errno));
    return std::make_unique<file_member>(file, std::string(part_name));
  }

 private:
  // The regular file below the folder that holds the part, each name segment
  // matched exactly or else ignoring ASCII case. Segments "." and ".." are
  // refused, so the result always lies below the folder.
  std::optional<std::filesystem::path> locate(std::string_view part_name) const {
    // Decoding comes before the split into segments, so an escaped "%2E%2E" is seen as ".." and
    // refused below. Letter case is kept so that an exact match can be tried first.
    const std::string name = decode_part_name(part_name);
    std::filesystem::path at = root_;
    std::size_t begin = 1;
    // The "<=" lets a trailing slash yield an empty last segment, which is refused; "/" alone is
    // refused the same way and never names the root folder.
    while (begin <= name.size()) {
      std::size_t end = name.find('/', begin);
      if (end == std::string::npos) end = name.size();
      const std::string segment = name.substr(begin, end - begin);
      begin = end + 1;
      // A NUL, which "%00" can produce, would end the path early in the system calls and so name a
      // different file.
      if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string::npos)
        return std::nullopt;
      std::error_code ec;
      std::filesystem::path next = at / segment;
      // The folder is listed only when the exact name is missing. Among several names that differ
      // only in case, the first one listed is taken, and that order is up to the file system.
      if (!std::filesystem::exists(next, ec)) {
        std::optional<std::filesystem::path> match;
        for (std::filesystem::directory_iterator it(at, ec), last; !ec && it != last; it.increment(ec))
          if (equal_ignoring_ascii_case(it->path().filename().string(), segment)) {
            match = it->path();
            break;
          }
        if (!match) return std::nullopt;
        next = *match;
      }
      at = std::move(next);
    }
    std::error_code ec;
    // Intermediate segments may be folders, but the last must be a regular file, so a folder is
    // not reported as a part and a FIFO is not opened.
    if (!std::filesystem::is_regular_file(at, ec)) return std::nullopt;
    return at;
  }

  std::filesystem::path root_;
};

// [Content_Types].xml: the Default and Override children of Types.
class content_types_reader final : public xml::handler {
 public:
  content_types_reader(std::vector<std::pair<std::string, std::string>>& defaults,
                       std::vector<std::pair<std::string, std::string>>& overrides)
      : defaults_(defaults), overrides_(overrides) {}

  // Depth 1 is the root and depth 2 its direct children; deeper elements are counted but ignored,
  // which keeps a nested Default or Override from being taken as an entry.
  void start_element(const xml::element& e) override {
    ++depth_;
    if (depth_ == 1) {
      if (!e.is(0, "Types")) throw package_error("[Content_Types].xml has no Types element");
      return;
    }
    if (depth_ != 2) return;
    if (e.is(0, "Default")) {
      auto extension = e.attribute(xml::no_namespace, "Extension");
      auto type = e.attribute(xml::no_namespace, "ContentType");
      // An entry that lacks an attribute is skipped, whereas an incomplete Relationship is an
      // error. Extensions are lowered here because content_type() compares them with a folded
      // name.
      if (extension && type) defaults_.emplace_back(lower_ascii(*extension), *type);
    } else if (e.is(0, "Override")) {
      auto name = e.attribute(xml::no_namespace, "PartName");
      auto type = e.attribute(xml::no_namespace, "ContentType");
      if (name && type) overrides_.emplace_back(fold_part_name(*name), *type);
    }
  }
  void end_element() override { --depth_; }
  void characters(std::string_view) override {}

 private:
  std::vector<std::pair<std::string, std::string>>& defaults_;
  std::vector<std::pair<std::string, std::string>>& overrides_;
  int depth_ = 0;
};

class relationships_reader final : public xml::handler {
 public:
  // Keeps views of both names and a reference to the output, so all three must outlive the parse,
  // as they do in read_relationships.
  relationships_reader(std::string_view source, std::string_view rels_part, std::vector<relationship>& out)
      : source_(source), rels_part_(rels_part), out_(out) {}

  void start_element(const xml::element& e) override {
    ++depth_;
    if (depth_ == 1) {
      if (!e.is(0, "Relationships"))
        throw package_error("relationships part " + in_quotes(rels_part_) + " has no Relationships element");
      return;
    }
    if (depth_ != 2 || !e.is(0, "Relationship")) return;
    relationship rel;
    auto id = e.attribute(xml::no_namespace, "Id");
    auto type = e.attribute(xml::no_namespace, "Type");
    auto target = e.attribute(xml::no_namespace, "Target");
    if (!id || !type || !target)
      throw package_error("relationships part " + in_quotes(rels_part_) + " has a Relationship without " +
                          (!id ? "Id" : !type ? "Type" : "Target"));
    rel.id = std::move(*id);
    rel.type = std::move(*type);
    rel.target = std::move(*target);
    // A missing TargetMode counts as internal, and only the exact spelling "External" makes the
    // target external.
    rel.external = e.attribute(xml::no_namespace, "TargetMode").value_or("Internal") == "External";
    // A target that climbs above the root leaves part_name empty without failing here, so an
    // unused bad relationship does no harm; target_part() reports it when it is followed.
    if (!rel.external) rel.part_name = resolve_target(source_, rel.target);
    out_.push_back(std::move(rel));
  }
  void end_element() override { --depth_; }
  void characters(std::string_view) override {}

 private:
  std::string_view source_;
  std::string_view rels_part_;
  std::vector<relationship>& out_;
  int depth_ = 0;
};

}  // namespace

// Decoding runs before lowering, so an escaped capital is lowered too: "/Word/%41.xml" becomes
// "/word/a.xml".
std::string fold_part_name(std::string_view part_name) { return lower_ascii(decode_part_name(part_name)); }

// Builds a stack of segments from the source's folder and then the target. From
// "/word/document.xml", "../media/a.png" starts with [word], pops it and gives "/media/a.png";
// "../../a.png" finds the stack empty at its second ".." and gives nothing.
std::optional<std::string> resolve_target(std::string_view source_part, std::string_view target) {
  std::string t(target);
  for (char& c : t)
    if (c == '\\') c = '/';
  std::vector<std::string> segments;
  // Appends the path's segments to the shared stack, dropping empty ones and "."; returns false as
  // soon as a ".." has nothing left to pop.
  const auto push_path = [&segments](std::string_view path) {
    std::size_t begin = 0;
    while (begin <= path.size()) {
      std::size_t end = path.find('/', begin);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view segment = path.substr(begin, end - begin);
      begin = end + 1;
      if (segment.empty() || segment == ".") continue;
      if (segment == "..") {
        if (segments.empty()) return false;
        segments.pop_back();
      } else {
        segments.emplace_back(segment);
      }
    }
    return true;
  };
  // Only a relative target starts from the source's folder. For the source "/" that folder is the
  // empty text, which adds no segments.
  if (t.empty() || t.front() != '/') {
    const std::size_t slash = source_part.rfind('/');
    if (slash != std::string_view::npos) push_path(source_part.substr(0, slash));
  }
  if (!push_path(t)) return std::nullopt;
  std::string out;
  for (const std::string& s : segments) out += "/" + s;
  // With every segment popped or dropped the target is the root itself, written "/" like the
  // package's own source name.
  return out.empty() ? "/" : out;
}

std::string relationships_part_of(std::string_view source_part) {
  const std::size_t slash = source_part.rfind('/');
  // A name without a slash is treated as lying at the root: "a.xml" gives "/_rels/a.xml.rels".
  if (slash == std::string_view::npos) return "/_rels/" + std::string(source_part) + ".rels";
  return std::string(source_part.substr(0, slash)) + "/_rels/" + std::string(source_part.substr(slash + 1)) + ".rels";
}

package::package(const std::string& path) : path_(path) {
  const std::string not_found = "Package not found at '" + path + "'";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw package_error(not_found);
  if (S_ISDIR(info.st_mode)) {
    storage_ = std::make_unique<folder_storage>(path);
  } else {
    // An empty file is not a ZIP archive (libzip would open it as an empty one).
    if (!S_ISREG(info.st_mode) || info.st_size == 0) throw package_error(not_found);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
      // Running out of memory says nothing about the file, so it is not reported as a package that
      // was not found.
      if (error == ZIP_ER_MEMORY) throw std::bad_alloc();
      throw package_error(not_found);
    }
    storage_ = std::make_unique<zip_storage>(archive);
  }

  if (!storage_->has(content_types_part)) throw package_error("the package has no member '[Content_Types].xml'");
  content_types_reader types(defaults_, overrides_);
  // Both this call and the next read through storage_, so it must be set first. The size cap
  // applies because the entries are kept in memory.
  parse_part(content_types_part, {content_types_ns}, types, index_part_limit);
  package_relationships_ = read_relationships("/");
}

package::~package() = default;

bool package::has_part(std::string_view part_name) const { return storage_->has(part_name); }

std::optional<std::string> package::content_type(std::string_view part_name) const {
  const std::string folded = fold_part_name(part_name);
  // Overrides are searched first, as they name one exact part and outrank the default of its
  // extension. In both lists the first match wins.
  for (const auto& [name, type] : overrides_)
    if (name == folded) return type;
  const std::size_t slash = folded.rfind('/');
  const std::size_t dot = folded.rfind('.');
  // The dot must lie in the last segment: "/word/document.xml" has the extension "xml", while
  // "/a.b/c" has its dot at 2 before the slash at 4 and so has none.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const std::string extension = folded.substr(dot + 1);
  for (const auto& [ext, type] : defaults_)
    if (ext == extension) return type;
  return std::nullopt;
}

std::vector<relationship> package::read_relationships(std::string_view source_part) const {
  std::vector<relationship> out;
  const std::string rels_part = relationships_part_of(source_part);
  // Having no relationships part is normal and gives an empty list; without this test parse_part
  // would throw for it.
  if (!storage_->has(rels_part)) return out;
  relationships_reader reader(source_part, rels_part, out);
  parse_part(rels_part, {package_relationships_ns}, reader, index_part_limit);
  return out;
}

std::vector<relationship> package::part_relationships(std::string_view part_name) const {
  return read_relationships(part_name);
}

std::string package::target_part(const relationship& rel, std::string_view source) const {
  const std::string what = "relationship " + in_quotes(rel.id) + " of " + in_quotes(source);
  // Tested before part_name, which is also empty for an external relationship; the other order
  // would blame it for pointing outside the package.
  if (rel.external) throw package_error(what + " points at an external target " + in_quotes(rel.target));
  if (!rel.part_name) throw package_error(what + " points outside the package: " + in_quotes(rel.target));
  if (!storage_->has(*rel.part_name))
    throw package_error(what + " names a part the package lacks: " + in_quotes(*rel.part_name));
  return *rel.part_name;
}

std::string package::related_part(std::string_view type) const {
  // The first relationship of the type decides: if its target cannot be used, target_part() throws
  // and later ones of the same type are not tried.
  for (const relationship& rel : package_relationships_)
    if (rel.type == type) return target_part(rel, "/");
  throw package_error("the package has no relationship of type " + in_quotes(type));
}

std::unique_ptr<xml::byte_source> package::open_part(std::string_view part_name) const {
  return storage_->open(part_name);
}

void package::parse_part(std::string_view part_name, const xml::namespace_list& namespaces, xml::handler& events,
                         std::size_t max_bytes) const {
  // Owns the stream for the length of the parse and closes it on every way out, also when the
  // handler throws.
  const auto source = storage_->open(part_name);
  if (max_bytes == no_size_limit) {
    xml::parse(*source, namespaces, events, part_name);
  } else {
    limited_source limited(*source, max_bytes, part_name);
    xml::parse(limited, namespaces, events, part_name);
  }
}

}  // namespace ferrith::ooxml
