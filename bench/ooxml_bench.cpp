// ooxml-bench DIRECTORY WORDS [--repeat N] [--kind docx|pptx]
//
// Searches every .docx and .pptx file directly in DIRECTORY for WORDS with the
// per-file search, on one thread, and measures the limit any reader has: libzip
// alone opening each package and inflating the same parts (a .docx's main part;
// a .pptx's main part and its slides). Prints, per kind, the megabytes of those
// parts, the best time of N passes (default 3) of each, the reader's MB/s per
// core and the ratio of the two times (with, between them, the package unit
// and parser driven with callbacks that do nothing); then, for the peer
// comparison of bench/run-ooxml, "docx_first_pass_seconds S": the reader's
// first pass over the .docx files, as the peer makes one pass.

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "readers/ooxml_package.h"
#include "result_dictionary.h"
#include "search_job.h"
#include "unicode.h"

namespace {

struct package_parts {
  std::string path;
  std::vector<std::string> members;  // ZIP member names of the parts the reader parses
  std::size_t bytes = 0;             // their inflated size
};

package_parts parts_of(const std::string& path, bool presentation) {
  package_parts out{path, {}, 0};
  const ferrith::ooxml::package package(path);
  const std::string main = package.main_part();
  out.members.push_back(main.substr(1));
  if (presentation)
    for (const auto& rel : package.part_relationships(main))
      if (rel.type == "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" && rel.part_name)
        out.members.push_back(rel.part_name->substr(1));
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  for (const std::string& m : out.members) {
    zip_stat_t st;
    if (zip != nullptr && zip_stat(zip, m.c_str(), 0, &st) == 0) out.bytes += st.size;
  }
  if (zip != nullptr) zip_discard(zip);
  return out;
}

// libzip alone: open the package, inflate the parts into one buffer, close.
std::size_t inflate_only(const package_parts& p, std::vector<char>& buffer) {
  int error = 0;
  zip_t* zip = zip_open(p.path.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) return 0;
  std::size_t total = 0;
  for (const std::string& m : p.members) {
    zip_file_t* f = zip_fopen(zip, m.c_str(), 0);
    if (f == nullptr) continue;
    for (zip_int64_t n; (n = zip_fread(f, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
    zip_fclose(f);
  }
  zip_discard(zip);
  return total;
}

// The package unit and the strict parser with callbacks that do nothing: what
// the reader costs before its own work on the events.
class no_events final : public ferrith::xml::handler {
 public:
  void start_element(const ferrith::xml::element&) override {}
  void end_element() override {}
  void characters(std::string_view) override {}
};

void parse_only(const package_parts& p) {
  const ferrith::ooxml::package package(p.path);
  no_events events;
  for (const std::string& m : p.members) package.parse_part("/" + m, {}, events);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: ooxml-bench DIRECTORY WORDS [--repeat N] [--kind docx|pptx]\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::string words = ferrith::to_lower(ferrith::trim_white_space(argv[2]));
  int repeat = 3;
  std::string only;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--kind") only = argv[i + 1];
  }
  ferrith::xml::initialize();

  double docx_first_pass = 0;
  for (const std::string kind : {"docx", "pptx"}) {
    if (!only.empty() && only != kind) continue;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == "." + kind) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) continue;

    std::vector<package_parts> parts;
    std::size_t bytes = 0;
    for (const std::string& f : files) {
      parts.push_back(parts_of(f, kind == "pptx"));
      bytes += parts.back().bytes;
    }

    double ours = 1e30, inflate = 1e30, parse = 1e30;
    std::size_t hits = 0, errors = 0;
    std::vector<char> buffer(64 * 1024);
    for (int r = 0; r < repeat; ++r) {
      ferrith::resultdic.clear();
      hits = errors = 0;
      auto start = std::chrono::steady_clock::now();
      for (const std::string& f : files) {
        const auto outcome = ferrith::search_string_in_file(f, words);
        if (outcome) (*outcome == f ? hits : errors)++;
      }
      const double pass = seconds_since(start);
      if (r == 0 && kind == "docx") docx_first_pass = pass;
      ours = std::min(ours, pass);

      start = std::chrono::steady_clock::now();
      std::size_t inflated = 0;
      for (const package_parts& p : parts) inflated += inflate_only(p, buffer);
      inflate = std::min(inflate, seconds_since(start));

      start = std::chrono::steady_clock::now();
      for (const package_parts& p : parts) parse_only(p);
      parse = std::min(parse, seconds_since(start));
      if (inflated != bytes) std::cerr << "ooxml-bench: inflated " << inflated << " of " << bytes << " bytes\n";
    }
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%s: %zu files, %.1f MB of main-part XML, %zu hits, %zu errors\n", kind.c_str(), files.size(), mb,
                hits, errors);
    std::printf("  reader       %.3f s  %.0f MB/s per core\n", ours, mb / ours);
    std::printf("  parse only   %.3f s  %.0f MB/s (package, inflate and strict XML parsing, no work per event)\n",
                parse, mb / parse);
    std::printf("  inflate only %.3f s  %.0f MB/s\n", inflate, mb / inflate);
    std::printf("  reader / inflate only: %.2fx\n", ours / inflate);
  }
  std::printf("docx_first_pass_seconds %.4f\n", docx_first_pass);
  return 0;
}
