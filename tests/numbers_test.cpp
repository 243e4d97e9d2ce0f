// SPDX-License-Identifier: MIT
// Rounding and reading decimal numbers without the maths library.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "ircode/numbers.h"

namespace {

// The C library's round, lround and llround as the C standard gives them
// (halfway away from zero): written out, as one C library (mingw's under
// wine) rounds 0.49999999999999994 up.
TEST(Numbers, RoundHalfwayCasesAwayFromZero) {
  struct Case {
    double x;
    double rounded;
  };
  // From 2^52 (4503599627370496) on, doubles have no fraction and must come back unchanged.
  // 2147483647.5 rounds to 2^31, one past a 32-bit long, so where long has 32 bits it tests the
  // overflow result and elsewhere a plain conversion.
  const Case cases[] = {{0, 0},
                        {-0.0, -0.0},
                        {0.3, 0},
                        {-0.3, -0.0},
                        {0.5, 1},
                        {-0.5, -1},
                        {1.5, 2},
                        {-1.5, -2},
                        {2.5, 3},
                        {-2.5, -3},
                        {0.49999999999999994, 0},  // + 0.5 would round up to 1
                        {-0.49999999999999994, -0.0},
                        {564.5, 565},
                        {38029.49999, 38029},
                        {1e-300, 0},
                        {4503599627370495.5, 4503599627370496.0},  // the last with a half
                        {-4503599627370495.5, -4503599627370496.0},
                        {4503599627370497.0, 4503599627370497.0},
                        {9007199254740993.0, 9007199254740993.0},
                        {2147483647.5, 2147483648.0},
                        {-2147483648.5, -2147483649.0},
                        {1e18, 1e18},
                        {-1e18, -1e18},
                        {1e300, 1e300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(round_half_away(c.x), c.rounded);
    // -0.0 == 0.0, so the comparison above cannot see a lost sign: -0.3 has to give -0.0, not 0.
    EXPECT_EQ(std::signbit(round_half_away(c.x)), std::signbit(c.rounded));
    // Past what fits, the lowest value.
    const double r = c.rounded;
    // The upper bound is -LONG_MIN as a double, a power of two and so exact; a 64-bit LONG_MAX
    // would itself round up to 2^63. The test is on the rounded value, as 2147483647.5 only leaves
    // a 32-bit range by rounding. It also guards the cast, which is undefined out of range.
    if (r >= static_cast<double>(LONG_MIN) && r < -static_cast<double>(LONG_MIN)) {
      EXPECT_EQ(round_to_long(c.x), static_cast<long>(r));
    } else {
      EXPECT_EQ(round_to_long(c.x), LONG_MIN);
    }
    // The same bounds for 64 bits: -2^63 fits and 2^63 does not. 1e18 is inside, 1e300 outside.
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) {
      EXPECT_EQ(round_to_int64(c.x), static_cast<std::int64_t>(r));
    } else {
      EXPECT_EQ(round_to_int64(c.x), INT64_MIN);
    }
  }
  // Kept out of the table because NaN equals nothing, itself included. Both infinities and NaN
  // convert to the lowest integer, so +infinity gives LONG_MIN too, not LONG_MAX.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(round_half_away(inf), inf);
  EXPECT_EQ(round_half_away(-inf), -inf);
  EXPECT_TRUE(std::isnan(round_half_away(nan)));
  EXPECT_EQ(round_to_long(inf), LONG_MIN);
  EXPECT_EQ(round_to_long(nan), LONG_MIN);
  EXPECT_EQ(round_to_int64(-inf), INT64_MIN);
  EXPECT_EQ(round_to_int64(nan), INT64_MIN);
}

// What callers take from std::from_chars: all of the text read, a finite number.
TEST(Numbers, ReadDecimalTakesWhatFromCharsReadsWhole) {
  // Some of these are read by std::from_chars only in part or not at all: it stops before the
  // space in "5 " and at the e in "1e", and takes no leading plus or space.
  const char* const texts[] = {"38000",
                               "-1",
                               "0",
                               "-0",
                               "1.5",
                               ".5",
                               "5.",
                               "-.5e1",
                               "00012",
                               "1e3",
                               "1E+3",
                               "2.5e-3",
                               "0.1",
                               "0.30000000000000004",
                               "123456789012345678901234567890",
                               "4.9e-324",
                               "1e-320",
                               "1e400",
                               "-1e400",
                               "1e-400",
                               "1e",
                               "1e+",
                               "e5",
                               ".",
                               "-",
                               "",
                               "+5",
                               " 5",
                               "5 ",
                               "0x10",
                               "1.2.3",
                               "1_0",
                               "inf",
                               "-inf",
                               "infinity",
                               "nan",
                               "5e1.5",
                               "--5",
                               "5-",
                               "-000.000",
                               "0e0",
                               "1e-0000000000000000000000000000000000000000001",
                               "1e99999999999999999999"};
  // Zeros that change nothing make a number long, not hard to read.
  const std::string zeros(600, '0');
  // The values are plain 9000, 564, 1 and 0.1: in the last, the 1 stands at the 601st decimal
  // place and e600 moves it back to the first.
  const std::string long_ones[] = {"9000." + zeros, zeros + "564", "1" + zeros + "e-600",
                                   "0." + zeros + "1e600"};
  // Holds pointers into long_ones, which must stay alive and unchanged while this is used.
  std::vector<const char*> all(std::begin(texts), std::end(texts));
  for (const std::string& text : long_ones) all.push_back(text.c_str());
  for (const char* text : all) {
    SCOPED_TRACE(text);
    const char* end = text + std::strlen(text);
    // 7 is the value of none of the texts, so a 7 left in `ours` shows that a failed read wrote
    // nothing.
    double ours = 7, theirs = 7;
    const bool read = read_decimal(text, end, &ours);
    const std::from_chars_result r = std::from_chars(text, end, theirs);
    // Each condition refuses something the others let by: "1e400" sets an error, "5 " stops short
    // of the end, and "inf" is read whole but is not finite.
    const bool whole = r.ec == std::errc() && r.ptr == end && std::isfinite(theirs);
    EXPECT_EQ(read, whole);
    if (read && whole) {
      // Compares the bits, so that "-0" must keep its sign and a result off by the last bit fails.
      EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << ours;
    }
    if (!read) {
      EXPECT_EQ(ours, 7);
    }
  }
}

}  // namespace
