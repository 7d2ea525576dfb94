/*
 * Unpacks values that the other program gave back: each helper tests which alternative the variant
 * holds and returns its content, or throws with the caller's `what` in the message.
 */
#include "automation.h"

namespace ferrith::automation {

// Takes the value by copy-free transfer, since an object has a single owner. A null pointer is
// refused like a wrong kind, so the result is never null.
object_ptr take_object(value v, std::string_view what) {
  if (auto* o = std::get_if<object_ptr>(&v); o != nullptr && *o) return std::move(*o);
  throw automation_error(std::string(what) + " is not an object");
}

std::string take_text(const value& v, std::string_view what) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  throw automation_error(std::string(what) + " is not a text");
}

std::int64_t take_integer(const value& v, std::string_view what) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
  if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  throw automation_error(std::string(what) + " is not a number");
}

bool is_true(const value& v, std::string_view what) {
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0;
  throw automation_error(std::string(what) + " is not a truth value");
}

object_ptr get_object(object& owner, std::string_view property) {
  return take_object(owner.get(property), property);
}

}  // namespace ferrith::automation
