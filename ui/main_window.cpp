/*
 * Builds the main window and carries the program from start-up to shutdown. run_program prepares
 * the search core, has build_main_window create the Tk session and its contents, runs the event
 * loop and then closes the session. The session has to exist before the icon and the widgets,
 * which are made by calls into Tk. Buttons reach the C++ code through Tcl commands registered
 * before the widgets that name them.
 */
#include "main_window.h"

#include "search_job.h"

#include "context_menu.h"
#include "folder_chooser.h"
#include "icon.h"
#include "result_dictionary.h"
#include "search_job.h"
#include "search_start.h"
#include "theme.h"
#include "window_icon.h"

namespace ferrith {

// The extern declaration in the header gives this array external linkage; a namespace-scope const
// would otherwise be private to this file.
const char label_text[] =
    "When searching in old formats files like .ppt or .doc, Microsoft Office or WPS should be installed in your PC. "
    "\n"
    "Made by the Ferrith developers, free software under the GNU AGPL.";

namespace {

using theme::make_widget;
using theme::widget_kind;

// Lays out the children inside the two label frames. The options are taken by value so that they
// can be moved into the command.
void grid(const char* path, std::vector<tk::value> options) {
  std::vector<tk::value> words{"grid", path};
  for (auto& o : options) words.push_back(std::move(o));
  tk::call(words);
}

// Positions the direct children of the root window. One parent should not mix managers: grid is
// kept for the frames' children, place for the root's.
void place(const char* path, std::vector<tk::value> options) {
  std::vector<tk::value> words{"place", path};
  for (auto& o : options) words.push_back(std::move(o));
  tk::call(words);
}

// The names registered here must match the -command options in make_widgets. A failure in
// browse_directory leaves its lambda, while one in start_search is swallowed.
void make_commands() {
  tk::create_command("ferrith::browse_directory", [](const std::vector<std::string>&) {
    browse_directory();
    return tk::command_result{};
  });
  tk::create_command("ferrith::start_search", [](const std::vector<std::string>&) {
    try {
      start_search();
    } catch (...) {
      // A search start that fails ends there and shows nothing.
    }
    return tk::command_result{};
  });
}

// Parents come before their children, because Tk refuses a path whose parent does not exist.
void make_widgets() {
  using namespace widgets;
  make_commands();

  make_widget(widget_kind::label_frame, frame,  // 4
              {"-text", "search words from files ending with .txt, .pdf, .docx, .xlsx, .xls, .html, .csv, pptx, .doc, .ppt",
               "-padding", "10"});
  // Fractions of the window: at a height of 720 this frame spans 72 to 288, and the results frame
  // spans 324 to 612.
  place(frame, {"-relwidth", 0.83, "-relheight", 0.3, "-relx", 0.09, "-rely", 0.1});

  make_widget(widget_kind::label, label_directory, {"-text", "Directory:"});  // 5
  grid(label_directory, {"-row", 0, "-column", 0, "-sticky", "w", "-pady", 20, "-padx", 20});

  make_widget(widget_kind::entry, entry_directory, {"-width", 50});  // 6
  grid(entry_directory, {"-row", 0, "-column", 1, "-padx", 5});
  bind_right_click_menu(entry_directory);

  make_widget(widget_kind::button, button_browse,  // 7
              {"-text", "Browse", "-command", tk::list({"ferrith::browse_directory"})}, "primary");
  grid(button_browse, {"-row", 0, "-column", 2, "-padx", 5});

  make_widget(widget_kind::label, label_search_string, {"-text", "Search Words:"});  // 8
  grid(label_search_string, {"-row", 1, "-column", 0, "-sticky", "w", "-padx", 20});

  make_widget(widget_kind::entry, entry_search_string, {"-width", 50});  // 9
  grid(entry_search_string, {"-row", 1, "-column", 1, "-padx", 5});
  bind_right_click_menu(entry_search_string);

  make_widget(widget_kind::button, button_search,  // 10
              {"-text", "Search", "-command", tk::list({"ferrith::start_search"})}, "warning");
  grid(button_search, {"-row", 2, "-column", 1, "-pady", 10});

  make_widget(widget_kind::label_frame, frame1, {"-text", "Searching Results as followed:", "-padding", "10"});  // 11
  place(frame1, {"-relwidth", 0.83, "-relheight", 0.4, "-relx", 0.09, "-rely", 0.45});

  // The inner name must equal the last part of widgets::text_results. The outer area is what gets
  // laid out; the menu and the search's inserts use the inner text widget.
  theme::make_scrolled_text(text_results_area, "text_results", {"-wrap", "word", "-width", 70, "-height", 12});  // 12
  grid(text_results_area, {"-row", 3, "-column", 0, "-columnspan", 2, "-pady", 10, "-padx", 30});
  bind_right_click_menu(text_results);

  // No maximum is set here, since each search sets it to its file count before any progress is
  // shown.
  make_widget(widget_kind::progress_bar, progress_bar,  // 13
              {"-orient", "horizontal", "-mode", "determinate", "-length", 400});
  place(progress_bar, {"-relx", 0.5, "-rely", 0.9, "-anchor", "center"});

  make_widget(widget_kind::label, label, {"-text", label_text}, "light");  // 14
  // The label's bottom-left corner sits 10 pixels in from the window's: at 800x720, at (10, 710).
  place(label, {"-relx", 0, "-rely", 1, "-anchor", "sw", "-x", 10, "-y", -10});
}

}  // namespace

// The session is held by the local pointer, so a throw from the icon or widget step destroys it on
// the way out.
std::unique_ptr<tk::session> build_main_window() {
  resultdic.clear();  // 1
  theme::window_settings settings;  // 2
  settings.title = "Ferrith";
  settings.themename = "solar";
  settings.size = {800, 720};
  settings.position = {100, 100};
  settings.minsize = {0, 0};
  settings.maxsize = {1920, 1080};
  settings.resizable = std::nullopt;
  settings.alpha = 1.0;
  std::unique_ptr<tk::session> session = theme::make_window(settings);
  give_main_window_icon(std::string_view(img, img_length));  // 3
  make_widgets();                                            // 4 to 14
  return session;
}

// The session is declared outside both try blocks so that it outlives the event loop and can be
// closed explicitly. A failure in the first block returns 1 without entering the loop.
int run_program() noexcept {
  std::unique_ptr<tk::session> session;
  try {
    prepare_search_core();
    session = build_main_window();
    tk::call({"after", 1000});  // 15: the window is not yet mapped; no event is handled
  } catch (...) {
    return 1;
  }
  // An exception from the loop is dropped so that the close below still runs; the exit status
  // stays 0.
  try {
    tk::run_event_loop();  // 16
  } catch (...) {
  }
  session->close();
  return 0;
}

}  // namespace ferrith
