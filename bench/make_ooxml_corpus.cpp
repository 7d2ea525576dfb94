// make-ooxml-corpus DIRECTORY [--docx N] [--pptx N] [--text FOLDER]
//
// Writes a reproducible corpus of .docx and .pptx packages (ZIP archives made
// with libzip, members deflated) whose parts look like those office suites
// write: paragraphs of several formatted runs, hyperlinks, bookmarks, tabs and
// breaks, tables, section properties; slides with title and body placeholders,
// text boxes, pictures, tables and groups, with layouts and masters beside
// them. The words come from the .txt files of FOLDER when given (the text
// corpus), else from a built-in list in several scripts. The same arguments
// always give the same files.

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A small generator with a fixed sequence everywhere (std distributions are not).
class random_source {
 public:
  // An all-zero state would stay zero for good, since shifts and xors of zero give zero; the added
  // 1 makes seed 0 start from state 1.
  explicit random_source(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // Advances the state by three xor-shifts and returns it multiplied. The product is not stored,
  // so the sequence depends on the shifts alone. Unsigned arithmetic wraps at 64 bits, the same on
  // every platform.
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Gives 0 to n - 1 and takes one step of the sequence, so an added, removed or reordered call
  // changes everything drawn after it. n must not be 0, as the remainder would be undefined.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // below(100) is 0 to 99, so 0 percent never holds and 100 always does. A step is used up
  // whatever the answer.
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

const char* const built_in_words[] = {
    "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on", "not",
    "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they", "you", "were",
    "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when", "will", "would",
    "who", "so", "no", "report", "quarterly", "revenue", "growth", "market", "customer", "project", "schedule",
    "budget", "analysis", "strategy", "meeting", "summary", "results", "department", "finance", "contract",
    "agreement", "section", "appendix", "figure", "table", "reference", "document", "policy", "review",
    "Straße", "Größe", "Übersicht", "événement", "déjà", "niño", "año", "ΣΊΣΥΦΟΣ", "λόγος", "Москва",
    "отчёт", "данные", "東京", "報告書", "数据", "İstanbul", "çalışma", "Łódź", "zażółć", "café", "naïve",
};

// Collects whitespace-separated words, with their punctuation and repeats, from the .txt files at
// any depth below the folder. Falls back to the built-in list when the folder is empty or yields
// no word.
std::vector<std::string> load_words(const std::string& folder) {
  std::vector<std::string> words;
  if (!folder.empty()) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
    // Directory iteration has no specified order. Without the sort the word indexes, and so all
    // generated text, could differ between machines.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::string word;
      // The 200000 limit counts words over all files together. The length test counts bytes, not
      // letters: a word of 20 two-byte Cyrillic letters has 40 bytes and is left out.
      while (in >> word && words.size() < 200000)
        if (word.size() < 40) words.push_back(word);
      // The inner loop ends at the limit for one file only; this keeps the remaining files from
      // being opened.
      if (words.size() >= 200000) break;
    }
  }
  // Guarantees a non-empty list, which phrase() needs because it takes a remainder by the list's
  // size.
  if (words.empty())
    for (const char* w : built_in_words) words.emplace_back(w);
  return words;
}

// Makes text fit for XML content and for double-quoted attributes. Control characters other than
// tab and newline are dropped, carriage return among them, because XML 1.0 allows few of them.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative there, fail the comparison and vanish from the text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

// Builds the XML of document and slide parts as strings. Every method that makes a random choice
// draws from the one generator in rnd_, so the content of a part depends on all calls made before
// it.
class corpus_writer {
 public:
  corpus_writer(std::vector<std::string> words, std::uint64_t seed) : words_(std::move(words)), rnd_(seed) {}

  // Both bounds are inclusive: phrase(2, 6) adds below(5), which is 0 to 4, to 2. max_words must
  // not be less than min_words, or the unsigned subtraction wraps round. The words come back
  // unescaped, so callers pass them through escape() or a method that does.
  std::string phrase(std::size_t min_words, std::size_t max_words) {
    const std::size_t n = min_words + rnd_.below(max_words - min_words + 1);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ' ';
      out += words_[rnd_.below(words_.size())];
    }
    return out;
  }

  // Eight upper-case hexadecimal digits from the low 32 bits of one draw, padded with zeros:
  // 0x1A2B becomes 00001A2B.
  std::string hex_id() {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(rnd_.next() & 0xFFFFFFFFu));
    return buffer;
  }

  // --- WordprocessingML ---------------------------------------------------

  std::string word_run(const std::string& text) {
    // Each property is drawn independently, so a run can have several or none; with none, the
    // w:rPr element is left out altogether.
    std::string rpr;
    if (rnd_.chance(40)) rpr += "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>";
    if (rnd_.chance(15)) rpr += "<w:b/><w:bCs/>";
    if (rnd_.chance(10)) rpr += "<w:i/><w:iCs/>";
    // w:sz counts half-points: 18 + 2 * (0 to 7) gives 18 to 32, that is 9 to 16 points.
    if (rnd_.chance(30)) rpr += "<w:sz w:val=\"" + std::to_string(18 + 2 * rnd_.below(8)) + "\"/>";
    if (rnd_.chance(20)) rpr += "<w:lang w:val=\"en-US\"/>";
    std::string out = "<w:r w:rsidRPr=\"" + hex_id() + "\">";
    if (!rpr.empty()) out += "<w:rPr>" + rpr + "</w:rPr>";
    if (rnd_.chance(3)) out += "<w:tab/>";
    // word_paragraph() ends its plain runs with a space. Without xml:space="preserve" a consumer
    // may trim it and join the last word of one run to the first of the next.
    out += "<w:t xml:space=\"preserve\">" + escape(text) + "</w:t>";
    if (rnd_.chance(2)) out += "<w:br/>";
    return out + "</w:r>";
  }

  std::string word_paragraph() {
    std::string out = "<w:p w14:paraId=\"" + hex_id() + "\" w14:textId=\"77777777\" w:rsidR=\"" + hex_id() +
                      "\" w:rsidRDefault=\"" + hex_id() + "\"><w:pPr><w:pStyle w:val=\"" +
                      (rnd_.chance(10) ? "Heading1" : "Normal") +
                      "\"/><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/>"
                      "<w:rPr><w:lang w:val=\"en-US\"/></w:rPr></w:pPr>";
    // The bookmark starts and ends at the same place, so it encloses no text and only puts extra
    // elements before the runs.
    if (rnd_.chance(5)) out += "<w:bookmarkStart w:id=\"0\" w:name=\"_Ref" + hex_id() + "\"/><w:bookmarkEnd w:id=\"0\"/>";
    const std::size_t runs = 1 + rnd_.below(6);
    for (std::size_t i = 0; i < runs; ++i) {
      // rId1 has to stay the hyperlink entry in the relationships that write_docx() stores beside
      // the document. The link text gets no trailing space, so it touches the run after it.
      if (rnd_.chance(4))
        out += "<w:hyperlink r:id=\"rId1\" w:history=\"1\">" + word_run(phrase(1, 4)) + "</w:hyperlink>";
      else
        out += word_run(phrase(2, 18) + " ");
    }
    return out + "</w:p>";
  }

  // Two to seven rows of three cells. Cell text is a single plain run written here, not by
  // word_run(), so it has no formatting, tabs or breaks.
  std::string word_table() {
    std::string out =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>"
        "<w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
    const std::size_t rows = 2 + rnd_.below(6);
    for (std::size_t r = 0; r < rows; ++r) {
      out += "<w:tr>";
      // Three cells, to match the three w:gridCol entries above; change both together.
      for (int c = 0; c < 3; ++c)
        out += "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>" + escape(phrase(1, 4)) +
               "</w:t></w:r></w:p></w:tc>";
      out += "</w:tr>";
    }
    return out + "</w:tbl>";
  }

  // Adds whole blocks, about 4 in 100 of them tables, until the string reaches target_bytes. The
  // XML header counts towards the target, while the last block and the closing tags go beyond it,
  // so the result is somewhat larger than asked.
  std::string word_document(std::size_t target_bytes) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
        "xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\"><w:body>";
    while (out.size() < target_bytes) out += rnd_.chance(4) ? word_table() : word_paragraph();
    // The final section's w:sectPr must be the last child of w:body, hence its place after the
    // loop.
    return out +
           "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
           "w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
           "</w:body></w:document>";
  }

  // --- PresentationML -----------------------------------------------------

  std::string draw_paragraph(const std::string& text) {
    // One bulleted paragraph with a single run and fixed formatting; it draws nothing. The
    // negative indent equals the margin, so the bullet hangs to the left of the text. The bullet
    // is already a character reference and must not go through escape().
    return "<a:p><a:pPr marL=\"342900\" indent=\"-342900\"><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/>"
           "</a:pPr><a:r><a:rPr lang=\"en-US\" sz=\"2000\" dirty=\"0\"><a:solidFill><a:srgbClr val=\"1F497D\"/>"
           "</a:solidFill><a:latin typeface=\"Calibri\"/></a:rPr><a:t>" +
           escape(text) + "</a:t></a:r><a:endParaRPr lang=\"en-US\" sz=\"2000\" dirty=\"0\"/></a:p>";
  }

  // paragraphs is inserted as it is and must already be XML, as draw_paragraph() returns it. An
  // empty placeholder leaves out p:ph, which makes the shape a plain text box; a null pointer is
  // not allowed, since its first character is read.
  std::string shape(int id, const char* placeholder, const std::string& paragraphs) {
    std::string ph = placeholder[0] ? std::string("<p:ph type=\"") + placeholder + "\"/>" : "";
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id) +
           "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph +
           "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" y=\"274638\"/><a:ext cx=\"8229600\" "
           "cy=\"1143000\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr><a:normAutofit/></a:bodyPr><a:lstStyle/>" +
           paragraphs + "</p:txBody></p:sp>";
  }

  // The title and body are in every slide; the text box, picture, table and group are each drawn
  // separately, so a slide may have all or none of them.
  std::string slide() {
    std::string tree;
    // Id 1 belongs to the root group written in the return statement. The counter moves only when
    // an object is added, so the ids on a slide are unique and without gaps.
    int id = 2;
    tree += shape(id++, "title", draw_paragraph(phrase(2, 6)));
    std::string body;
    // Two to eight bullet points.
    const std::size_t points = 2 + rnd_.below(7);
    for (std::size_t i = 0; i < points; ++i) body += draw_paragraph(phrase(3, 14));
    tree += shape(id++, "body", body);
    if (rnd_.chance(30)) tree += shape(id++, "", draw_paragraph(phrase(2, 10)));
    // rId2 is the image entry in the relationships write_pptx() stores for each slide; the two
    // must agree.
    if (rnd_.chance(25))
      tree += "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id++) +
              "\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/>"
              "<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:prstGeom prst=\"rect\"><a:avLst/>"
              "</a:prstGeom></p:spPr></p:pic>";
    if (rnd_.chance(20)) {
      tree += "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id++) +
              "\" name=\"Table\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" "
              "y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm><a:graphic><a:graphicData "
              "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>";
      for (int r = 0; r < 3; ++r) {
        tree += "<a:tr h=\"370840\">";
        for (int c = 0; c < 3; ++c) tree += "<a:tc><a:txBody><a:bodyPr/>" + draw_paragraph(phrase(1, 3)) + "</a:txBody></a:tc>";
        tree += "</a:tr>";
      }
      tree += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    }
    if (rnd_.chance(15)) {
      // The group takes its id in a statement of its own before its member does, so the order of
      // the two increments is fixed.
      const int group = id++;
      const std::string member = shape(id++, "", draw_paragraph(phrase(1, 5)));
      tree += "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"" + std::to_string(group) +
              "\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" + member + "</p:grpSp>";
    }
    // The whole shape tree exists by now, so the draw for show="0", which marks about one slide in
    // twenty as hidden, is the last one of the slide.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:sld "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"" +
           std::string(rnd_.chance(5) ? " show=\"0\"" : "") +
           "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
           "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>" +
           tree + "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  }

  // Lets the package writers choose sizes and slide counts from the same sequence as the text.
  std::size_t below(std::size_t n) { return rnd_.below(n); }

 private:
  std::vector<std::string> words_;
  random_source rnd_;
};

// Leaves the Relationships element open: each user appends its rel() entries and then the closing
// tag.
const std::string rels_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const std::string rel_base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Nothing is escaped here, so the arguments must be fit for an attribute. Ids need to be unique
// within one .rels part. Internal targets are relative to the folder of the source part; external
// marks a target as outside the package, so that it is not looked up as a part.
std::string rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + rel_base + type + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}

// The defaults go by file extension. A part with a more specific type than plain XML, such as a
// main document or a slide, needs an entry in overrides.
std::string types(const std::string& overrides) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>" +
         overrides + "</Types>";
}

// Part names begin with a slash, ZIP member names do not: "/word/document.xml" here is the member
// "word/document.xml". type is only the end of the content type, after the common prefix.
std::string override_of(const std::string& part, const std::string& type) {
  return "<Override PartName=\"" + part + "\" ContentType=\"application/vnd.openxmlformats-officedocument." + type +
         "\"/>";
}

// Stores the members in the order given and throws std::runtime_error when the archive cannot be
// created, added to or closed.
void write_package(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  int error = 0;
  // ZIP_TRUNCATE discards the content of an existing file, so a repeated run replaces packages
  // instead of adding to them.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, content] : members) {
    // The last argument 0 leaves ownership with the caller: libzip neither copies nor frees the
    // bytes, and reads them as late as zip_close(). The members must therefore stay alive and
    // unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error(std::string("zip_file_add: ") + zip_strerror(zip));
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    // A fixed time; otherwise the time of the run would be recorded and equal arguments would give
    // differing archives.
    zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), 1700000000, 0);
  }
  // Compression and writing happen here, so a full disk, for instance, shows up at this call and
  // not when members are added.
  if (zip_close(zip) != 0) throw std::runtime_error(std::string("zip_close: ") + zip_strerror(zip));
}

// A PNG signature followed by constant filler: it occupies a media member but is not a picture
// that can be decoded.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, '\x7f');

void write_docx(corpus_writer& w, const std::string& path) {
  // Sizes spread from 8 KB to about 2 MB of document.xml, most of them small.
  const std::size_t sizes[] = {8000, 20000, 40000, 80000, 150000, 300000, 600000, 2000000};
  const std::size_t pick = sizes[w.below(8)];
  // Picks a target between half the chosen size and all of it: for 8000, 4000 plus 0 to 4000.
  const std::size_t size = pick / 2 + w.below(pick / 2 + 1);
  // The temporary list of members lives until write_package() returns, which covers the late
  // reading by libzip.
  write_package(path, {
      {"[Content_Types].xml",
       types(override_of("/word/document.xml", "wordprocessingml.document.main+xml") +
             override_of("/word/styles.xml", "wordprocessingml.styles+xml"))},
      {"_rels/.rels", rels_head + rel("rId1", "officeDocument", "word/document.xml") + "</Relationships>"},
      {"word/document.xml", w.word_document(size)},
      {"word/_rels/document.xml.rels",
       rels_head + rel("rId1", "hyperlink", "https://example.org/", true) + rel("rId2", "styles", "styles.xml") +
           "</Relationships>"},
      {"word/styles.xml",
       "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
       "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style></w:styles>"},
  });
}

void write_pptx(corpus_writer& w, const std::string& path) {
  // 3 plus 0 to 37, so 3 to 40 slides.
  const std::size_t slides = 3 + w.below(38);
  std::vector<std::pair<std::string, std::string>> members;
  std::string overrides = override_of("/ppt/presentation.xml", "presentationml.presentation.main+xml") +
                          override_of("/ppt/slideMasters/slideMaster1.xml", "presentationml.slideMaster+xml") +
                          override_of("/ppt/slideLayouts/slideLayout1.xml", "presentationml.slideLayout+xml");
  std::string list;
  std::string prs_rels = rels_head + rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml");
  // One pass extends the content types, the slide list and the presentation's relationships
  // together, so that every slide is known to all three.
  for (std::size_t i = 1; i <= slides; ++i) {
    const std::string n = std::to_string(i);
    overrides += override_of("/ppt/slides/slide" + n + ".xml", "presentationml.slide+xml");
    // Slide ids start at 256, the lowest value the format allows. rId1 is the slide master, so
    // slide i uses rId(i + 1): slide 3 has id 258 and rId4, and the relationship on the next line
    // must use the same number.
    list += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    prs_rels += rel("rId" + std::to_string(i + 1), "slide", "slides/slide" + n + ".xml");
    members.emplace_back("ppt/slides/slide" + n + ".xml", w.slide());
    // Each slide gets the image relationship, whether or not it drew a picture, so rId2 always
    // resolves.
    members.emplace_back("ppt/slides/_rels/slide" + n + ".xml.rels",
                         rels_head + rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                             rel("rId2", "image", "../media/image1.png") + "</Relationships>");
  }
  // Has to come after the loop, which completes overrides; the content types therefore follow the
  // slides in the archive.
  members.emplace_back("[Content_Types].xml", types(overrides));
  members.emplace_back("_rels/.rels", rels_head + rel("rId1", "officeDocument", "ppt/presentation.xml") + "</Relationships>");
  members.emplace_back(
      "ppt/presentation.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:presentation "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:sldMasterIdLst><p:sldMasterId "
      "id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>" +
          list + "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\" type=\"screen4x3\"/><p:notesSz cx=\"6858000\" "
                 "cy=\"9144000\"/></p:presentation>");
  members.emplace_back("ppt/_rels/presentation.xml.rels", prs_rels + "</Relationships>");
  // One more generated tree serves as both layout and master. Neither is in the slide list, so its
  // text lies beside the deck's slides, not in them.
  const std::string layout_tree = w.slide();
  members.emplace_back("ppt/slideLayouts/slideLayout1.xml", layout_tree);
  members.emplace_back("ppt/slideMasters/slideMaster1.xml", layout_tree);
  members.emplace_back("ppt/media/image1.png", png);
  write_package(path, members);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make-ooxml-corpus DIRECTORY [--docx N] [--pptx N] [--text FOLDER]\n";
    return 2;
  }
  const std::string out = argv[1];
  std::size_t docx = 300, pptx = 200;
  std::string text_folder;
  // Options are read as pairs of flag and value. A last flag without a value is ignored, and an
  // unknown flag is skipped with its value.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    // strtoul gives 0 for text that is not a number, which means no files of that kind.
    if (flag == "--docx") docx = std::strtoul(argv[i + 1], nullptr, 10);
    else if (flag == "--pptx") pptx = std::strtoul(argv[i + 1], nullptr, 10);
    else if (flag == "--text") text_folder = argv[i + 1];
  }
  try {
    std::filesystem::create_directories(out);
    // One writer with a fixed seed makes all the files. Raising --docx keeps the earlier documents
    // as they were, but changes the decks, which start from wherever the documents left the
    // sequence.
    corpus_writer w(load_words(text_folder), 20261221);
    char name[64];
    for (std::size_t i = 0; i < docx; ++i) {
      // The number is padded to at least four digits, so names sort in order of creation up to
      // 9999. The leading slash joins the name to the directory.
      std::snprintf(name, sizeof name, "/doc%04zu.docx", i);
      write_docx(w, out + name);
    }
    for (std::size_t i = 0; i < pptx; ++i) {
      std::snprintf(name, sizeof name, "/deck%04zu.pptx", i);
      write_pptx(w, out + name);
    }
  } catch (const std::exception& e) {
    // Reached, for example, when the text folder does not exist or a package cannot be written.
    // Packages finished before the failure stay in place.
    std::cerr << "make-ooxml-corpus: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
