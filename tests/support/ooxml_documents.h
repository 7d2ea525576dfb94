#pragma once
// Small .docx and .pptx packages built from XML fragments, and a way to run the
// per-file search on them and read back what it recorded.

#include <optional>
#include <string>
#include <vector>

#include "result_dictionary.h"
#include "search_job.h"
#include "support/ooxml_fixture.h"

namespace ferrith::testing {

inline const std::string w_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline const std::string p_ns = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline const std::string a_ns = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline const std::string r_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline const std::string office_document_rel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline const std::string slide_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
inline const std::string docx_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline const std::string pptx_type =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
inline const std::string slide_type = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

// A w:document around `body` (the content of w:body), with w: and r: declared.
inline std::string word_document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" + w_ns +
         "\" xmlns:r=\"" + r_ns + "\"><w:body>" + body + "</w:body></w:document>";
}

// The members of a .docx package whose main part is `document_xml`.
inline std::vector<member> docx_members(const std::string& document_xml, const std::string& type = docx_type) {
  return {{"[Content_Types].xml", content_types({{"/word/document.xml", type}})},
          {"_rels/.rels", relationships({{"rId1", office_document_rel, "word/document.xml"}})},
          {"word/document.xml", document_xml}};
}

// A p:sld around `tree` (the content of p:spTree), with p:, a: and r: declared.
inline std::string slide(const std::string& tree, const std::string& sld_attributes = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld xmlns:p=\"" + p_ns +
         "\" xmlns:a=\"" + a_ns + "\" xmlns:r=\"" + r_ns + "\"" + sld_attributes +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" +
         tree + "</p:spTree></p:cSld></p:sld>";
}

// A p:sp whose text body holds `paragraphs` (a:p elements).
inline std::string shape(const std::string& paragraphs) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
         "<p:txBody><a:bodyPr/><a:lstStyle/>" +
         paragraphs + "</p:txBody></p:sp>";
}

// An a:p of one run per text.
inline std::string paragraph(const std::vector<std::string>& runs) {
  std::string out = "<a:p>";
  for (const std::string& t : runs) out += "<a:r><a:rPr lang=\"en-US\"/><a:t>" + t + "</a:t></a:r>";
  return out + "</a:p>";
}

// The members of a .pptx package: slides/slide<N>.xml for each of `slides`
// (N from 1), listed in p:sldIdLst in the order `order` gives (indexes into
// `slides`; all in order when empty).
inline std::vector<member> pptx_members(const std::vector<std::string>& slides, std::vector<int> order = {},
                                        const std::string& type = pptx_type) {
  if (order.empty())
    for (int i = 0; i < static_cast<int>(slides.size()); ++i) order.push_back(i);
  std::vector<std::pair<std::string, std::string>> overrides{{"/ppt/presentation.xml", type}};
  std::vector<std::vector<std::string>> rels;
  std::vector<member> members;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    overrides.emplace_back("/ppt/slides/slide" + n + ".xml", slide_type);
    rels.push_back({"rId" + std::to_string(i + 10), slide_rel, "slides/slide" + n + ".xml"});
    members.push_back({"ppt/slides/slide" + n + ".xml", slides[i]});
  }
  std::string list;
  for (int i : order)
    list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(i + 10) + "\"/>";
  members.push_back({"[Content_Types].xml", content_types(overrides)});
  members.push_back({"_rels/.rels", relationships({{"rId1", office_document_rel, "ppt/presentation.xml"}})});
  members.push_back({"ppt/presentation.xml", "<?xml version=\"1.0\"?>\n<p:presentation xmlns:p=\"" + p_ns +
                                                 "\" xmlns:r=\"" + r_ns + "\"><p:sldIdLst>" + list +
                                                 "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/></p:presentation>"});
  members.push_back({"ppt/_rels/presentation.xml.rels", relationships(rels)});
  return members;
}

// What one per-file search gave: the outcome and the entry it recorded.
struct searched {
  search_job_result outcome;
  std::optional<result_entry> entry;
};

inline searched search_file(const std::string& path, const std::string& words) {
  resultdic.clear();
  searched out{search_string_in_file(path, words), std::nullopt};
  for (auto& [file, entry] : resultdic.snapshot())
    if (file == path) out.entry = entry;
  resultdic.clear();
  return out;
}

}  // namespace ferrith::testing
