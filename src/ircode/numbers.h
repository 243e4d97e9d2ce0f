// SPDX-License-Identifier: MIT
// Rounding and reading decimal numbers without the maths library: nothing
// else of it is used, and a run that does not load it maps about 300 KiB
// less and starts sooner.
#pragma once

#include <climits>
#include <cmath>  // fabs and copysign only, which compile inline
#include <cstdint>

// std::round: halfway cases away from zero. A value too large to hold a
// fraction, an infinity or NaN comes back as it is.
inline double round_half_away(double x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52
  const double whole = static_cast<double>(static_cast<std::int64_t>(x));
  const double fraction = x - whole;  // exact below 2^52
  const double r = fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
  return r == 0 ? std::copysign(0.0, x) : r;
}

// std::lround and std::llround for what fits; past that (NaN too), the
// lowest value, as x86 gives.
inline long round_to_long(double x) {
  const double r = round_half_away(x);
  return r >= static_cast<double>(LONG_MIN) && r < -static_cast<double>(LONG_MIN)
             ? static_cast<long>(r)
             : LONG_MIN;
}

inline std::int64_t round_to_int64(double x) {
  const double r = round_half_away(x);
  return r >= -9223372036854775808.0 && r < 9223372036854775808.0 ? static_cast<std::int64_t>(r)
                                                                  : INT64_MIN;
}

// Reads all of [begin, end) as a decimal number, [-]DIGITS[.DIGITS] or
// [-].DIGITS, then maybe (e|E)[+|-]DIGITS, as std::from_chars reads it.
// False for any other text, infinities and NaN included, for a number past
// the range of a double either way, and for one of some 500 digits that
// count (zeros before the first other digit and after the last left out).
bool read_decimal(const char* begin, const char* end, double* value);
