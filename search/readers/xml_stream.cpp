#include "xml_stream.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace ferrith::xml {
namespace {

constexpr std::size_t chunk_size = 64 * 1024;
// Distinct namespace URIs remembered by address; libxml2 interns URIs in the
// parser's dictionary, so a part has a handful. Beyond this, strcmp.
constexpr std::size_t ns_cache_limit = 32;

xmlParserInputPtr deny_external_entity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

struct parser_glue {
  xmlParserCtxtPtr ctxt = nullptr;
  handler& events;
  const namespace_list& namespaces;
  std::string_view part_name;
  std::vector<std::pair<const void*, int>> ns_cache;
  std::size_t depth = 0;
  bool stopped = false;
  std::exception_ptr failure;  // thrown by a callback or made from the first error

  parser_glue(handler& h, const namespace_list& n, std::string_view part) : events(h), namespaces(n), part_name(part) {}

  int line() const { return ctxt != nullptr && ctxt->input != nullptr ? ctxt->input->line : 0; }

  void fail(std::exception_ptr e) {
    if (stopped) return;
    stopped = true;
    failure = std::move(e);
    if (ctxt != nullptr) xmlStopParser(ctxt);
  }

  void fail_xml(std::string_view message, int at_line) {
    std::string text = "XML error in part '" + std::string(part_name) + "'";
    if (at_line > 0) text += ", line " + std::to_string(at_line);
    text += ": ";
    text += message;
    fail(std::make_exception_ptr(xml_error(text)));
  }

  int resolve(const xmlChar* uri) {
    if (uri == nullptr) return no_namespace;
    for (const auto& [pointer, index] : ns_cache)
      if (pointer == uri) return index;
    int index = other_namespace;
    for (std::size_t i = 0; i < namespaces.size(); ++i)
      if (std::strcmp(reinterpret_cast<const char*>(uri), namespaces[i].c_str()) == 0) {
        index = static_cast<int>(i);
        break;
      }
    if (ns_cache.size() < ns_cache_limit) ns_cache.emplace_back(uri, index);
    return index;
  }
};

parser_glue& glue_of(void* ctx) { return *static_cast<parser_glue*>(ctx); }

void on_start(void* ctx, const xmlChar* local_name, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
              int attribute_count, int, const xmlChar** attributes) {
  parser_glue& g = glue_of(ctx);
  if (g.stopped) return;
  // libxml2 2.9's push parser does not apply its own depth limit (the pull
  // parser does), so it is applied here.
  if (++g.depth > max_depth) {
    g.fail_xml("elements nested deeper than " + std::to_string(max_depth), g.line());
    return;
  }
  try {
    const element e(g.resolve(uri), reinterpret_cast<const char*>(local_name), attribute_count, attributes,
                    g.namespaces);
    g.events.start_element(e);
  } catch (...) {
    g.fail(std::current_exception());
  }
}

void on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  parser_glue& g = glue_of(ctx);
  if (g.stopped) return;
  --g.depth;
  try {
    g.events.end_element();
  } catch (...) {
    g.fail(std::current_exception());
  }
}

void on_characters(void* ctx, const xmlChar* text, int length) {
  parser_glue& g = glue_of(ctx);
  if (g.stopped) return;
  try {
    g.events.characters(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
  } catch (...) {
    g.fail(std::current_exception());
  }
}

void on_error(void* ctx, xmlErrorPtr error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;  // warnings do not fail a part
  parser_glue& g = glue_of(ctx);
  std::string message = error->message != nullptr ? error->message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  g.fail_xml(message, error->line);
}

struct context_deleter {
  void operator()(xmlParserCtxtPtr c) const {
    // libxml2 makes a document of its own for some DTD constructs (a
    // parameter entity, for one) even when no tree is built; it is ours to free.
    if (c->myDoc != nullptr) xmlFreeDoc(c->myDoc);
    xmlFreeParserCtxt(c);
  }
};

}  // namespace

std::optional<std::string> element::attribute(int ns, std::string_view local_name) const {
  for (int i = 0; i < attribute_count_; ++i) {
    const unsigned char** a = attributes_ + 5 * i;  // local name, prefix, URI, value, value end
    if (local_name != reinterpret_cast<const char*>(a[0])) continue;
    const char* uri = reinterpret_cast<const char*>(a[2]);
    if (ns == no_namespace ? uri != nullptr
                           : (uri == nullptr || ns < 0 || static_cast<std::size_t>(ns) >= namespaces_.size() ||
                              namespaces_[static_cast<std::size_t>(ns)] != uri))
      continue;
    std::string value(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
    // Without entity substitution libxml2 hands an '&' of an attribute value
    // over as "&#38;" (for a tree to write back); a literal '&' cannot stand in
    // a parsed value, so the form is unambiguous.
    for (std::size_t at = value.find("&#38;"); at != std::string::npos; at = value.find("&#38;", at + 1))
      value.replace(at, 5, "&");
    return value;
  }
  return std::nullopt;
}

void initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(deny_external_entity);
  });
}

void parse(byte_source& source, const namespace_list& namespaces, handler& events, std::string_view part_name) {
  initialize();

  // Only the callbacks below: no tree is built, no entity declaration is kept,
  // so nothing declared in a DTD is ever expanded or loaded.
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = on_start;
  sax.endElementNs = on_end;
  sax.characters = on_characters;
  sax.ignorableWhitespace = on_characters;
  sax.cdataBlock = on_characters;
  sax.serror = on_error;

  parser_glue glue(events, namespaces, part_name);
  std::unique_ptr<char[]> buffer(new char[chunk_size]);

  // The first bytes go to the context so that it can tell the encoding.
  std::size_t have = 0;
  while (have < 4) {
    const std::size_t n = source.read(buffer.get() + have, 4 - have);
    if (n == 0) break;
    have += n;
  }
  // libxml2's push parser calls an empty input "extra content": say what it is.
  if (have == 0) throw xml_error("XML error in part '" + std::string(part_name) + "': the part is empty");
  std::unique_ptr<xmlParserCtxt, context_deleter> ctxt(xmlCreatePushParserCtxt(
      &sax, &glue, buffer.get(), static_cast<int>(have), std::string(part_name).c_str()));
  if (!ctxt) throw std::bad_alloc();
  glue.ctxt = ctxt.get();
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);

  const auto check = [&glue] {
    if (glue.failure) std::rethrow_exception(glue.failure);
  };
  for (;;) {
    const std::size_t n = source.read(buffer.get(), chunk_size);
    if (n == 0) break;
    xmlParseChunk(ctxt.get(), buffer.get(), static_cast<int>(n), 0);
    check();
  }
  const int code = xmlParseChunk(ctxt.get(), nullptr, 0, 1);
  check();
  if (code != 0 || !ctxt->wellFormed || !ctxt->nsWellFormed)
    throw xml_error("XML error in part '" + std::string(part_name) + "': not well-formed (code " +
                    std::to_string(code) + ")");
}

}  // namespace ferrith::xml
