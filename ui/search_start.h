#pragma once
// The Search button's command.

namespace ferrith {

// Starts a search from the main window's fields. Main thread, inside the event
// loop; no arguments, no result. A failure it lets escape is shown nowhere.
void start_search();

}  // namespace ferrith
