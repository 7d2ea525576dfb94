#pragma once
// Writes small PDF files for tests: objects given as text, the cross-reference
// table computed, so each test states exactly the content it needs.

#include <cstdio>
#include <string>
#include <vector>

namespace ferrith::test {

class pdf_writer {
 public:
  // Adds an object body ("<< ... >>", a number, a stream) and returns its number.
  int add(std::string body) {
    objects_.push_back(std::move(body));
    return static_cast<int>(objects_.size());
  }

  // Replaces the body of object `number` (to refer to objects added later).
  void set(int number, std::string body) { objects_[static_cast<std::size_t>(number - 1)] = std::move(body); }

  int reserve() { return add("null"); }

  static std::string stream(const std::string& data, const std::string& extra = "") {
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
  }

  // The whole file with `trailer_extra` added to the trailer dictionary.
  std::string file(int root, const std::string& trailer_extra = "") const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + std::to_string(root) + " 0 R" +
           trailer_extra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> objects_;
};

// A document of pages 612 x 792 points, each drawn by its content stream, with
// Helvetica as /F1 on every page. `page_extra` is added to each page dictionary;
// `objects` come first, as objects 1, 2, ..., for the other texts to refer to.
inline std::string simple_pdf(const std::vector<std::string>& contents, const std::string& resources_extra = "",
                              const std::string& page_extra = "", const std::vector<std::string>& objects = {}) {
  pdf_writer w;
  for (const std::string& object : objects) w.add(object);
  const int catalog = w.reserve();
  const int pages = w.reserve();
  const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (const std::string& content : contents) {
    const int stream = w.add(pdf_writer::stream(content));
    kids += std::to_string(w.add("<< /Type /Page /Parent " + std::to_string(pages) +
                                 " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                                 std::to_string(font) + " 0 R >> " + resources_extra + " >> /Contents " +
                                 std::to_string(stream) + " 0 R" + page_extra + " >>")) +
            " 0 R ";
  }
  w.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  return w.file(catalog);
}

// Content that shows `text` (PDF string syntax without the parentheses) at x, y.
inline std::string show(const std::string& text, double x, double y, double size = 12) {
  return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text +
         ") Tj ET\n";
}

}  // namespace ferrith::test
