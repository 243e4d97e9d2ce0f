// SPDX-License-Identifier: MIT
#include "ircode/format_text.h"

#include <cstdio>

std::size_t format_text_v(char* text, std::size_t size, const char* format, va_list arguments) {
  // Must come first: with size 0 there is no byte for a terminator, and size - 1 below would wrap
  // around.
  if (size == 0) return 0;
  const int wanted = std::vsnprintf(text, size, format, arguments);
  // An encoding error leaves the buffer unspecified: make it empty.
  if (wanted < 0) {
    text[0] = '\0';
    return 0;
  }
  const std::size_t length = static_cast<std::size_t>(wanted);
  // vsnprintf returns the length the full text needs, not what it wrote. With size 8, a wanted 5
  // gives 5, while 8 or 20 gives 7.
  return length < size ? length : size - 1;
}

std::size_t format_text(char* text, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::size_t length = format_text_v(text, size, format, arguments);
  va_end(arguments);
  return length;
}

bool format_failure(char* text, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  format_text_v(text, size, format, arguments);
  va_end(arguments);
  return false;
}
