#pragma once
// The thin layer between Ferrith and Tcl/Tk. Besides main, this is the only code
// that includes tcl.h and tk.h.
//
// Every call into Tcl is an argument vector of values run with Tcl_EvalObjv: no
// text is ever parsed as a Tcl script, so a search word such as "[exec rm -rf ~]"
// or "$env(HOME)" goes in and comes out as the characters typed. Scripts that Tk
// keeps (-command options, bindings, menu commands) are list values naming a C++
// command made with create_command().
//
// Threads: one interpreter at a time, owned by the thread that made the session
// (the main thread). Everything here must be called on that thread, except post()
// and window_alive(), which any thread may call.
//
// Failure contract: a Tcl error becomes tk::error carrying the interpreter's
// result text; nothing here prints anything.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ferrith::tk {

// A Tcl call failed; what() is the interpreter's result text.
class error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument of a Tcl call: a text, passed as a single word exactly as given
// (UTF-8; NUL and characters beyond the BMP survive), or a list of values
// (made with list()), passed as one Tcl list object.
class value {
 public:
  value(std::string text) : text_(std::move(text)) {}
  value(std::string_view text) : text_(text) {}
  value(const char* text) : text_(text) {}
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  value(T number) : text_(std::to_string(number)) {}
  value(double number);

  // A list value: Tk keeps it as a script whose words are exactly `items`.
  static value list(std::vector<value> items);

  bool is_list() const { return is_list_; }
  const std::string& text() const { return text_; }
  const std::vector<value>& items() const { return items_; }

 private:
  value() = default;
  std::string text_;
  std::vector<value> items_;
  bool is_list_ = false;
};

// Shorthand for value::list.
inline value list(std::vector<value> items) { return value::list(std::move(items)); }

// Runs the command whose words are `words` (Tcl_EvalObjv) and returns its result,
// copied at once. Throws tk::error when the command fails.
std::string call(const std::vector<value>& words);
inline std::string call(std::initializer_list<value> words) { return call(std::vector<value>(words)); }

// The same, as an integer (Tcl_GetLongFromObj) or a boolean. Throws tk::error
// when the call fails or the result is not of that kind.
long call_int(std::initializer_list<value> words);
bool call_bool(std::initializer_list<value> words);

// Splits a Tcl list (as `winfo children` or `dump` return) into its elements.
// Parses list syntax only; nothing is evaluated. Throws tk::error on a malformed list.
std::vector<std::string> split_list(const std::string& list_text);

// What a C++ command returns to Tcl.
struct command_result {
  std::string value;   // the command's result
  bool stop = false;   // true: TCL_BREAK, so a binding's event goes no further
};

// A C++ command. args[0] is the command's own name. An exception thrown by it
// becomes a Tcl error with its what() as message.
using command_fn = std::function<command_result(const std::vector<std::string>& args)>;

// Makes (or replaces) the Tcl command `name`. It lives until the interpreter is
// deleted or the command is replaced.
void create_command(const std::string& name, command_fn fn);

// Puts `width` x `height` RGBA pixels (row-major, top row first, 4 bytes each)
// into the photo image `image_name`, which must exist. Throws tk::error.
void photo_put_rgba(const std::string& image_name, int width, int height, const std::uint8_t* rgba);

// Posts `task` to run on the main thread inside its event loop. Any thread.
// Tasks run in the order posted. Once the main window "." is destroyed (or the
// session closed) tasks are dropped: a task posted then never runs, and one still
// queued is freed without running. Never throws; a task that throws is stopped
// there and the failure shown nowhere.
void post(std::function<void()> task);

// True from the session's start until the main window "." is destroyed. Any thread.
bool window_alive();

// Handles at most one waiting event without blocking (Tcl_DoOneEvent with
// TCL_DONT_WAIT); returns whether one was handled. For tests and nested pumps.
bool do_one_event();

// Runs Tk's event loop until the main window has been destroyed (Tk_MainLoop).
void run_event_loop();

// The one Tcl/Tk interpreter of the process.
class session {
 public:
  // Starts Tcl and Tk in this order: Tcl_FindExecutable, Tcl_CreateInterp, the
  // variable argv0 set to "ferrith" (so `tk appname` is ferrith and the class
  // Ferrith), Tcl_Init, Tk_Init; then binds the destruction of "." to the end of
  // posting and makes the first post from this thread. Throws tk::error when
  // either fails (for example when there is no display) or a session is open.
  session();
  session(const session&) = delete;
  session& operator=(const session&) = delete;
  // Calls close().
  ~session();

  // The exit order: posting ends (the alive flag is cleared); every search thread
  // is waited for (join_search_threads); tasks still queued are freed unrun; the
  // interpreter is deleted. Pumps no event. Safe to call twice.
  void close();

 private:
  bool open_ = false;
};

}  // namespace ferrith::tk
