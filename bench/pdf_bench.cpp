// pdf-bench FOLDER [WORDS]: the .pdf branch against poppler's pdftotext piped
// into grep and against pdfgrep -i, on every .pdf file below FOLDER, in one run.
// WORDS (default: a word no document holds) make every page be read.
//
// Prints the pages per second of one Ferrith thread and the wall times of:
//   ferrith, 1 thread          the per-file search, one file after another
//   pdftotext | grep -qiF      one pipeline per file, one after another
//   pdfgrep -i -q              one process over all files
//   ferrith, worker pool       the program's own pool (processors + 4)
//   pdftotext | grep, parallel / pdfgrep, parallel    xargs -P <processors>
// and the ratios of the peers' times to Ferrith's. Exit status 0, or 2 for bad
// arguments or an empty folder.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "readers/pdf_glyphs.h"
#include "result_dictionary.h"
#include "search_job.h"
#include "worker_pool.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Runs a shell command and returns its wall time; the exit status is ignored
// (grep's 1 for "not found" is the expected one).
double timed_shell(const std::string& command) {
  const auto start = clock_type::now();
  const int status = std::system(command.c_str());
  (void)status;
  return seconds_since(start);
}

// Single quotes for the shell.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: pdf-bench FOLDER [WORDS]\n");
    return 2;
  }
  const std::string words = argc == 3 ? argv[2] : "zqxjv kwyrt";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1]))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "pdf-bench: no .pdf file below %s\n", argv[1]);
    return 2;
  }

  // The file list for the peers, NUL-separated, and the page count (untimed).
  const std::string list = (std::filesystem::temp_directory_path() / ("pdf-bench-" + std::to_string(getpid()))).string();
  long pages = 0;
  std::size_t bytes = 0;
  {
    std::ofstream out(list, std::ios::binary);
    for (const std::string& f : files) {
      out << f << '\0';
      bytes += std::filesystem::file_size(f);
      try {
        pages += ferrith::readers::pdf_glyph_reader(f).page_count();
      } catch (const std::exception&) {
      }
    }
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("corpus: %zu files, %ld pages, %.1f MB; %u processors; words \"%s\"\n", files.size(), pages,
              bytes / 1e6, cores, words.c_str());

  // Warm the page cache for every contender alike.
  timed_shell("xargs -0 cat < " + quoted(list) + " > /dev/null");

  std::size_t errors = 0;
  std::size_t hits = 0;
  auto start = clock_type::now();
  for (const std::string& f : files) {
    const ferrith::search_job_result outcome = ferrith::search_string_in_file(f, words);
    if (outcome) ++(*outcome == f ? hits : errors);
  }
  const double ferrith_one = seconds_since(start);
  ferrith::resultdic.clear();

  start = clock_type::now();
  {
    ferrith::worker_pool pool;
    for (const std::string& f : files) pool.submit([&f, &words] { return ferrith::search_string_in_file(f, words); });
    pool.close();
  }
  const double ferrith_pool = seconds_since(start);
  ferrith::resultdic.clear();

  const std::string pipeline = "pdftotext -q \"$0\" - | grep -qiF -- " + quoted(words);
  const double pdftotext_one =
      timed_shell("xargs -0 -n 1 sh -c " + quoted(pipeline) + " < " + quoted(list) + " 2>/dev/null");
  const double pdfgrep_one =
      timed_shell("xargs -0 pdfgrep -i -q -- " + quoted(words) + " < " + quoted(list) + " 2>/dev/null");
  const std::string parallel = "xargs -0 -P " + std::to_string(cores);
  const double pdftotext_all =
      timed_shell(parallel + " -n 1 sh -c " + quoted(pipeline) + " < " + quoted(list) + " 2>/dev/null");
  const double pdfgrep_all =
      timed_shell(parallel + " -n 4 pdfgrep -i -q -- " + quoted(words) + " < " + quoted(list) + " 2>/dev/null");
  std::filesystem::remove(list);

  std::printf("ferrith, 1 thread:            %8.3f s  %8.0f pages/s  (%zu hits, %zu error texts)\n", ferrith_one,
              pages / ferrith_one, hits, errors);
  std::printf("pdftotext | grep, 1 at a time: %7.3f s  %8.0f pages/s  ratio %.2f\n", pdftotext_one,
              pages / pdftotext_one, pdftotext_one / ferrith_one);
  std::printf("pdfgrep -i, 1 process:        %8.3f s  %8.0f pages/s  ratio %.2f\n", pdfgrep_one, pages / pdfgrep_one,
              pdfgrep_one / ferrith_one);
  std::printf("ferrith, worker pool:         %8.3f s  %8.0f pages/s\n", ferrith_pool, pages / ferrith_pool);
  std::printf("  vs pdftotext | grep, 1 at a time: ratio %.2f; parallel (%6.3f s): ratio %.2f\n",
              pdftotext_one / ferrith_pool, pdftotext_all, pdftotext_all / ferrith_pool);
  std::printf("  vs pdfgrep -i, 1 process:         ratio %.2f; parallel (%6.3f s): ratio %.2f\n",
              pdfgrep_one / ferrith_pool, pdfgrep_all, pdfgrep_all / ferrith_pool);
  return 0;
}
