/*
 * Turns stored cell values, given as doubles or as raw text, into the text a reader of the
 * workbook would see, and decides from a number format code whether a number is a date or a
 * duration. Dates and times from serial numbers and from ISO 8601 text take separate routes, but
 * meet in the same helpers: date_text, time_of_day_text and duration_text. Between parsing and
 * printing, a date is a civil_date or a day count from 1970-01-01, and a time is a count of
 * milliseconds within one day. Rounding can push that count to a full day, so the callers carry it
 * into the day before printing.
 */
#include "cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace ferrith::readers {
namespace {

// Works on a view into the caller's text, so nothing is copied; a text of nothing but white space
// comes back empty, which the number parsers then refuse.
std::string_view trim_ascii(std::string_view s) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any year).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is taken to start in March, so January and February count to the year before and a
  // leap day falls at the very end of the year.
  y -= m <= 2;
  // Subtracting 399 first makes the truncating division round down for negative years: -1 gives
  // era -1, not 0, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // (153 * month + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
  // April, 306 for January.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves day 0 to 1970-01-01. That date has year 1969 after the shift, era 4, yoe 369 and
  // doy 306, so doe is 135080, and 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct civil_date {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of days_from_civil: it splits the day count into 400-year eras of 146097 days, then
// finds the March-based year, month and day inside the era.
civil_date civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing by 365; a plain division would drift into the
  // next year as leap days pile up.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the following calendar year, so the year shifted back in
  // days_from_civil is given back here.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table. iso_moment_text tests the month earlier in the
// same condition, and short-circuiting keeps a bad month from getting here.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

std::string date_text(const civil_date& d) {
  char buf[32];
  // Both callers make sure that the year lies in 1 to 9999, so four digits are enough.
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(d.year), d.month, d.day);
  return buf;
}

// HH:MM:SS (hours padded to `hour_width`) and ".ffffff" when there is a fraction.
std::string clock_text(std::int64_t hours, unsigned minutes, unsigned seconds, unsigned microseconds,
                       int hour_width) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%0*lld:%02u:%02u", hour_width, static_cast<long long>(hours), minutes,
                        seconds);
  // The fraction is appended at offset `n`, over the terminator of the first part. Six digits are
  // printed although the callers hold whole milliseconds: 500 ms arrives as 500000 and prints as
  // ".500000".
  if (microseconds != 0) std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%06u", microseconds);
  return buf;
}

// Expects 0 <= ms_of_day < 86,400,000; a full day would print as hour 24. For example, 3,723,004
// ms is 3723 s and 4 ms, which gives "01:02:03.004000".
std::string time_of_day_text(std::int64_t ms_of_day) {
  const auto seconds = ms_of_day / 1000;
  return clock_text(seconds / 3600, static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                    static_cast<unsigned>(ms_of_day % 1000) * 1000, 2);
}

constexpr std::int64_t max_duration_days = 999'999'999;

// A duration of `days` whole days plus `ms` milliseconds (0 <= ms < one day).
std::optional<std::string> duration_text(std::int64_t days, std::int64_t ms) {
  if (days > max_duration_days || days < -max_duration_days) return std::nullopt;
  std::string out;
  // The sign lives in the day count alone, and the clock part counts forward from it: minus half a
  // day comes in as -1 day and 43,200,000 ms and reads "-1 day, 12:00:00".
  if (days != 0) {
    out = std::to_string(days);
    out += days == 1 || days == -1 ? " day, " : " days, ";
  }
  const auto seconds = ms / 1000;
  out += clock_text(seconds / 3600, static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                    static_cast<unsigned>(ms % 1000) * 1000, 1);
  return out;
}

constexpr std::int64_t ms_per_day = 86'400'000;

// `days` of an elapsed-time format: rounded to microseconds first, then the part
// below a second to whole milliseconds, each step ties to even.
std::optional<std::string> duration_from_days(double days) {
  // Written as a negated "less than" so that NaN fails it too. The bound is slightly wider than
  // max_duration_days: it keeps the conversion to an integer in range, while duration_text applies
  // the exact limit.
  if (!(std::fabs(days) < 1.0e9 + 1)) return std::nullopt;
  const long double v = days;
  // Rounding down, not towards zero, leaves a fraction that is never negative, as duration_text
  // requires: -0.25 becomes day -1 plus 0.75 of a day.
  const long double whole = std::floor(v);
  auto day = static_cast<std::int64_t>(whole);
  auto us = static_cast<std::int64_t>(std::nearbyint((v - whole) * 86'400'000'000.0L));
  std::int64_t seconds = us / 1'000'000;
  const std::int64_t sub = us % 1'000'000;
  std::int64_t ms = sub / 1000;
  const std::int64_t rest = sub % 1000;
  // Ties to even: 1500 microseconds (ms 1, rest 500) goes up to 2 ms, while 2500 (ms 2, rest 500)
  // stays at 2 ms.
  if (rest > 500 || (rest == 500 && ms % 2 == 1)) ++ms;
  // `ms` may have become 1000 by rounding; adding it to the seconds carries it along. So 59.9996 s
  // gives 59 * 1000 + 1000 = 60000 ms and reads "0:01:00".
  std::int64_t total_ms = seconds * 1000 + ms;
  // Rounding just below midnight can give a full day, which has to move into the day count.
  if (total_ms >= ms_per_day) {
    ++day;
    total_ms -= ms_per_day;
  }
  return duration_text(day, total_ms);
}

// Reads exactly `n` ASCII digits at `pos`.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t n, unsigned& out) {
  if (pos + n > s.size()) return false;
  unsigned v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_digit(s[pos + i])) return false;
    v = v * 10 + static_cast<unsigned>(s[pos + i] - '0');
  }
  pos += n;
  out = v;
  return true;
}

// Marked noreturn so that iso_moment_text can end in a call to it without returning a value.
[[noreturn]] void fail_iso(std::string_view value) {
  throw std::runtime_error("the date or time value '" + std::string(value) + "' cannot be read");
}

// "PT" [digits "H"] [digits "M"] [digits ["." 1-3 digits] "S"], at least one part.
std::optional<std::string> iso_duration_text(std::string_view s) {
  if (s.substr(0, 2) != "PT") return std::nullopt;
  std::size_t pos = 2;
  std::int64_t total_ms = 0;
  bool any = false;
  // Reads a run of digits at `at` and gives false when there are none. It moves the caller's trial
  // position, not `pos`, so a failed attempt uses nothing up.
  auto number = [&](std::size_t& at, std::int64_t& out) {
    std::size_t start = at;
    std::int64_t v = 0;
    while (at < s.size() && is_digit(s[at])) {
      // At most 12 digits also keeps the sum in 64 bits: 10^12 hours are 3.6 * 10^18 ms, below the
      // limit of about 9.2 * 10^18.
      if (at - start >= 12) return false;  // beyond any representable duration
      v = v * 10 + (s[at] - '0');
      ++at;
    }
    out = v;
    return at > start;
  };
  // The units are tried in a fixed order and `pos` moves only when the letter matches. In "PT5M"
  // the hour attempt reads 5, finds "M" and leaves `pos` alone, so the minute attempt reads the 5
  // again. "PT5M1H" fails, because hours are not tried a second time.
  for (const auto& [unit, ms_per_unit] : {std::pair{'H', 3'600'000LL}, std::pair{'M', 60'000LL}}) {
    std::size_t at = pos;
    std::int64_t v = 0;
    if (number(at, v) && at < s.size() && s[at] == unit) {
      total_ms += v * ms_per_unit;
      pos = at + 1;
      any = true;
    }
  }
  {
    std::size_t at = pos;
    std::int64_t v = 0;
    if (number(at, v)) {
      std::int64_t frac = 0;
      if (at < s.size() && s[at] == '.') {
        std::size_t digits = 0;
        ++at;
        // A fourth fractional digit stays unread, so the test for "S" fails and the text as a
        // whole is refused.
        while (at < s.size() && is_digit(s[at]) && digits < 3) {
          frac = frac * 10 + (s[at] - '0');
          ++at;
          ++digits;
        }
        if (digits == 0) return std::nullopt;
        // Scales the fraction to milliseconds: ".5" has one digit and becomes 500.
        for (; digits < 3; ++digits) frac *= 10;
      }
      if (at < s.size() && s[at] == 'S') {
        total_ms += v * 1000 + frac;
        pos = at + 1;
        any = true;
      }
    }
  }
  // Leftover text means a wrong order, an unknown unit or a missing "S"; a bare "PT" fails for
  // having no part. "PT1H30M" passes with 5,400,000 ms and reads "1:30:00".
  if (!any || pos != s.size()) return std::nullopt;
  return duration_text(total_ms / ms_per_day, total_ms % ms_per_day);
}

// The first section of a format code: the code up to its first ";", wherever
// that stands.
std::string_view first_section(std::string_view code) { return code.substr(0, code.find(';')); }

// The whole bracket content must match, so "[Red]" or "[hhh]" is no elapsed-time part.
bool is_elapsed_part(std::string_view inner) {
  std::string lower;
  for (char k : inner) lower += lower_ascii(k);
  return lower == "h" || lower == "hh" || lower == "m" || lower == "mm" || lower == "s" || lower == "ss";
}

// Removes quoted texts and bracketed parts other than the elapsed-time parts from
// a section; the kept parts stay with their brackets. A quote or bracket that is
// not closed in the section stays as a character.
std::string without_quoted_and_bracketed(std::string_view section) {
  std::string out;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '"' || c == '[') {
      const std::size_t close = section.find(c == '"' ? '"' : ']', i + 1);
      // Without a closing mark the code falls through and keeps the character. With one, `i` jumps
      // to the mark and the loop steps past it: "\"d\"0[Red][h]" comes out as "0[h]".
      if (close != std::string_view::npos) {
        const std::string_view inner = section.substr(i + 1, close - i - 1);
        if (c == '[' && is_elapsed_part(inner)) out.append(section.substr(i, close - i + 1));
        i = close;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

// Takes the shortest round-trip digits from to_chars in scientific form and places the point
// itself, so that the switch between positional and exponent form follows the limits in the test
// below and not the library's choice.
std::string floating_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  // sci is [-]d[.ddd]e(+|-)dd: the shortest round-trip digits and their exponent.
  const bool negative = sci.front() == '-';
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars does not accept a leading "+", so a plus is skipped, while a minus is left for it
  // to read.
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      const auto int_digits = static_cast<std::size_t>(exponent) + 1;
      // 100 has digits "1" and exponent 2, so three integer digits are due: two zeros and ".0" are
      // added. 1234.5 has digits "12345" and exponent 3, so it is cut after four digits.
      if (digits.size() <= int_digits) {
        out += digits;
        out.append(int_digits - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_digits);
        out += '.';
        out += digits.substr(int_digits);
      }
    } else {
      out += "0.";
      // 0.00012 has digits "12" and exponent -4, so three zeros follow the "0.".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  char exp_buf[16];
  std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out += exp_buf;
  return out;
}

// Works on the characters and converts to no number type, so the length of the integer is not
// limited.
std::string integer_text(std::string_view value) {
  std::string_view s = trim_ascii(value);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Catches blank text as well as a lone sign. The message quotes the value as it came in, before
  // trimming.
  if (s.empty()) throw std::runtime_error("the number '" + std::string(value) + "' cannot be read");
  for (char c : s)
    if (!is_digit(c)) throw std::runtime_error("the number '" + std::string(value) + "' cannot be read");
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  if (s == "0") negative = false;
  return (negative ? "-" : "") + std::string(s);
}

double parse_number(std::string_view value) {
  std::string_view s = trim_ascii(value);
  // from_chars takes a minus but not a plus, so the plus is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double out = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars reports out-of-range values with result_out_of_range: such texts
  // read as the infinities (or zero), like any strtod.
  if (s.empty() || r.ptr != s.data() + s.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
    throw std::runtime_error("the number '" + std::string(value) + "' cannot be read");
  // from_chars leaves `out` unchanged when the value is out of range, so strtod reads the text
  // again to tell overflow from underflow: "1e999" gives infinity. The copy supplies the
  // terminator that strtod needs and a view lacks.
  if (r.ec == std::errc::result_out_of_range) out = std::strtod(std::string(s).c_str(), nullptr);
  return out;
}

// Comparing with "0" is enough because integer_text has already reduced forms such as "00" and
// "-0" to it.
std::string boolean_text(std::string_view value) {
  const std::string digits = integer_text(value);
  return digits == "0" ? "False" : "True";
}

std::optional<std::string_view> builtin_format_code(unsigned id) {
  static constexpr std::string_view low[] = {
      "General", "0", "0.00", "#,##0", "#,##0.00",
      "\"$\"#,##0_);(\"$\"#,##0)", "\"$\"#,##0_);[Red](\"$\"#,##0)",
      "\"$\"#,##0.00_);(\"$\"#,##0.00)", "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)",
      "0%", "0.00%", "0.00E+00", "# ?/?", "# ?\?/??",
      "mm-dd-yy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss",
      "m/d/yy h:mm",
  };
  static constexpr std::string_view high[] = {
      "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)", "#,##0.00_);(#,##0.00)", "#,##0.00_);[Red](#,##0.00)",
      "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
      "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",
      "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"?\?_);_(@_)",
      "_(\"$\"* #,##0.00_)_(\"$\"* \\(#,##0.00\\)_(\"$\"* \"-\"?\?_)_(@_)",
      "mm:ss", "[h]:mm:ss", "mmss.0", "##0.0E+0", "@",
  };
  if (id <= 22) return low[id];
  // The second table starts at id 37, hence the offset: id 46 is high[9], "[h]:mm:ss".
  if (id >= 37 && id <= 49) return high[id - 37];
  return std::nullopt;
}

bool is_date_format_code(std::string_view code) {
  // Stripping comes first because the "d" of a colour such as "[Red]" would otherwise make a plain
  // number format look like a date.
  const std::string s = without_quoted_and_bracketed(first_section(code));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = lower_ascii(s[i]);
    if (c != 'd' && c != 'm' && c != 'h' && c != 'y' && c != 's') continue;
    // In a format code "_" reserves the width of the next character and a backslash makes it
    // literal, so the letter after either is no date part.
    if (i > 0 && (s[i - 1] == '_' || s[i - 1] == '\\')) continue;
    return true;
  }
  return false;
}

bool is_elapsed_format_code(std::string_view code) {
  const std::string_view section = first_section(code);
  // Each search resumes just after the last "[", not after its "]", so a nested bracket is still
  // found: in "[[h]" the first try sees "[h" and the second sees "h".
  for (std::size_t open = section.find('['); open != std::string_view::npos; open = section.find('[', open + 1)) {
    const std::size_t close = section.find(']', open + 1);
    if (close == std::string_view::npos) break;
    if (is_elapsed_part(section.substr(open + 1, close - open - 1))) return true;
  }
  return false;
}

std::optional<std::string> moment_text(double serial, bool date1904, moment_kind kind) {
  if (!std::isfinite(serial)) return std::nullopt;
  // Durations leave before the date arithmetic: they have limits of their own and do not depend on
  // the date system.
  if (kind == moment_kind::duration) return duration_from_days(serial);

  const double whole = std::floor(serial);
  const double ms = std::nearbyint((serial - whole) * 86'400'000.0);
  // A serial from 0 up to 1 has no date and reads as a time alone. If its milliseconds round up to
  // a full day, it goes on to the date path: 0.999999999 in the 1900 system reads "1900-01-01
  // 00:00:00".
  if (serial >= 0 && serial < 1 && ms < static_cast<double>(ms_per_day))
    return time_of_day_text(static_cast<std::int64_t>(ms));

  // Years 1 to 9999 span about 3.65 million days on either side of the epochs.
  if (std::fabs(whole) > 4.0e6) return std::nullopt;
  // In the 1900 system the base is 1899-12-30, which makes serials after the false leap day come
  // out right: 61 gives 1900-03-01.
  auto days = static_cast<std::int64_t>(whole) + (date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30));
  // The 1900 system counts a 29 February 1900 that never was: serials below 60
  // are one day later than the plain count gives.
  if (!date1904 && serial > 0 && serial < 60) ++days;
  auto ms_of_day = static_cast<std::int64_t>(ms);
  if (ms_of_day >= ms_per_day) {
    ++days;
    ms_of_day -= ms_per_day;
  }
  const civil_date d = civil_from_days(days);
  // Tested after the carry, since rounding up at midnight can move the date into another year.
  if (d.year < 1 || d.year > 9999) return std::nullopt;
  return date_text(d) + " " + time_of_day_text(ms_of_day);
}

std::string iso_moment_text(std::string_view value) {
  const std::string_view s = value;
  std::size_t pos = 0;

  std::optional<civil_date> date;
  {
    std::size_t at = 0;
    unsigned y = 0, m = 0, d = 0;
    // `at` is a trial position: if the pattern does not match, `pos` stays 0 and the same text is
    // tried as a time. Each "++at" steps over the "-" just tested.
    if (read_digits(s, at, 4, y) && at < s.size() && s[at] == '-' && read_digits(s, ++at, 2, m) && at < s.size() &&
        s[at] == '-' && read_digits(s, ++at, 2, d)) {
      // Once the shape is that of a date, an impossible value such as 2023-02-29 throws at once
      // and is not tried as anything else.
      if (y < 1 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) fail_iso(value);
      date = civil_date{y, m, d};
      pos = at;
    }
  }
  if (pos < s.size() && s[pos] == 'T') ++pos;

  std::optional<std::int64_t> time_ms;
  {
    std::size_t at = pos;
    unsigned h = 0, mi = 0;
    if (read_digits(s, at, 2, h) && at < s.size() && s[at] == ':' && read_digits(s, ++at, 2, mi)) {
      unsigned sec = 0, frac = 0;
      std::size_t after = at;
      // Seconds are optional. They are read through `after`, so `at` moves past the minutes only
      // when ":" and two digits are there.
      if (after < s.size() && s[after] == ':' && read_digits(s, ++after, 2, sec)) {
        at = after;
        if (at + 1 < s.size() && s[at] == '.' && is_digit(s[at + 1])) {
          ++at;
          unsigned digits = 0;
          // Digits after the third are dropped, not rounded: ".9996" gives 999 ms. This differs
          // from iso_duration_text, which refuses a fourth digit.
          while (at < s.size() && is_digit(s[at]) && digits < 3) {
            frac = frac * 10 + static_cast<unsigned>(s[at] - '0');
            ++at;
            ++digits;
          }
          for (; digits < 3; ++digits) frac *= 10;
        }
      }
      if (h > 23 || mi > 59 || sec > 59) fail_iso(value);
      // 12:30:15.5 becomes ((12 * 60 + 30) * 60 + 15) * 1000 + 500 = 45,015,500 ms.
      time_ms = ((static_cast<std::int64_t>(h) * 60 + mi) * 60 + sec) * 1000 + frac;
    }
  }

  if (date && time_ms) return date_text(*date) + " " + time_of_day_text(*time_ms);
  if (date) return date_text(*date);
  if (time_ms) return time_of_day_text(*time_ms);
  // Reached only when neither a date nor a time was found, and it reads the text from its start.
  if (auto duration = iso_duration_text(s)) return *duration;
  fail_iso(value);
}

}  // namespace ferrith::readers
