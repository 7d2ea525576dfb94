// workbook-bench [--cells N] [--dir DIR] [--no-peer]
//
// Generates a workbook of N cells (default 1,000,000: 20 columns, half numbers
// and half shared strings, as office suites write them) whose only cell with
// the words is the last one, as .xlsx (our generator, libzip) and as .xls
// (LibreOffice's conversion of the same workbook), plus an .xlsx of N/10 cells
// to show that memory does not follow the number of cells. Then, for each
// file: the per-file search's best wall time of 3 runs in a child process,
// its cells per second and the child's peak RSS (and, as numeric_s, the time
// for words that could be in a number's text, so that every number is turned
// into its text); and the peer, LibreOffice's
// `soffice --headless --convert-to csv` of the same file plus `grep -i -F` of
// the words, run once, with the ratio of the wall times. Files are kept in DIR
// (default bench/corpus/workbooks) for later runs.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "readers/ooxml_package.h"
#include "result_dictionary.h"
#include "search_job.h"

namespace {

namespace fs = std::filesystem;
constexpr int columns = 20;
// The sheet's last shared string spells this "Needle Words", so a hit depends on matching without
// regard to case, as the peer's `grep -i` does.
const std::string words = "needle words";
// Words that could be in a number's text and are in none: every number is
// turned into its text.
const std::string numeric_words = "-123.456e+78";

// Zero-based column number to letters. The letters have no zero digit, so `c` is first made
// one-based and each step takes (c - 1) % 26: 0 gives "A", 25 gives "Z", and 26 becomes 27, which
// yields "A" twice, "AA".
std::string column_name(int c) {
  std::string s;
  for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

void add_member(zip_t* zip, const std::string& name, std::string content) {
  // The archive reads this buffer only in zip_close, long after `content` is gone, so it needs its
  // own copy. It must come from malloc because the final argument 1 below tells libzip to release
  // it with free().
  auto* copy = static_cast<char*>(std::malloc(content.size()));
  std::memcpy(copy, content.data(), content.size());
  zip_source_t* src = zip_source_buffer(zip, copy, content.size(), 1);
  if (src == nullptr || zip_file_add(zip, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
    std::cerr << "cannot add " << name << ": " << zip_strerror(zip) << "\n";
    std::exit(1);
  }
}

void make_xlsx(const std::string& path, long cells) {
  // Rounded up, so a remainder gets a short last row: 1,000,000 cells make 50,000 rows, 45 cells
  // make 3 with 5 cells in the last.
  const long rows = (cells + columns - 1) / columns;
  const int pool = 1000;
  std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"http://schemas."
                        "openxmlformats.org/spreadsheetml/2006/main\" count=\"" + std::to_string(cells / 2) +
                        "\" uniqueCount=\"" + std::to_string(pool + 1) + "\">";
  for (int i = 0; i < pool; ++i) strings += "<si><t xml:space=\"preserve\">Item Number " + std::to_string(i) + "</t></si>";
  // Appended after the `pool` numbered strings, so its index is exactly `pool` (1000). The cell
  // loop below relies on that.
  strings += "<si><t xml:space=\"preserve\">The Needle Words</t></si></sst>";

  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"http://schemas."
      "openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships\"><dimension ref=\"A1:" + column_name(columns - 1) + std::to_string(rows) +
      "\"/><sheetData>";
  // Counts cells over all rows, not per row: it ends the last row early and identifies the final
  // cell.
  long made = 0;
  for (long r = 1; r <= rows; ++r) {
    const std::string row = std::to_string(r);
    sheet += "<row r=\"" + row + "\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\">";
    for (int c = 0; c < columns && made < cells; ++c, ++made) {
      const std::string ref = column_name(c) + row;
      // The final cell is tested first, so it points at the needle string whichever column it
      // falls in. Elsewhere even columns hold numbers (row 1, column 0: 37.25) and odd ones string
      // indexes (row 1, column 1: 8, "Item Number 8"). The `% pool` keeps those indexes in 0 to
      // 999, so no earlier cell can refer to index 1000.
      if (made + 1 == cells)
        sheet += "<c r=\"" + ref + "\" s=\"0\" t=\"s\"><v>" + std::to_string(pool) + "</v></c>";
      else if (c % 2 == 0)
        sheet += "<c r=\"" + ref + "\" s=\"0\" t=\"n\"><v>" + std::to_string((r * 37 + c) % 100000) + ".25</v></c>";
      else
        sheet += "<c r=\"" + ref + "\" s=\"0\" t=\"s\"><v>" + std::to_string((r * 7 + c) % pool) + "</v></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";

  const std::string ct = "http://schemas.openxmlformats.org/package/2006/content-types";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  int error = 0;
  // ZIP_TRUNCATE drops whatever an existing file holds, so the package contains just the members
  // added below.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) {
    std::cerr << "cannot create " << path << "\n";
    std::exit(1);
  }
  add_member(zip, "[Content_Types].xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"" + ct +
                 "\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+"
                 "xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/"
                 "workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
                 "main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd."
                 "openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override PartName=\"/xl/"
                 "sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                 "sharedStrings+xml\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd."
                 "openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
  // Readers find the sheet by following links: this part names the workbook, the workbook names
  // its sheet by relationship id, and the workbook's own relationships turn that id into a part
  // name.
  add_member(zip, "_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
             "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + rel +
                 "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  add_member(zip, "xl/workbook.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
             "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId2\"/></sheets></workbook>");
  // rId2 has to stay the worksheet's id, since xl/workbook.xml refers to it. The sheet's target is
  // also the part name that parse_floor opens.
  add_member(zip, "xl/_rels/workbook.xml.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
             "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + rel +
                 "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                 "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel +
                 "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
  // One cell format is enough: every cell is written with s="0", the index of this single xf.
  add_member(zip, "xl/styles.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/"
             "spreadsheetml/2006/main\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>");
  add_member(zip, "xl/sharedStrings.xml", std::move(strings));
  add_member(zip, "xl/worksheets/sheet1.xml", std::move(sheet));
  // The members are compressed and written here, so a full disk or an unwritable folder shows up
  // at this call rather than in add_member.
  if (zip_close(zip) != 0) {
    std::cerr << "cannot write " << path << "\n";
    std::exit(1);
  }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Travels from child to parent as raw bytes through a pipe, so it must stay trivially copyable: no
// strings or pointers. The child fills the time and the hit, the parent the peak memory.
struct measured {
  double best_seconds = 0;
  long peak_rss_kib = 0;
  bool hit = false;
};

// Runs the search 3 times in a child process: its best time and peak RSS.
measured measure_ours(const std::string& path, const std::string& words) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  // Peak RSS is a high-water mark that a process cannot lower again, so each measurement gets a
  // new process.
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    measured m;
    m.best_seconds = 1e9;
    for (int i = 0; i < 3; ++i) {
      // Entries left by the previous run would otherwise still occupy memory during this one.
      ferrith::resultdic.clear();
      const auto t0 = std::chrono::steady_clock::now();
      const auto outcome = ferrith::search_string_in_file(path, words);
      m.best_seconds = std::min(m.best_seconds, seconds_since(t0));
      // A result equal to the path counts as a hit; any other text is passed on to stderr. Each
      // run overwrites the flag, so the last one decides.
      m.hit = outcome == path;
      if (outcome && !m.hit) std::cerr << *outcome << "\n";
    }
    if (write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(1);
    // _exit rather than exit: the child inherited the parent's unflushed stdout, and a normal exit
    // would print those table lines a second time.
    _exit(0);
  }
  // With this copy of the write end open, the read below would never see end of file if the child
  // died before writing, and would wait forever.
  close(fds[1]);
  measured m;
  // Blocks until the child has done all its runs. If nothing arrives, `m` keeps its defaults and
  // counts as no hit.
  if (read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) std::cerr << "the measuring child failed\n";
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child; a total over all children would mix in soffice. It
  // comes after the read, which overwrites the whole struct. Linux gives ru_maxrss in KiB.
  wait4(child, &status, 0, &usage);
  m.peak_rss_kib = usage.ru_maxrss;
  return m;
}

// The floor of any reader built on the package unit and its parser: the
// worksheet part parsed with callbacks that do nothing. Best of 3, seconds.
double parse_floor(const std::string& path) {
  struct nothing final : ferrith::xml::handler {
    void start_element(const ferrith::xml::element&) override {}
    void end_element() override {}
    void characters(std::string_view) override {}
  } events;
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    // Constructed inside the timed section, so opening the package is part of the floor.
    const ferrith::ooxml::package package(path);
    package.parse_part("/xl/worksheets/sheet1.xml", {"http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
                       events);
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

bool have_soffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

int run(const std::string& command) { return std::system(command.c_str()); }

// Single-quotes `s` for the shell. A quote inside closes the string, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The peer: LibreOffice's conversion to CSV, then grep. Seconds, or -1.
double measure_peer(const std::string& path, const std::string& profile) {
  const fs::path out = fs::path(profile).parent_path() / "csv";
  // Emptied before each conversion, so a CSV from an earlier file cannot pass for this one's
  // result.
  fs::remove_all(out);
  fs::create_directories(out);
  const auto t0 = std::chrono::steady_clock::now();
  // A profile of its own keeps this run apart from a LibreOffice the user already has open.
  const int converted = run("soffice --headless -env:UserInstallation=file://" + profile +
                            " --convert-to csv --outdir " + quote(out.string()) + " " + quote(path) +
                            " >/dev/null 2>&1");
  const fs::path csv = out / (fs::path(path).stem().string() + ".csv");
  // The words are in the last row, so grep reads the whole CSV before it can stop. Its time counts
  // towards the peer's.
  const int found = run("grep -q -i -F " + quote(words) + " " + quote(csv.string()));
  const double t = seconds_since(t0);
  if (converted != 0 || !fs::exists(csv) || found != 0) {
    std::cerr << "the peer did not convert or find the words in " << path << "\n";
    return -1;
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  long cells = 1'000'000;
  std::string dir = "bench/corpus/workbooks";
  bool peer = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without its value fails the `i + 1 < argc` test and falls through to
    // the usage message.
    if (a == "--cells" && i + 1 < argc) cells = std::atol(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--no-peer") peer = false;
    else {
      std::cerr << "usage: workbook-bench [--cells N] [--dir DIR] [--no-peer]\n";
      return 2;
    }
  }
  fs::create_directories(dir);
  dir = fs::absolute(dir).string();
  const std::string profile = dir + "/lo-profile";
  const bool soffice = have_soffice();
  if (!soffice) std::cerr << "soffice not found: no .xls file and no peer (apt-get install libreoffice-calc)\n";

  const std::string big = dir + "/cells-" + std::to_string(cells) + ".xlsx";
  const std::string small = dir + "/cells-" + std::to_string(cells / 10) + ".xlsx";
  const std::string big_xls = dir + "/cells-" + std::to_string(cells) + ".xls";
  // Files are reused by name, and the name carries only the cell count. After a change to
  // make_xlsx, delete the old files or they will still be measured.
  if (!fs::exists(big)) make_xlsx(big, cells);
  if (!fs::exists(small)) make_xlsx(small, cells / 10);
  if (soffice && !fs::exists(big_xls)) {
    // Converted in a side folder and renamed into place, so an interrupted conversion leaves no
    // partial .xls that a later run would take as finished. The default's 50,000 rows fit the
    // format's limit of 65,536.
    const std::string tmp = dir + "/xls-tmp";
    fs::create_directories(tmp);
    run("soffice --headless -env:UserInstallation=file://" + profile + " --convert-to xls --outdir " + quote(tmp) +
        " " + quote(big) + " >/dev/null 2>&1");
    fs::rename(tmp + "/" + fs::path(big).stem().string() + ".xls", big_xls);
  }
  if (soffice && peer) measure_peer(small, profile);  // LibreOffice's first start makes its profile

  std::printf("%-22s %9s %8s %12s %11s %8s %7s %10s\n", "file", "cells", "ours_s", "cells_per_s", "peak_rssMiB",
              "peer_s", "ratio", "numeric_s");
  const struct {
    std::string path;
    long cells;
  } files[] = {{small, cells / 10}, {big, cells}, {big_xls, cells}};
  for (const auto& f : files) {
    // The .xls is missing when soffice is not installed, but one kept from an earlier run is still
    // measured.
    if (!fs::exists(f.path)) continue;
    const measured m = measure_ours(f.path, words);
    if (!m.hit) std::cerr << "no hit in " << f.path << "\n";
    // No hit is expected here, so only the time is used.
    const measured numeric = measure_ours(f.path, numeric_words);
    // -1 marks a peer that was not run or failed; the ratio is then printed as 0.0. Otherwise the
    // ratio is peer time over ours: 30 s against 1.5 s gives 20.0.
    const double p = soffice && peer ? measure_peer(f.path, profile) : -1;
    std::printf("%-22s %9ld %8.3f %12.0f %11.1f %8.2f %7.1f %10.3f\n", fs::path(f.path).filename().c_str(), f.cells,
                m.best_seconds, static_cast<double>(f.cells) / m.best_seconds,
                static_cast<double>(m.peak_rss_kib) / 1024, p, p > 0 ? p / m.best_seconds : 0.0, numeric.best_seconds);
  }
  // Runs in this process, unlike the searches, because only its time is reported.
  const double floor = parse_floor(big);
  std::printf("parse floor of %s (package unit + parser, empty callbacks): %.3f s, %.0f cells/s\n",
              fs::path(big).filename().c_str(), floor, static_cast<double>(cells) / floor);
  return 0;
}
