// Presentations: the slides of the slide list in its order, and on each the
// direct children of the shape tree; each p:sp is one unit of text.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "first_hit.h"
#include "ooxml_package.h"
#include "readers.h"

namespace ferrith::readers {
namespace {

constexpr const char* presentation_type =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
constexpr const char* macro_presentation_type = "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";
// Indexes in the namespace lists below.
constexpr int p = 0;
constexpr int a = 1;
constexpr int r = 2;

// The relationship ids of p:presentation/p:sldIdLst/p:sldId, in order.
class slide_list_reader final : public xml::handler {
 public:
  explicit slide_list_reader(const std::string& part) : part_(part) {}

  void start_element(const xml::element& e) override {
    ++depth_;
    if (depth_ == 1) {
      if (!e.is(p, "presentation"))
        throw ooxml::package_error("the main part " + part_ + " has no p:presentation element");
    } else if (depth_ == 2) {
      in_list_ = !list_seen_ && e.is(p, "sldIdLst");
      list_seen_ = list_seen_ || in_list_;
    } else if (depth_ == 3 && in_list_ && e.is(p, "sldId")) {
      auto id = e.attribute(r, "id");
      if (!id) throw ooxml::package_error("a p:sldId of " + part_ + " has no r:id");
      ids.push_back(std::move(*id));
    }
  }
  void end_element() override {
    if (depth_-- == 2) in_list_ = false;
  }
  void characters(std::string_view) override {}

  std::vector<std::string> ids;

 private:
  const std::string& part_;
  int depth_ = 0;
  bool in_list_ = false;
  bool list_seen_ = false;
};

enum class place : std::uint8_t { other, slide, common, tree, shape, body, paragraph, run, field, text };

class slide_reader final : public xml::handler {
 public:
  slide_reader(first_hit& hit, const std::string& part) : hit_(hit), part_(part) { stack_.reserve(xml::max_depth); }

  void start_element(const xml::element& e) override {
    if (stack_.empty()) {
      if (!e.is(p, "sld")) throw ooxml::package_error("the slide " + part_ + " has no p:sld element");
      stack_.push_back(place::slide);
      return;
    }
    place next = place::other;
    switch (stack_.back()) {
      case place::other:
      case place::text:
        break;
      case place::slide:
        if (!common_seen_ && e.is(p, "cSld")) {
          common_seen_ = true;
          next = place::common;
        }
        break;
      case place::common:
        if (!tree_seen_ && e.is(p, "spTree")) {
          tree_seen_ = true;
          next = place::tree;
        }
        break;
      case place::tree:
        // Of the six shape elements only p:sp has text; groups, frames,
        // connectors, pictures and content parts are passed over whole.
        if (e.is(p, "sp")) {
          next = place::shape;
          text_.clear();
          paragraphs_ = 0;
          body_seen_ = false;
        }
        break;
      case place::shape:
        if (!body_seen_ && e.is(p, "txBody")) {
          body_seen_ = true;
          next = place::body;
        }
        break;
      case place::body:
        if (e.is(a, "p") && !hit_.found()) {
          next = place::paragraph;
          if (paragraphs_++ > 0) text_ += '\n';
        }
        break;
      case place::paragraph:
        if (e.ns() == a) {
          if (e.named("r")) {
            next = place::run;
            t_seen_ = false;
          } else if (e.named("fld")) {
            next = place::field;
            t_seen_ = false;
          } else if (e.named("br")) {
            text_ += '\v';
          }
        }
        break;
      case place::run:
      case place::field:
        // The first a:t is the run's text, as a reader that looks it up finds it.
        if (!t_seen_ && e.is(a, "t")) {
          t_seen_ = true;
          next = place::text;
        }
        break;
    }
    stack_.push_back(next);
  }

  void end_element() override {
    const place ended = stack_.back();
    stack_.pop_back();
    if (ended == place::shape) {
      hit_.offer(text_);
    } else if (ended == place::run && !t_seen_) {
      throw ooxml::package_error("a text run (a:r) of " + part_ + " has no a:t");
    }
  }

  void characters(std::string_view chars) override {
    if (stack_.back() != place::text) return;
    if (text_.size() + chars.size() > xml::max_text_length)
      throw ooxml::package_error("a shape of " + part_ + " has a text longer than " +
                                 std::to_string(xml::max_text_length) + " bytes");
    text_ += chars;
  }

 private:
  first_hit& hit_;
  const std::string& part_;
  std::vector<place> stack_;
  bool common_seen_ = false;
  bool tree_seen_ = false;
  bool body_seen_ = false;
  bool t_seen_ = false;
  int paragraphs_ = 0;
  std::string text_;
};

}  // namespace

search_job_result search_pptx(const search_request& request) {
  const ooxml::package package(request.file_path);
  const std::string main = package.main_part();
  const auto type = package.content_type(main);
  if (!type) throw ooxml::package_error("[Content_Types].xml names no content type for the main part '" + main + "'");
  if (*type != presentation_type && *type != macro_presentation_type)
    throw ooxml::package_error("file '" + request.file_path + "' is not a PowerPoint file, content type is '" +
                               *type + "'");

  const xml::namespace_list namespaces{ooxml::uri::presentationml, ooxml::uri::drawingml,
                                       ooxml::uri::relationships_ns};
  const std::string quoted_main = "'" + main + "'";
  slide_list_reader list(quoted_main);
  package.parse_part(main, namespaces, list, ooxml::package::index_part_limit);

  // Every slide the list names must be there, so the whole list is resolved
  // before the first slide is read.
  const std::vector<ooxml::relationship> rels = package.part_relationships(main);
  std::vector<std::string> slides;
  for (const std::string& id : list.ids) {
    const auto rel = std::find_if(rels.begin(), rels.end(), [&id](const auto& x) { return x.id == id; });
    if (rel == rels.end())
      throw ooxml::package_error("the slide list of " + quoted_main + " names '" + id +
                                 "', which is no relationship of that part");
    slides.push_back(package.target_part(*rel, main));
  }

  // Every slide is parsed to its end, so one that does not parse fails the
  // file even after a hit; text is gathered only until the first hit.
  first_hit hit(request);
  for (const std::string& slide : slides) {
    const std::string quoted_slide = "'" + slide + "'";
    slide_reader reader(hit, quoted_slide);
    package.parse_part(slide, namespaces, reader);
  }
  return hit.finish();
}

}  // namespace ferrith::readers
