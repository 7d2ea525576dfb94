// Word-processing documents: each paragraph that is a direct child of the
// body is one unit of text, formed from its runs and hyperlinks alone.

#include <cstdint>
#include <vector>

#include "first_hit.h"
#include "ooxml_package.h"
#include "readers.h"

namespace ferrith::readers {
namespace {

constexpr const char* document_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr int w = 0;  // the WordprocessingML namespace in the list below

// Where an element stands, as far as the text of a paragraph goes. Everything
// below an `other` element is `other` too, which is cheap to tell.
enum class place : std::uint8_t { other, document, body, paragraph, hyperlink, run, text };

class body_reader final : public xml::handler {
 public:
  body_reader(first_hit& hit, const std::string& part) : hit_(hit), part_(part) { stack_.reserve(xml::max_depth); }

  void start_element(const xml::element& e) override {
    if (stack_.empty()) {
      if (!e.is(w, "document")) throw ooxml::package_error("the main part " + part_ + " has no w:document element");
      stack_.push_back(place::document);
      return;
    }
    place next = place::other;
    switch (stack_.back()) {
      case place::other:
      case place::text:
        break;
      case place::document:
        if (!body_seen_ && e.is(w, "body")) {
          body_seen_ = true;
          next = place::body;
        }
        break;
      case place::body:
        if (e.is(w, "p")) {
          next = place::paragraph;
          text_.clear();
        }
        break;
      case place::paragraph:
        if (e.ns() == w) {
          if (e.named("r")) next = place::run;
          else if (e.named("hyperlink")) next = place::hyperlink;
        }
        break;
      case place::hyperlink:
        if (e.is(w, "r")) next = place::run;
        break;
      case place::run:
        if (e.ns() == w && !hit_.found()) run_child(e, next);
        break;
    }
    stack_.push_back(next);
  }

  void end_element() override {
    const place ended = stack_.back();
    stack_.pop_back();
    if (ended == place::paragraph) hit_.offer(text_);
  }

  void characters(std::string_view chars) override {
    if (stack_.back() != place::text || hit_.found()) return;
    if (text_.size() + chars.size() > xml::max_text_length)
      throw ooxml::package_error("a paragraph of " + part_ + " is longer than " +
                                 std::to_string(xml::max_text_length) + " bytes");
    text_ += chars;
  }

 private:
  // What a child of a run gives; only w:t has character content to gather.
  void run_child(const xml::element& e, place& next) {
    if (e.named("t")) {
      next = place::text;
    } else if (e.named("tab") || e.named("ptab")) {
      text_ += '\t';
    } else if (e.named("br")) {
      const auto type = e.attribute(w, "type");
      if (!type || *type == "textWrapping") text_ += '\n';
    } else if (e.named("cr")) {
      text_ += '\n';
    } else if (e.named("noBreakHyphen")) {
      text_ += '-';
    }
  }

  first_hit& hit_;
  const std::string& part_;
  std::vector<place> stack_;
  bool body_seen_ = false;
  std::string text_;
};

}  // namespace

search_job_result search_docx(const search_request& request) {
  const ooxml::package package(request.file_path);
  const std::string main = package.main_part();
  const auto type = package.content_type(main);
  if (!type) throw ooxml::package_error("[Content_Types].xml names no content type for the main part '" + main + "'");
  if (*type != document_type)
    throw ooxml::package_error("file '" + request.file_path + "' is not a Word file, content type is '" + *type + "'");

  first_hit hit(request);
  const std::string quoted_main = "'" + main + "'";
  body_reader reader(hit, quoted_main);
  package.parse_part(main, {ooxml::uri::wordprocessingml}, reader);
  return hit.finish();
}

}  // namespace ferrith::readers
