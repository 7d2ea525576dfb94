#pragma once
// The registry of search threads. A search thread is a foreground thread: once
// the event loop has ended, the program waits for every one still running
// before it deletes the interpreter and exits. Tk-free.
//
// Threads: start_search_thread and join_search_threads are called on the main
// thread; running_search_threads on any thread.

#include <cstddef>
#include <functional>

namespace ferrith {

// Starts `body` on a new thread and registers it, so that join_search_threads
// waits for it. An exception escaping `body` is caught and shown nowhere.
// Threads that have already ended are joined and forgotten here. Throws
// std::system_error when no thread can be started.
void start_search_thread(std::function<void()> body);

// Waits until every registered search thread has ended, then forgets them.
void join_search_threads();

// Registered search threads whose body has not yet returned.
std::size_t running_search_threads();

}  // namespace ferrith
