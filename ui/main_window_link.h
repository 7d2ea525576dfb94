#pragma once
// How a search's threads reach the main window. Only the main thread touches Tk:
// the search thread and the workers post tasks, and the main thread carries out
// the widget work. The window implements this with Tk; tests with a fake.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "results_window_content.h"

namespace ferrith {

class main_window_link {
 public:
  virtual ~main_window_link() = default;

  // Any thread; never waits for the main thread. Queues `task` for the main
  // thread, which runs the tasks in the order posted. Once the main window is
  // gone the task is dropped unrun. Throws only std::bad_alloc.
  virtual void post(std::function<void()> task) = 0;

  // Main thread only: sets the "value" option of the progress bar.
  virtual void set_progress_value(std::size_t value) = 0;

  // Main thread only: builds one "Searching Finished" window belonging to the
  // main window with `notice` above its text area, then calls `pieces` (which
  // reads the result dictionary under its lock) and inserts what it returns, in
  // order, at the end of the text area.
  virtual void show_results_window(const std::string& notice,
                                   const std::function<std::vector<text_piece>()>& pieces) = 0;
};

}  // namespace ferrith
