#pragma once
// Late-bound automation of another program's objects (COM automation on Windows).
//
// The branches for .doc and .ppt files talk to Word and PowerPoint only through
// this interface. The build picks one backend: windows.cpp (IDispatch) on
// Windows, no_com.cpp elsewhere, where every dispatch fails. Tests give the
// branches a scripted backend of their own.
//
// Failure contract: every call that reaches the other program may fail and then
// throws automation_error, whose what() is the failure's message text (UTF-8).
// Destructors never throw. Objects are used only on the thread that obtained
// them, between that thread's initialise_thread and uninitialise_thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace ferrith::automation {

class automation_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class object;
class enumerator;

// Owns one reference to an object of the other program; destroying it gives the
// reference up (the release).
using object_ptr = std::unique_ptr<object>;

// A value passed to a property or method. Empty means "no value".
using argument = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// A named argument of a method call, such as SaveChanges := false.
struct named_argument {
  std::string name;
  argument value;
};

// A value a property or method gave back: nothing, a scalar, a text or an object.
using value = std::variant<std::monostate, bool, std::int64_t, double, std::string, object_ptr>;

class object {
 public:
  virtual ~object() = default;

  // Reads a property (a property get).
  virtual value get(std::string_view property) = 0;

  // Sets a property (a property put).
  virtual void put(std::string_view property, const argument& new_value) = 0;

  // Calls a method with positional arguments, in order, and named ones.
  virtual value call(std::string_view method, std::span<const argument> positional = {},
                     std::span<const named_argument> named = {}) = 0;

  // Walks the object as a collection, in the collection's own order. The
  // caller keeps the collection while it uses the enumerator.
  virtual std::unique_ptr<enumerator> enumerate() = 0;
};

class enumerator {
 public:
  virtual ~enumerator() = default;

  // The next member, or nothing after the last. Moving on may fail (throws).
  virtual std::optional<value> next() = 0;
};

// What a dispatch gives: the application object and whether the dispatch started
// a new instance (true) or attached to one that was already running (false).
// `instance_key` names the instance among all the program's threads, so that
// runs on different threads can tell that they reached the same one.
struct dispatched {
  object_ptr application;
  bool started = false;
  std::string instance_key;
};

class backend {
 public:
  virtual ~backend() = default;

  // Makes automation calls possible on the calling thread. Returns true when the
  // thread must later call uninitialise_thread (exactly once); false when there is
  // nothing to undo (no automation here, or the thread could not be prepared, in
  // which case every dispatch on it fails). Never throws.
  virtual bool initialise_thread() noexcept = 0;
  virtual void uninitialise_thread() noexcept = 0;

  // Attaches to a running instance of the application registered under
  // `programmatic_identifier`, else starts one. Throws automation_error when the
  // identifier is not registered or no instance can be had. Any thread.
  virtual dispatched dispatch(std::string_view programmatic_identifier) = 0;
};

// The backend the build chose for this platform. Thread-safe.
backend& platform_backend();

// Helpers over values; each throws automation_error naming `what` when the value
// is not of the kind asked for.
object_ptr take_object(value v, std::string_view what);
std::string take_text(const value& v, std::string_view what);
std::int64_t take_integer(const value& v, std::string_view what);
// True for true and for every non-zero number (automation's true is often -1).
bool is_true(const value& v, std::string_view what);
// The object behind `owner.property`.
object_ptr get_object(object& owner, std::string_view property);

}  // namespace ferrith::automation
