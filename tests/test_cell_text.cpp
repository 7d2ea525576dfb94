// The text forms of workbook cell values.
#include "readers/cell_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace ferrith::readers {
namespace {

TEST(CellText, FloatingTextIsShortestRoundTripWithPositionalRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } rows[] = {
      {3.0, "3.0"},
      {1e3, "1000.0"},
      {12.34, "12.34"},
      {0.25, "0.25"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {45366.0, "45366.0"},
      // the edges of positional notation
      {0.0001, "0.0001"},
      {9.9999e-05, "9.9999e-05"},
      {0.00001, "1e-05"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.2345678901234567e19, "1.2345678901234567e+19"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {-1e22, "-1e+22"},
      {1.5e-300, "1.5e-300"},
      {5e-324, "5e-324"},
      // zeros and the values that are no numbers
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& row : rows) EXPECT_EQ(floating_text(row.value), row.text) << row.text;
}

TEST(CellText, IntegerAndBooleanTexts) {
  const struct {
    const char* value;
    const char* integer;  // nullptr: not an integer
    const char* boolean;
  } rows[] = {
      {"7", "7", "True"},
      {"007", "7", "True"},
      {"+5", "5", "True"},
      {"-12", "-12", "True"},
      {"-0", "0", "False"},
      {"0", "0", "False"},
      {" 2 ", "2", "True"},
      {"12345678901234567890123", "12345678901234567890123", "True"},
      {"1.0", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"-", nullptr, nullptr},
      {"true", nullptr, nullptr},
      {"1e3", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    if (row.integer == nullptr) {
      EXPECT_THROW(integer_text(row.value), std::runtime_error) << row.value;
      EXPECT_THROW(boolean_text(row.value), std::runtime_error) << row.value;
    } else {
      EXPECT_EQ(integer_text(row.value), row.integer) << row.value;
      EXPECT_EQ(boolean_text(row.value), row.boolean) << row.value;
    }
  }
}

TEST(CellText, NumberTextsReadAsDoubles) {
  EXPECT_EQ(parse_number("3.0"), 3.0);
  EXPECT_EQ(parse_number("1E3"), 1000.0);
  EXPECT_EQ(parse_number("+2.5e-1"), 0.25);
  EXPECT_EQ(parse_number(" -1.5 "), -1.5);
  EXPECT_TRUE(std::isinf(parse_number("1e400")));
  for (const char* bad : {"", "1.2.3", "abc", "1,5", "e5x"})
    EXPECT_THROW(parse_number(bad), std::runtime_error) << bad;
}

TEST(CellText, FormatCodeTests) {
  const struct {
    const char* code;
    bool date;
    bool elapsed;
  } rows[] = {
      {"General", false, false},
      {"0.00", false, false},
      {"0.00E+00", false, false},
      {"#,##0 \"days\"", false, false},  // quoted text is not a date part
      {"[Red]0.00", false, false},       // nor a bracketed part
      {"0_s", false, false},             // a letter after "_" is padding
      {"0\\d", false, false},            // a letter after a backslash is literal
      {"0;d", false, false},             // only the first section counts
      {"\"[h]\"0", false, false},
      {"mm-dd-yy", true, false},
      {"yyyy;@", true, false},
      {"[$-409]d", true, false},
      {"DD/MM/YYYY", true, false},
      {"h:mm AM/PM", true, false},
      {"mm:ss.0", true, false},
      {"[h]:mm:ss", true, true},
      {"[HH]:MM", true, true},
      {"[mm]:ss", true, true},
      {"[ss].00", true, true},
      {"[m]", true, true},
      // the first section ends at the first ";", even inside quotes or brackets
      {"\"a;\"d", false, false},
      {"[<0;]d", false, false},
      // a quote or bracket that is not closed is no quoted text or bracketed part
      {"0\"d", true, false},
      {"[d", true, false},
      {"[\"]d\"", true, false},
      // an elapsed-time part counts wherever it stands in the first section
      {"\"[h]\"h:mm", true, true},
      {"[Red]d [h]", true, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_date_format_code(row.code), row.date) << row.code;
    if (row.date) {
      EXPECT_EQ(is_elapsed_format_code(row.code), row.elapsed) << row.code;
    }
  }
}

TEST(CellText, BuiltInFormatsGiveMomentsForTheDateIds) {
  for (unsigned id = 0; id < 60; ++id) {
    const auto code = builtin_format_code(id);
    EXPECT_EQ(code.has_value(), id <= 22 || (id >= 37 && id <= 49)) << id;
    if (!code) continue;
    const bool date = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
    EXPECT_EQ(is_date_format_code(*code), date) << id << " " << *code;
    if (date) {
      EXPECT_EQ(is_elapsed_format_code(*code), id == 46) << id;
    }
  }
}

TEST(CellText, MomentsOfSerialNumbers) {
  const struct {
    double serial;
    bool date1904;
    const char* text;  // nullptr: no moment (#VALUE!)
  } rows[] = {
      {45366, false, "2024-03-15 00:00:00"},
      {45366.75, false, "2024-03-15 18:00:00"},
      {45366 - 1462, true, "2024-03-15 00:00:00"},
      {0.5, false, "12:00:00"},
      {0.5, true, "12:00:00"},
      {0, false, "00:00:00"},
      {1.5 / 86400, false, "00:00:01.500000"},
      // the 1900 system's leap day that never was
      {1, false, "1900-01-01 00:00:00"},
      {59, false, "1900-02-28 00:00:00"},
      {60, false, "1900-02-28 00:00:00"},
      {61, false, "1900-03-01 00:00:00"},
      {1, true, "1904-01-02 00:00:00"},
      {-1, false, "1899-12-29 00:00:00"},
      // milliseconds that round up to a whole day leave the time of day
      {0.99999999999, false, "1900-01-01 00:00:00"},
      {0.99999999999, true, "1904-01-02 00:00:00"},
      // the years 1 to 9999
      {2958465, false, "9999-12-31 00:00:00"},
      {2958466, false, nullptr},
      {-693593, false, "0001-01-01 00:00:00"},
      {-693594, false, nullptr},
      {1e300, false, nullptr},
      {std::numeric_limits<double>::infinity(), false, nullptr},
      {std::nan(""), false, nullptr},
  };
  for (const auto& row : rows) {
    const auto text = moment_text(row.serial, row.date1904, moment_kind::point);
    if (row.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << row.serial;
    } else {
      EXPECT_EQ(text.value_or("none"), row.text) << row.serial;
    }
  }
}

TEST(CellText, DurationsOfElapsedTimeFormats) {
  const struct {
    double days;
    const char* text;
  } rows[] = {
      {0.5, "12:00:00"},
      {1.5, "1 day, 12:00:00"},
      {-1.0 / 24, "-1 day, 23:00:00"},
      {-1, "-1 day, 0:00:00"},
      {2, "2 days, 0:00:00"},
      {-2.5, "-3 days, 12:00:00"},
      {1.5 / 86400, "0:00:01.500000"},
      // a fraction of a second rounds to milliseconds, ties to even
      {0.0015 / 86400, "0:00:00.002000"},
      {0.0025 / 86400, "0:00:00.002000"},
      {0.0005 / 86400, "0:00:00"},
      {999999999, "999999999 days, 0:00:00"},
      {1e9, nullptr},
      {-1e9, nullptr},
      {std::numeric_limits<double>::infinity(), nullptr},
  };
  for (const auto& row : rows) {
    const auto text = moment_text(row.days, false, moment_kind::duration);
    if (row.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << row.days;
    } else {
      EXPECT_EQ(text.value_or("none"), row.text) << row.days;
    }
  }
}

TEST(CellText, IsoValueTexts) {
  const struct {
    const char* value;
    const char* text;  // nullptr: the workbook fails
  } rows[] = {
      {"2024-03-15", "2024-03-15"},
      {"2024-03-15T18:30:00", "2024-03-15 18:30:00"},
      {"2024-03-15T18:30", "2024-03-15 18:30:00"},
      {"2024-03-15T18:30:00.5Z", "2024-03-15 18:30:00.500000"},
      {"2024-03-15T18:30:00.1234", "2024-03-15 18:30:00.123000"},
      {"2024-03-15 and more", "2024-03-15"},
      {"2024-02-29", "2024-02-29"},
      {"18:30", "18:30:00"},
      {"T18:30:05.123", "18:30:05.123000"},
      {"PT1H30M", "1:30:00"},
      {"PT36H", "1 day, 12:00:00"},
      {"PT1.5S", "0:00:01.500000"},
      {"PT2M3.25S", "0:02:03.250000"},
      {"2023-02-29", nullptr},
      {"2024-13-01", nullptr},
      {"2024-03-15T24:00", nullptr},
      {"12:60", nullptr},
      {"PT", nullptr},
      {"P1D", nullptr},
      {"", nullptr},
      {"yesterday", nullptr},
  };
  for (const auto& row : rows) {
    if (row.text == nullptr) {
      EXPECT_THROW(iso_moment_text(row.value), std::runtime_error) << row.value;
    } else {
      EXPECT_EQ(iso_moment_text(row.value), row.text) << row.value;
    }
  }
}

}  // namespace
}  // namespace ferrith::readers
