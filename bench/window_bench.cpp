// ferrith-window-bench: how the window behaves under a large search. Needs a
// display (run it under xvfb-run). Two measurements, printed as JSON lines:
//
//   ferrith-window-bench search DIRECTORY WORDS
//     Presses Search in the real main window and runs the event loop as the
//     program does. Reports the longest gap between two polling ticks of the
//     search, the number of ticks, the time from Search pressed to the last
//     file done, and from the last file done to the results window mapped.
//
//   ferrith-window-bench window HITS
//     Fills the result dictionary with HITS entries shaped like text hits and
//     opens one results window: the time until it is mapped and the memory it
//     adds (resident set before and after). The peer is bench/results-window-peer.tcl
//     on the same data in wish8.6.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "main_window.h"
#include "result_dictionary.h"
#include "result_handler.h"
#include "search_start.h"
#include "tk_layer.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::atomic<clock_type::rep> last_file_done{0};

ferrith::search_job_result timed_search(const std::string& path, const std::string& words) {
  ferrith::search_job_result outcome = ferrith::search_string_in_file(path, words);
  const auto now = clock_type::now().time_since_epoch().count();
  auto seen = last_file_done.load();
  while (seen < now && !last_file_done.compare_exchange_weak(seen, now)) {
  }
  return outcome;
}

// Calls `fn` on the main thread when a results window is mapped.
void on_results_window_mapped(std::function<void()> fn) {
  ferrith::tk::create_command("bench::mapped", [fn](const std::vector<std::string>& args) {
    if (args.at(1).rfind(".top_final", 0) == 0) fn();
    return ferrith::tk::command_result{};
  });
  ferrith::tk::call({"bind", "Toplevel", "<Map>", ferrith::tk::list({"bench::mapped", "%W"})});
}

void set_entry(const char* entry, const std::string& text) {
  ferrith::tk::call({entry, "delete", 0, "end"});
  ferrith::tk::call({entry, "insert", 0, text});
}

int run_search(const std::string& directory, const std::string& words) {
  using namespace ferrith;
  auto session = build_main_window();
  while (!tk::call_bool({"winfo", "viewable", "."})) tk::do_one_event();

  std::vector<clock_type::time_point> ticks;
  clock_type::time_point mapped{};
  tk::create_command("bench::tick", [&ticks](const std::vector<std::string>&) {
    ticks.push_back(clock_type::now());
    return tk::command_result{};
  });
  long pane_lines = 0;
  tk::create_command("bench::finish", [&pane_lines](const std::vector<std::string>&) {
    pane_lines = tk::call_int({widgets::text_results, "count", "-lines", "1.0", "end-1c"});
    tk::call({"destroy", "."});
    return tk::command_result{};
  });
  on_results_window_mapped([&mapped] {
    mapped = clock_type::now();
    // Let the last lines arrive and the window draw, then end the loop as
    // closing the main window would.
    tk::call({"after", 300, tk::list({"bench::finish"})});
  });

  set_entry(widgets::entry_directory, directory);
  set_entry(widgets::entry_search_string, words);
  const auto pressed = clock_type::now();
  start_search_with(timed_search);
  const auto started = clock_type::now();  // gathering done, thread started
  // Every later tick of this search's polling runs its command: time them.
  for (const std::string& name : tk::split_list(tk::call({"info", "commands", "ferrith::process_results*"})))
    tk::call({"trace", "add", "execution", name, "enter", tk::list({"bench::tick"})});
  ticks.push_back(started);  // the first tick ran inside the search start
  tk::run_event_loop();
  session->close();

  double longest_gap = 0;
  for (std::size_t i = 1; i < ticks.size(); ++i) longest_gap = std::max(longest_gap, ms(ticks[i] - ticks[i - 1]));
  const clock_type::time_point done{clock_type::duration(last_file_done.load())};
  std::printf(
      "{\"scenario\": \"search\", \"files_gathered_ms\": %.1f, \"search_ms\": %.1f, \"ticks\": %zu, "
      "\"longest_tick_gap_ms\": %.1f, \"last_file_to_window_mapped_ms\": %.1f, \"pane_lines\": %ld, "
      "\"resident_kb\": %ld}\n",
      ms(started - pressed), ms(done - pressed), ticks.size(), longest_gap,
      mapped == clock_type::time_point{} ? -1.0 : ms(mapped - done), pane_lines, resident_kb());
  return mapped == clock_type::time_point{} ? 1 : 0;
}

// Entries shaped like hits of a real search: a path of about 60 characters and
// 20 characters of context on each side.
void fill_dictionary(std::size_t hits) {
  ferrith::resultdic.clear();
  for (std::size_t i = 0; i < hits; ++i) {
    char path[96];
    std::snprintf(path, sizeof path, "/home/user/documents/archive/d%03zu/report-%06zu.txt", i / 100, i);
    ferrith::resultdic.store(path, {"ore the yearly repor", "quantum marmalade", " was sent to the boa"});
  }
}

int run_window(std::size_t hits) {
  using namespace ferrith;
  auto session = build_main_window();
  while (!tk::call_bool({"winfo", "viewable", "."})) tk::do_one_event();
  while (tk::do_one_event()) {
  }
  fill_dictionary(hits);
  clock_type::time_point mapped{};
  on_results_window_mapped([&mapped] { mapped = clock_type::now(); });
  auto queue = std::make_shared<result_queue>();
  auto handler = std::make_shared<ResultHandler>(queue, tk_main_window(), hits, "quantum marmalade", resultdic);

  const long before_kb = resident_kb();
  const auto start = clock_type::now();
  handler->open_results_window();
  const auto built = clock_type::now();
  while (mapped == clock_type::time_point{}) tk::do_one_event();
  // Let Tk finish the idle work (line layout, first drawing) it queued.
  tk::call({"update", "idletasks"});
  const auto drawn = clock_type::now();
  const long after_kb = resident_kb();
  session->close();
  std::printf(
      "{\"scenario\": \"window\", \"hits\": %zu, \"built_ms\": %.1f, \"mapped_ms\": %.1f, \"drawn_ms\": %.1f, "
      "\"resident_added_kb\": %ld}\n",
      hits, ms(built - start), ms(mapped - start), ms(drawn - start), after_kb - before_kb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "search") return run_search(args[1], args[2]);
    if (args.size() == 2 && args[0] == "window") return run_window(std::stoul(args[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ferrith-window-bench: %s\n", e.what());
    return 2;
  }
  std::fprintf(stderr, "usage: ferrith-window-bench search DIRECTORY WORDS | window HITS\n");
  return 2;
}
