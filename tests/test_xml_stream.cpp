/*
 * Runs the streaming parser over small XML texts and checks either a compact trace of its events
 * or the exception that leaves parse. Most tests go through trace_of, which feeds a text_source to
 * the parser and collects the events in a tracer. The numbers in the traces are positions in the
 * URI list given there: 0 is urn:one, 1 is urn:two, -1 is no namespace and -2 a namespace outside
 * the list. The last test brings its own handler and source, to throw from each side of the
 * parser.
 */
#include "readers/xml_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ooxml_fixture.h"

namespace ferrith::xml {
namespace {

// Gives a text in pieces of `step` bytes, to cross every chunk boundary.
class text_source : public byte_source {
 public:
  explicit text_source(std::string text, std::size_t step = 1 << 20) : text_(std::move(text)), step_(step) {}
  std::size_t read(char* buffer, std::size_t size) override {
    // The smallest of the room in the buffer, the step and what is left. With "abc" and a step of
    // 1 the reads give 1, 1, 1 and then 0, which marks the end.
    const std::size_t n = std::min({size, step_, text_.size() - at_});
    text_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// Writes the events as a compact trace: "<ns:local attr=value>text</>".
class tracer : public handler {
 public:
  explicit tracer(std::string attribute = "") : attribute_(std::move(attribute)) {}
  void start_element(const element& e) override {
    trace += "<" + std::to_string(e.ns()) + ":" + std::string(e.local_name());
    // Looks only in namespace 0, so a trace shows the attribute just when it belongs to urn:one.
    if (!attribute_.empty())
      if (auto v = e.attribute(0, attribute_)) trace += " " + attribute_ + "=" + *v;
    trace += ">";
  }
  void end_element() override { trace += "</>"; }
  void characters(std::string_view text) override { trace += text; }
  std::string trace;

 private:
  std::string attribute_;
};

std::string trace_of(const std::string& text, std::size_t step = 1 << 20, const std::string& attribute = "") {
  text_source source(text, step);
  tracer t(attribute);
  // The order of the URIs fixes the numbers in every expected trace, and the part name is what the
  // error messages must quote.
  parse(source, {"urn:one", "urn:two"}, t, "/part.xml");
  return t.trace;
}

TEST(XmlStream, ElementsAreToldByNamespaceUriNotPrefix) {
  struct row {
    const char* xml;
    const char* trace;
  } rows[] = {
      {"<a xmlns='urn:one'><b/></a>", "<0:a><0:b></></>"},
      {"<x:a xmlns:x='urn:one' xmlns:w='urn:two'><w:b/><x:b/></x:a>", "<0:a><1:b></><0:b></></>"},
      {"<w:a xmlns:w='urn:two'><w:a xmlns:w='urn:one'/></w:a>", "<1:a><0:a></></>"},
      {"<a><b xmlns='urn:other'/></a>", "<-1:a><-2:b></></>"},
      // Text, CDATA and the predefined and character references, as characters.
      {"<a xmlns='urn:one'>x &amp; &#x263A;<![CDATA[<y>]]></a>", "<0:a>x & \xE2\x98\xBA<y></>"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(trace_of(r.xml), r.trace) << r.xml;
    // Steps of one byte split tags, references and the three-byte character between reads. The
    // tracer joins neighbouring texts, so extra characters events don't change the trace.
    EXPECT_EQ(trace_of(r.xml, 1), r.trace) << "one byte at a time: " << r.xml;
  }
}

TEST(XmlStream, AttributesByNamespaceWithReferencesReplaced) {
  // Both attributes have the local name v; only o:v is in urn:one, so "plain" must not appear.
  EXPECT_EQ(trace_of("<a xmlns:o='urn:one' o:v='x&amp;y&#38;z&lt;&#x41;' v='plain'/>", 1 << 20, "v"),
            "<-1:a v=x&y&z<A></>");
  // An attribute without a namespace is not one in urn:one.
  EXPECT_EQ(trace_of("<a xmlns='urn:one' v='1'/>", 1 << 20, "v"), "<0:a></>");
}

TEST(XmlStream, BadXmlFailsWithTheFirstErrorQuoted) {
  struct row {
    std::string xml;
    const char* message_part;
  } rows[] = {
      {"", "the part is empty"},
      {"<a>\n<b></a>", "line 2: Opening and ending tag mismatch"},
      {"<a><p:b/></a>", "Namespace prefix p on b is not defined"},
      {"<a/><b/>", "Extra content at the end of the document"},
      {"<a>unterminated", "line 1"},
      // Entities declared in a DTD are never expanded or loaded.
      {"<!DOCTYPE a [<!ENTITY l0 'ha'><!ENTITY l1 '&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;'>"
       "<!ENTITY l2 '&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;'>]><a>&l2;</a>",
       "Entity 'l2' not defined"},
      {std::string(10000, ' ').insert(0, "<a>"), "line 1"},
  };
  for (const row& r : rows) {
    try {
      trace_of(r.xml);
      // Not fatal, so the remaining rows still run.
      ADD_FAILURE() << "parsed: " << r.xml.substr(0, 80);
    } catch (const xml_error& e) {
      EXPECT_NE(std::string(e.what()).find("XML error in part '/part.xml'"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(r.message_part), std::string::npos) << r.xml.substr(0, 60) << " gave " << e.what();
    }
  }
}

TEST(XmlStream, ExternalEntitiesAreNeverRead) {
  ferrith::testing::temp_folder folder;
  const std::string secret = folder.file("secret.txt");
  // The file has to exist with known words, or a parser that did load it would have nothing to
  // show.
  ferrith::testing::write_file(secret, "secret words");
  for (const std::string& xml :
       {"<!DOCTYPE a [<!ENTITY x SYSTEM 'file://" + secret + "'>]><a>&x;</a>",
        "<!DOCTYPE a SYSTEM 'file://" + secret + "'><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM 'file://" + secret + "'> %p;]><a/>"}) {
    // Stays empty when the parse throws. Refusing the document and skipping the entity both pass;
    // only the file's words in the trace fail.
    std::string trace;
    try {
      trace = trace_of(xml);
    } catch (const xml_error&) {
    }
    EXPECT_EQ(trace.find("secret"), std::string::npos) << xml;
  }
}

TEST(XmlStream, DeepNestingFailsWithoutExhaustingTheStack) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  for (int i = 0; i < 10000; ++i) deep += "</a>";
  // The tags are balanced, so the depth alone must cause the error. Exactly max_depth levels,
  // below, must still parse.
  EXPECT_THROW(trace_of(deep), xml_error);
  std::string allowed;
  for (std::size_t i = 0; i < max_depth; ++i) allowed += "<a>";
  for (std::size_t i = 0; i < max_depth; ++i) allowed += "</a>";
  EXPECT_NO_THROW(trace_of(allowed));
}

TEST(XmlStream, FailuresOfTheHandlerAndTheSourceReachTheCaller) {
  struct throwing_handler : handler {
    void start_element(const element& e) override {
      // A type other than xml_error, to show that parse passes on the handler's own exception
      // unchanged.
      if (e.local_name() == "stop") throw std::logic_error("stopped here");
    }
    void end_element() override {}
    void characters(std::string_view) override {}
  } h;
  text_source source("<a><b/><stop/></a>");
  EXPECT_THROW(parse(source, {}, h, "/p.xml"), std::logic_error);

  struct failing_source : byte_source {
    int calls = 0;
    std::size_t read(char* buffer, std::size_t size) override {
      // Two reads succeed and the third throws, so the failure comes with elements still open. The
      // source never returns 0, so the input has no normal end.
      if (++calls > 2) throw std::runtime_error("damaged");
      const std::string_view text = "<a><b>";
      const std::size_t n = std::min(size, text.size());
      text.copy(buffer, n);
      return n;
    }
  } bad;
  tracer t;
  EXPECT_THROW(parse(bad, {}, t, "/p.xml"), std::runtime_error);
}

}  // namespace
}  // namespace ferrith::xml
