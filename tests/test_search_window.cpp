// Searches started from the real main window (under Xvfb), over temporary
// folders: the input warning, the results pane, the progress bar, the results
// windows and the polling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "main_window.h"
#include "result_dictionary.h"
#include "results_window_content.h"
#include "search_start.h"
#include "search_threads.h"
#include "tk_layer.h"

namespace ferrith {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder per test, removed after.
class temp_folder {
 public:
  temp_folder() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("ferrith-window-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~temp_folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name, const std::string& bytes) const {
    const fs::path p = path_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

class SearchWindow : public ::testing::Test {
 protected:
  void SetUp() override { session_ = build_main_window(); }
  void TearDown() override {
    if (session_) session_->close();
    resultdic.clear();
  }

  static void set_entry(const char* entry, const std::string& text) {
    tk::call({entry, "delete", 0, "end"});
    tk::call({entry, "insert", 0, text});
  }
  static void press_search(const std::string& directory, const std::string& words) {
    set_entry(widgets::entry_directory, directory);
    set_entry(widgets::entry_search_string, words);
    tk::call({widgets::button_search, "invoke"});
  }

  // Handles events until `done` holds; fails the test (it is a hang, not a
  // slow run) when that takes more than a minute.
  static void pump_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the window never got there";
      if (!tk::do_one_event()) std::this_thread::sleep_for(1ms);
    }
  }
  // Handles events for `ticks` polling intervals.
  static void pump_ticks(int ticks) {
    const auto until = std::chrono::steady_clock::now() + ticks * 100ms;
    while (std::chrono::steady_clock::now() < until)
      if (!tk::do_one_event()) std::this_thread::sleep_for(1ms);
  }

  static std::vector<std::string> results_windows() {
    std::vector<std::string> tops;
    for (const std::string& w : tk::split_list(tk::call({"winfo", "children", "."})))
      if (w.rfind(".top_final", 0) == 0) tops.push_back(w);
    return tops;
  }
  static std::string pane_text() { return tk::call({widgets::text_results, "get", "1.0", "end-1c"}); }
  static std::vector<std::string> pane_lines() {
    std::vector<std::string> lines;
    std::string text = pane_text(), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    EXPECT_EQ(line, "") << "every message ends with a line break";
    return lines;
  }
  static long progress(const char* option) {
    return std::lround(std::stod(tk::call({widgets::progress_bar, "cget", option})));
  }
  // The pending polling ticks: `after` events whose script is a polling command.
  static int pending_pollings() {
    int n = 0;
    for (const std::string& id : tk::split_list(tk::call({"after", "info"}))) {
      const std::string script = tk::split_list(tk::call({"after", "info", id})).at(0);
      if (script.rfind("ferrith::process_results", 0) == 0) ++n;
    }
    return n;
  }
  // The number of the latest polling command made so far.
  static int polling_commands() {
    int latest = 0;
    for (const std::string& name : tk::split_list(tk::call({"info", "commands", "ferrith::process_results*"})))
      latest = std::max(latest, std::stoi(name.substr(name.rfind("process_results") + 15)));
    return latest;
  }
  // The text area's content as (tags, text) pairs, from `dump -text -tag`.
  static std::vector<text_piece> dump_pieces(const std::string& text_widget) {
    const std::vector<std::string> d = tk::split_list(tk::call({text_widget, "dump", "-text", "-tag", "1.0", "end-1c"}));
    std::vector<text_piece> pieces;
    std::string tag;
    for (std::size_t i = 0; i + 2 < d.size() + 2 && i + 1 < d.size(); i += 3) {
      if (d[i] == "tagon") tag = d[i + 1];
      else if (d[i] == "tagoff") tag.clear();
      else if (d[i] == "text") {
        if (!pieces.empty() && pieces.back().tag == tag) pieces.back().text += d[i + 1];
        else pieces.push_back({d[i + 1], tag});
      }
    }
    return pieces;
  }

  std::unique_ptr<tk::session> session_;
};

// Joins neighbouring pieces with the same tag, as a dump of the text shows them.
std::vector<text_piece> merged(const std::vector<text_piece>& pieces) {
  std::vector<text_piece> out;
  for (const text_piece& p : pieces) {
    if (p.text.empty()) continue;
    if (!out.empty() && out.back().tag == p.tag) out.back().text += p.text;
    else out.push_back(p);
  }
  return out;
}

TEST_F(SearchWindow, EmptyFieldsShowTheInputWarningAndNothingElse) {
  temp_folder folder;
  folder.file("a.txt", "annual report");
  std::vector<std::vector<std::string>> boxes;
  tk::create_command("tk_messageBox", [&boxes](const std::vector<std::string>& args) {
    boxes.push_back(args);
    return tk::command_result{"ok"};
  });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {folder.str(), " \t  "}, {"", "annual"}, {folder.str(), "\u3000\u00a0"}};
  tk::call({widgets::progress_bar, "configure", "-maximum", 7, "-value", 3});
  for (const auto& [directory, words] : cases) {
    SCOPED_TRACE(directory + "|" + words);
    boxes.clear();
    resultdic.store("/old.txt", {"a", "b", "c"});
    tk::call({widgets::text_results, "insert", "end", "typed by the user\n"});
    press_search(directory, words);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"tk_messageBox", "-icon", "warning", "-type", "ok", "-title",
                                                  "Input Error", "-message",
                                                  "Please provide both directory and search words."}));
    EXPECT_EQ(pane_text(), "");
    EXPECT_EQ(resultdic.size(), 0u);
    EXPECT_EQ(progress("-value"), 3);  // left as it was
    EXPECT_EQ(progress("-maximum"), 7);
  }
  pump_ticks(2);
  EXPECT_EQ(pending_pollings(), 0);
  EXPECT_TRUE(results_windows().empty());
}

TEST_F(SearchWindow, TheRealWarningBoxIsModalAndClosesWithOk) {
  std::string title, message;
  tk::create_command("test::close_box", [&](const std::vector<std::string>&) {
    if (tk::call_bool({"winfo", "exists", ".__tk__messagebox"})) {
      title = tk::call({"wm", "title", ".__tk__messagebox"});
      message = tk::call({".__tk__messagebox.msg", "cget", "-text"});
      tk::call({".__tk__messagebox.ok", "invoke"});
    } else {
      tk::call({"after", 20, tk::list({"test::close_box"})});
    }
    return tk::command_result{};
  });
  tk::call({"after", 20, tk::list({"test::close_box"})});
  press_search("", "");  // returns once the box is closed
  EXPECT_EQ(title, "Input Error");
  EXPECT_EQ(message, "Please provide both directory and search words.");
}

TEST_F(SearchWindow, ASearchFillsThePaneTheBarAndOneResultsWindow) {
  temp_folder folder;
  const std::string hit1 = folder.file("a.txt", "The ANNUAL report of 2024 is here and it is long enough.");
  folder.file("b.txt", "nothing to see");
  const std::string hit2 = folder.file("sub/c.csv", "x,annual report,y");
  const std::string unreadable = folder.str() + "/d.txt";
  fs::create_directory(unreadable);  // a folder with a supported suffix: an error text
  folder.file("e.md", "annual report");  // not gathered

  press_search(folder.str(), "  Annual REPORT  ");
  pump_until([] { return !results_windows().empty(); });
  pump_ticks(2);  // the last messages reach the pane within one polling interval

  std::vector<std::string> lines = pane_lines();
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 3u);  // sorted: "/..." before "Error..."
  EXPECT_EQ(lines[0], hit1);
  EXPECT_EQ(lines[1], hit2);
  EXPECT_EQ(lines[2].rfind("Error reading " + unreadable + ": ", 0), 0u) << lines[2];
  EXPECT_EQ(progress("-maximum"), 4);
  EXPECT_EQ(progress("-value"), 4);

  const std::vector<std::string> tops = results_windows();
  ASSERT_EQ(tops.size(), 1u);
  const std::string& top = tops[0];
  EXPECT_EQ(tk::call({"wm", "title", top}), "Searching Finished");
  EXPECT_EQ(tk::call({"wm", "geometry", top}), "600x500+300+300");
  EXPECT_EQ(tk::call({"wm", "attributes", top, "-topmost"}), "1");
  EXPECT_EQ(tk::call({"winfo", "toplevel", top}), top);
  EXPECT_EQ(tk::call({"winfo", "parent", top}), ".");
  EXPECT_EQ(tk::call({"winfo", "class", top + ".label"}), "Label");
  EXPECT_EQ(tk::call({top + ".label", "cget", "-text"}), results_notice("annual report"));
  const std::string text_widget = top + ".text_widget_area.text_widget";
  EXPECT_EQ(tk::call({"winfo", "class", text_widget}), "Text");
  EXPECT_EQ(tk::call({text_widget, "cget", "-width"}), "550");
  EXPECT_EQ(tk::call({text_widget, "cget", "-height"}), "450");
  EXPECT_EQ(tk::call({text_widget, "cget", "-wrap"}), "char");
  EXPECT_EQ(tk::call({text_widget, "cget", "-state"}), "normal");
  EXPECT_NE(tk::call({"bind", text_widget, "<Button-3>"}).find("ferrith::right_click_menu"), std::string::npos);
  EXPECT_EQ(tk::call({"font", "actual", tk::call({text_widget, "tag", "cget", "bold", "-font"}), "-weight"}), "bold");
  EXPECT_EQ(tk::call({"font", "configure", tk::call({text_widget, "tag", "cget", "large", "-font"}), "-size"}), "16");

  // The text holds the dictionary's hits in recording order, with their tags.
  EXPECT_EQ(dump_pieces(text_widget), merged(results_pieces(resultdic.snapshot())));
  const std::string all = tk::call({text_widget, "get", "1.0", "end-1c"});
  EXPECT_NE(all.find(hit1 + ":\n......the annual report of 2024 is here and......\n\n"), std::string::npos) << all;
  EXPECT_NE(all.find(hit2 + ":\n......x,annual report,y......\n\n"), std::string::npos) << all;

  pump_ticks(3);
  EXPECT_EQ(results_windows().size(), 1u);  // exactly one per search
  EXPECT_EQ(pending_pollings(), 1);         // the polling goes on
}

TEST_F(SearchWindow, ZeroEntriesGiveNoWindowAndABarOfZeroOfZero) {
  temp_folder folder;
  folder.file("notes.md", "annual report");
  tk::call({widgets::progress_bar, "configure", "-maximum", 9, "-value", 5});
  press_search(folder.str(), "annual");
  pump_ticks(4);
  EXPECT_EQ(progress("-value"), 0);
  EXPECT_EQ(progress("-maximum"), 0);
  EXPECT_EQ(pane_text(), "");
  EXPECT_TRUE(results_windows().empty());
  EXPECT_EQ(pending_pollings(), 1);
  // A folder that does not exist, typed with blanks that are kept: the same.
  press_search(folder.str() + "  ", "annual");
  pump_ticks(2);
  EXPECT_TRUE(results_windows().empty());
  EXPECT_EQ(pending_pollings(), 2);
}

std::atomic<bool> second_started{false};

// The first search's per-file searches wait until the second search has
// started, so the two overlap for certain.
search_job_result wait_for_second(const std::string& path, const std::string& words) {
  while (!second_started.load()) std::this_thread::yield();
  return search_string_in_file(path, words);
}

TEST_F(SearchWindow, OverlappingSearchesEachOpenTheirOwnWindow) {
  temp_folder first, second;
  const std::string a1 = first.file("one.txt", "alpha words");
  const std::string a2 = first.file("two.txt", "alpha again");
  const std::string b1 = second.file("three.txt", "beta words");
  second_started = false;
  set_entry(widgets::entry_directory, first.str());
  set_entry(widgets::entry_search_string, "Alpha");
  start_search_with(wait_for_second);
  press_search(second.str(), "beta");
  second_started = true;
  pump_until([] { return results_windows().size() == 2; });
  pump_ticks(2);

  std::vector<std::string> lines = pane_lines();
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected{a1, a2, b1};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);  // both searches' lines, mixed in the one pane
  std::vector<std::string> notices;
  for (const std::string& top : results_windows()) notices.push_back(tk::call({top + ".label", "cget", "-text"}));
  std::sort(notices.begin(), notices.end());
  EXPECT_EQ(notices, (std::vector<std::string>{results_notice("alpha"), results_notice("beta")}));
  EXPECT_EQ(resultdic.size(), 3u);  // the first search's hits came after the second emptied it
  EXPECT_EQ(pending_pollings(), 2);  // one polling per search
  pump_ticks(3);
  EXPECT_EQ(results_windows().size(), 2u);
}

// Search words made of Tcl syntax and a context holding NUL and a character
// beyond the BMP reach Tk as values: they show as they are and run nothing.
TEST_F(SearchWindow, TclSyntaxNulAndNonBmpTextShowAsTheyAre) {
  temp_folder folder;
  const std::string words = "[set ::ferrith_ran 1] $tcl_version {\"\\";
  const std::string before = std::string("x\0y", 3) + "\xF0\x9F\x98\x80 ";  // NUL and U+1F600
  const std::string path = folder.file("[exit 3] {$x}.txt", before + words + " end\xF0\x9F\x98\x80z");
  press_search(folder.str(), words);
  pump_until([] { return !results_windows().empty(); });
  pump_ticks(2);
  EXPECT_FALSE(tk::call_bool({"info", "exists", "::ferrith_ran"}));
  EXPECT_EQ(pane_lines(), std::vector<std::string>{path});
  const std::string top = results_windows().at(0);
  EXPECT_EQ(tk::call({top + ".label", "cget", "-text"}), results_notice(words));
  const std::string text_widget = top + ".text_widget_area.text_widget";
  EXPECT_EQ(tk::call({text_widget, "get", "1.0", "end-1c"}),
            path + ":\n......" + before + words + " end\xF0\x9F\x98\x80z......\n\n");
  EXPECT_EQ(dump_pieces(text_widget),
            (std::vector<text_piece>{{path + ":\n", "large"}, {"......" + before, ""}, {words, "bold"},
                                     {" end\xF0\x9F\x98\x80z......\n\n", ""}}));
}

std::atomic<int> slow_files_done{0};
std::atomic<bool> release_slow{false};

search_job_result slow_search(const std::string& path, const std::string& words) {
  while (!release_slow.load()) std::this_thread::yield();
  auto outcome = search_string_in_file(path, words);
  ++slow_files_done;
  return outcome;
}

// Closing the main window during a search: the posted work is dropped and the
// exit waits for the search's last file.
TEST_F(SearchWindow, ClosingTheWindowWaitsForTheSearchAndDropsItsWidgetWork) {
  temp_folder folder;
  for (int i = 0; i < 20; ++i) folder.file("f" + std::to_string(i) + ".txt", "slow words");
  slow_files_done = 0;
  release_slow = false;
  set_entry(widgets::entry_directory, folder.str());
  set_entry(widgets::entry_search_string, "slow");
  start_search_with(slow_search);
  EXPECT_EQ(running_search_threads(), 1u);
  tk::call({"destroy", "."});
  EXPECT_FALSE(tk::window_alive());
  // A tick that still fires (in a nested event loop) touches no widget and
  // arms no further tick.
  for (const std::string& id : tk::split_list(tk::call({"after", "info"}))) tk::call({"after", "cancel", id});
  EXPECT_NO_THROW(tk::call({"ferrith::process_results" + std::to_string(polling_commands()), }));
  EXPECT_EQ(pending_pollings(), 0);
  std::thread releaser([] {
    std::this_thread::sleep_for(200ms);  // the exit is then surely waiting
    release_slow = true;
  });
  session_->close();  // returns only once the search thread has ended
  EXPECT_EQ(slow_files_done.load(), 20);
  EXPECT_EQ(running_search_threads(), 0u);
  releaser.join();
  session_.reset();
}

}  // namespace
}  // namespace ferrith
