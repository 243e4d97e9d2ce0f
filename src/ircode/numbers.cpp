// SPDX-License-Identifier: MIT
#include "ircode/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* digits(const char* at, const char* end) {
  while (at < end && *at >= '0' && *at <= '9') ++at;
  return at;
}

// Appends [from, to) to `text` (room for `room`, `*length` used); false
// when it does not fit.
bool append(char* text, std::size_t room, std::size_t* length, const char* from, const char* to) {
  const std::size_t size = static_cast<std::size_t>(to - from);
  if (size >= room - *length) return false;
  std::memcpy(text + *length, from, size);
  *length += size;
  return true;
}

}  // namespace

bool read_decimal(const char* begin, const char* end, double* value) {
  // The text is checked first: strtod would take blanks, a plus sign,
  // hex and more, which are no decimal number here.
  const char* at = begin;
  const bool negative = at < end && *at == '-';
  if (negative) ++at;
  const char* whole = at;
  const char* whole_end = digits(at, end);
  at = whole_end;
  const char* fraction = at;
  const char* fraction_end = at;
  if (at < end && *at == '.') {
    fraction = at + 1;
    fraction_end = digits(fraction, end);
    at = fraction_end;
  }
  if (whole_end == whole && fraction_end == fraction) return false;
  const char* exponent = at;
  const char* exponent_end = at;
  bool exponent_negative = false;
  if (at < end && (*at == 'e' || *at == 'E')) {
    exponent = at + 1;
    if (exponent < end && (*exponent == '+' || *exponent == '-')) {
      exponent_negative = *exponent == '-';
      ++exponent;
    }
    exponent_end = digits(exponent, end);
    if (exponent_end == exponent) return false;
    at = exponent_end;
  }
  if (at != end) return false;
  // strtod wants a terminated text. Zeros that change nothing are left
  // out, those that only place the point moved into the exponent, so that
  // only a number of hundreds of digits that count is too long to read.
  long shift = 0;
  for (const char* c = exponent; c < exponent_end; ++c) {
    shift = shift < 100000000 ? shift * 10 + (*c - '0') : shift;
  }
  if (exponent_negative) shift = -shift;
  while (whole < whole_end && *whole == '0') ++whole;
  if (whole == whole_end) {
    while (fraction < fraction_end && *fraction == '0') {
      ++fraction;
      --shift;
    }
  }
  while (fraction_end > fraction && fraction_end[-1] == '0') --fraction_end;
  if (fraction == fraction_end) {
    while (whole_end > whole && whole_end[-1] == '0') {
      --whole_end;
      ++shift;
    }
  }
  char text[512];
  std::size_t length = 0;
  const char zero[] = "0", point[] = ".", minus[] = "-";
  bool fits = !negative || append(text, sizeof text, &length, minus, minus + 1);
  if (whole == whole_end && fraction == fraction_end) {
    fits = fits && append(text, sizeof text, &length, zero, zero + 1);
    shift = 0;
  } else {
    fits = fits && append(text, sizeof text, &length, whole, whole_end);
    if (fraction < fraction_end) {
      fits = fits && append(text, sizeof text, &length, point, point + 1) &&
             append(text, sizeof text, &length, fraction, fraction_end);
    }
  }
  if (!fits) return false;
  if (shift != 0) {
    const int n = std::snprintf(text + length, sizeof text - length, "e%ld", shift);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof text - length) return false;
    length += static_cast<std::size_t>(n);
  }
  text[length] = '\0';
  char* stop = nullptr;
  const double read = std::strtod(text, &stop);
  if (stop != text + length || std::isinf(read)) return false;
  // Too small for a double, not even as a subnormal one: out of range too.
  if (read == 0) {
    for (const char* c = text; c < text + length && *c != 'e'; ++c) {
      if (*c >= '1' && *c <= '9') return false;
    }
  }
  *value = read;
  return true;
}
