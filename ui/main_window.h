#pragma once
// The main window: start-up's steps 1 to 14 and the whole program's main flow.
// Main thread only.

#include <memory>

#include "tk_layer.h"

namespace ferrith {

// The Tk paths of the main window's widgets. They live as long as the program.
namespace widgets {
inline constexpr char root[] = ".";
inline constexpr char frame[] = ".frame";
inline constexpr char label_directory[] = ".frame.label_directory";
inline constexpr char entry_directory[] = ".frame.entry_directory";
inline constexpr char button_browse[] = ".frame.button_browse";
inline constexpr char label_search_string[] = ".frame.label_search_string";
inline constexpr char entry_search_string[] = ".frame.entry_search_string";
inline constexpr char button_search[] = ".frame.button_search";
inline constexpr char frame1[] = ".frame1";
// The results pane: a classic text widget with its scroll bar, in a frame of their own.
inline constexpr char text_results_area[] = ".frame1.text_results_area";
inline constexpr char text_results[] = ".frame1.text_results_area.text_results";
inline constexpr char progress_bar[] = ".progress_bar";
inline constexpr char label[] = ".label";
}  // namespace widgets

// The foot note's text.
extern const char label_text[];

// Steps 1 to 14: empties `resultdic`, makes the themed main window, gives it the
// program's icon (through "tmp.ico" in the working folder) and makes every
// widget, bound to browse_directory, start_search and the right-click menu.
// Returns the running session. Throws on any failure (tk::error,
// std::runtime_error); the session is then closed again.
std::unique_ptr<tk::session> build_main_window();

// The program: build_main_window, the one-second pause, the event loop until
// the main window is destroyed, then the exit order (tk::session::close, which
// waits for every search thread). Returns the exit status: 0, or 1 with nothing
// printed when start-up fails before the event loop. Never throws.
int run_program() noexcept;

}  // namespace ferrith
