#pragma once
// The text forms of workbook cell values, shared by the .xlsx and .xls readers.
// A cell's text form is what the search words are sought in (after lower-casing).
//
// Pure functions: no state, thread-safe. Those documented to throw throw
// std::runtime_error with a message fit to quote in an error text.

#include <optional>
#include <string>
#include <string_view>

namespace ferrith::readers {

// The shortest decimal digits that read back as `x`, positional when
// 1e-4 <= |x| < 1e16 (with ".0" when there are no fractional digits), else
// d[.ddd]e±XX with at least two exponent digits. 0.0, -0.0, inf, -inf, nan.
std::string floating_text(double x);

// The text of an integer cell ("n" without ".", "E" or "e"): its decimal digits,
// "-" when negative, no leading zeros, no plus sign ("007" -> "7", "+5" -> "5",
// "-0" -> "0"). Surrounding ASCII white space is allowed. Throws when `value` is
// not an integer.
std::string integer_text(std::string_view value);

// Reads a number cell's value text as a double (an optional sign, digits, point,
// exponent, surrounding ASCII white space). Throws when it is not a number.
double parse_number(std::string_view value);

// The text of a boolean cell: "True" for a non-zero integer, "False" for zero.
// Throws when `value` is not an integer.
std::string boolean_text(std::string_view value);

// The format code of a built-in number format id (0-22, 37-49), or nothing.
std::optional<std::string_view> builtin_format_code(unsigned id);

// True when the first section of `code` (up to its first ";", even one inside
// quotes) holds a date or time letter (d m h y s, either case, not right after
// "_" or a backslash) once its closed quoted texts and bracketed parts other
// than the elapsed-time parts ([h] [hh] [m] [mm] [s] [ss]) are removed.
bool is_date_format_code(std::string_view code);

// True when the first section of `code` holds an elapsed-time part; meaningful
// only for a date or time format.
bool is_elapsed_format_code(std::string_view code);

// How a number under a date or time format reads.
enum class moment_kind {
  point,     // a time of day or a date-time
  duration,  // an elapsed-time format: a number of days
};

// The text of the moment that `serial` gives, or nothing when it gives no
// representable moment (the cell then reads "#VALUE!"). `date1904`: the
// workbook's date system.
//   time of day: HH:MM:SS[.ffffff]; date-time: YYYY-MM-DD HH:MM:SS[.ffffff];
//   duration: [N day[s], ]H:MM:SS[.ffffff].
std::optional<std::string> moment_text(double serial, bool date1904, moment_kind kind);

// The text of a "d" (ISO 8601) cell: a date, a time, both, or a "PT..."
// duration. Throws when the text is none of these or names a date or time that
// does not exist.
std::string iso_moment_text(std::string_view value);

}  // namespace ferrith::readers
