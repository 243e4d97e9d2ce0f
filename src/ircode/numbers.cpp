// SPDX-License-Identifier: MIT
#include "ircode/numbers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char* digits(const char* at, const char* end) {
  while (at < end && *at >= '0' && *at <= '9') ++at;
  return at;
}

}  // namespace

bool read_decimal(const char* begin, const char* end, double* value) {
  // The text is checked first: strtod would take blanks, a plus sign,
  // hex and more, which are no decimal number here.
  const char* at = begin;
  if (at < end && *at == '-') ++at;
  const char* whole_end = digits(at, end);
  bool any = whole_end > at;
  at = whole_end;
  if (at < end && *at == '.') {
    const char* fraction_end = digits(at + 1, end);
    any = any || fraction_end > at + 1;
    at = fraction_end;
  }
  if (!any) return false;
  const char* mantissa_end = at;
  if (at < end && (*at == 'e' || *at == 'E')) {
    const char* sign = at + 1;
    if (sign < end && (*sign == '+' || *sign == '-')) ++sign;
    const char* exponent_end = digits(sign, end);
    if (exponent_end == sign) return false;
    at = exponent_end;
  }
  if (at != end) return false;
  // strtod wants a terminated text: longer numbers than this are not read.
  char text[512];
  const std::size_t length = static_cast<std::size_t>(end - begin);
  if (length >= sizeof text) return false;
  std::memcpy(text, begin, length);
  text[length] = '\0';
  char* stop = nullptr;
  const double read = std::strtod(text, &stop);
  if (stop != text + length || std::isinf(read)) return false;
  // Too small for a double, not even as a subnormal one: out of range too.
  if (read == 0) {
    for (const char* c = begin; c < mantissa_end; ++c) {
      if (*c >= '1' && *c <= '9') return false;
    }
  }
  *value = read;
  return true;
}
