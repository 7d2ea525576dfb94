#pragma once
// The Search button's command, the queue polling and the results window: the
// part of a search that runs on the main thread.

#include <memory>
#include <string>

#include "main_window_link.h"
#include "result_queue.h"
#include "search_task.h"

namespace ferrith {

// Starts a search from the main window's fields. Main thread, inside the event
// loop; no arguments, no result. Empties the result dictionary and the results
// pane; when the folder or the search words are empty shows the "Input Error"
// box and returns once it is closed; otherwise gathers the file list, resets the
// progress bar, starts the search thread and the polling of the search's queue.
// Throws (tk::error, std::system_error from the gathering) when a step fails;
// the search start ends at that step.
void start_search();

// The same, with the per-file search each job runs given (benchmarks and tests
// time or replace it); start_search passes search_string_in_file.
void start_search_with(file_search_fn search);

// One tick of the polling of `queue`, on the main thread: moves every waiting
// message to the end of the results pane, one line each, then arms the next
// tick 100 ms from now with `after` on the root window, running the Tcl command
// `poll_command` (which calls this again). There is no stop condition: the
// chain runs for as long as the main window does. Throws tk::error.
void process_results(result_queue& queue, const std::string& poll_command);

// The main window as searches reach it from any thread: posting through
// tk::post, the progress bar and the "Searching Finished" windows. The one
// instance lives as long as the process.
std::shared_ptr<main_window_link> tk_main_window();

}  // namespace ferrith
