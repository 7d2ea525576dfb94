#include "search_start.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "context_menu.h"
#include "gathering.h"
#include "main_window.h"
#include "result_dictionary.h"
#include "search_threads.h"
#include "theme.h"
#include "unicode.h"

namespace ferrith {
namespace {

class tk_window_link final : public main_window_link {
 public:
  void post(std::function<void()> task) override { tk::post(std::move(task)); }

  // Every finished entry posts a task, and a burst of tasks reads one count:
  // a task that finds the bar at that value already changes nothing on the
  // screen, so the configure is skipped (20,000 of them held the polling back
  // by tens of milliseconds).
  void set_progress_value(std::size_t value) override {
    if (shown_value_ == value) return;
    tk::call({widgets::progress_bar, "configure", "-value", value});
    shown_value_ = value;
  }

  // Step 8 of the search start: value 0, then the maximum. Always configures,
  // so the bar and shown_value_ agree from here on.
  void reset_progress(std::size_t maximum) {
    shown_value_.reset();
    tk::call({widgets::progress_bar, "configure", "-value", 0});
    tk::call({widgets::progress_bar, "configure", "-maximum", maximum});
    shown_value_ = 0;
  }

  void show_results_window(const std::string& notice,
                           const std::function<std::vector<text_piece>()>& pieces) override {
    // Each search's window needs a path of its own; earlier ones stay open.
    const std::string top_final = ".top_final" + std::to_string(++windows_made_);
    tk::call({"toplevel", top_final});
    tk::call({"wm", "title", top_final, "Searching Finished"});
    tk::call({"wm", "geometry", top_final, "600x500+300+300"});
    tk::call({"wm", "attributes", top_final, "-topmost", 1});

    const std::string label = top_final + ".label";
    tk::call({"label", label, "-text", notice});
    tk::call({"pack", label, "-padx", 10, "-pady", 20});

    const std::string area = top_final + ".text_widget_area";
    const std::string text_widget = theme::make_scrolled_text(area, "text_widget", {"-width", 550, "-height", 450});
    bind_right_click_menu(text_widget);
    tk::call({"pack", area, "-padx", 10, "-pady", 30});

    const std::string bold_font = tk::call({"font", "create", "-family", "Arial", "-size", 12, "-weight", "bold"});
    const std::string large_font = tk::call({"font", "create", "-family", "Arial", "-size", 16});
    tk::call({text_widget, "tag", "configure", "bold", "-font", bold_font});
    tk::call({text_widget, "tag", "configure", "large", "-font", large_font});

    // Each piece goes in as its own value with its tag list, so no text is
    // ever read as a script. A few hundred pieces per call keep the argument
    // vectors small: one call for 20,000 hits doubles the memory the window
    // takes and is no faster.
    const std::vector<text_piece> all = pieces();
    constexpr std::size_t pieces_per_call = 500;
    std::vector<tk::value> words;
    for (std::size_t first = 0; first < all.size(); first += pieces_per_call) {
      words.clear();
      words.insert(words.end(), {text_widget, "insert", "end"});
      for (std::size_t i = first; i < std::min(all.size(), first + pieces_per_call); ++i) {
        words.emplace_back(all[i].text);
        words.emplace_back(all[i].tag);
      }
      tk::call(words);
    }
  }

 private:
  unsigned long windows_made_ = 0;         // main thread only
  std::optional<std::size_t> shown_value_;  // main thread only: the bar's value as last set here
};

unsigned long pollings_made = 0;  // main thread only

const std::shared_ptr<tk_window_link>& window_link() {
  static const std::shared_ptr<tk_window_link> link = std::make_shared<tk_window_link>();
  return link;
}

}  // namespace

std::shared_ptr<main_window_link> tk_main_window() { return window_link(); }

void process_results(result_queue& queue, const std::string& poll_command) {
  // Once the main window is gone there is no pane to fill (a nested event
  // loop, such as a message box's, may still fire a tick then).
  if (!tk::window_alive()) return;
  // Every waiting message, in queue order, goes in with one insert; the view
  // is left where the user has it.
  std::string lines;
  while (!queue.empty()) {
    lines += queue.get();
    lines += '\n';
  }
  if (!lines.empty()) tk::call({widgets::text_results, "insert", "end", lines});
  tk::call({"after", 100, tk::list({poll_command})});
}

void start_search() { start_search_with(search_string_in_file); }

void start_search_with(file_search_fn search) {
  resultdic.clear();                                                           // 1
  tk::call({widgets::text_results, "delete", "1.0", "end"});                   // 2
  const std::string directory = tk::call({widgets::entry_directory, "get"});   // 3
  const std::string raw_text = tk::call({widgets::entry_search_string, "get"});
  std::string search_string = to_lower(trim_white_space(raw_text));            // 4
  if (directory.empty() || search_string.empty()) {                            // 5
    tk::call({"tk_messageBox", "-icon", "warning", "-type", "ok", "-title", "Input Error", "-message",
              "Please provide both directory and search words."});
    return;
  }

  // The search's own values, set once here and never changed: the search
  // thread and the polling read them without a lock.
  auto values = std::make_shared<search_values>();
  values->search_string = std::move(search_string);
  values->result_queue = std::make_shared<result_queue>();                     // 6
  values->files = files_gathered(directory);                                   // 7
  const std::size_t total_files = values->files.size();
  window_link()->reset_progress(total_files);                                  // 8
  values->handler = std::make_shared<ResultHandler>(values->result_queue, tk_main_window(), total_files,  // 9
                                                    values->search_string, resultdic);
  start_search_thread([values, search] { search_task(*values, search); });     // 10

  // 11: the polling's command owns the queue; Tcl frees both with the interpreter.
  const std::string poll_command = "ferrith::process_results" + std::to_string(++pollings_made);
  tk::create_command(poll_command, [queue = values->result_queue, poll_command](const std::vector<std::string>&) {
    process_results(*queue, poll_command);
    return tk::command_result{};
  });
  process_results(*values->result_queue, poll_command);
}

}  // namespace ferrith
