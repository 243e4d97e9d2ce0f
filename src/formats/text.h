// SPDX-License-Identifier: MIT
// Small text helpers the format readers and writers share: spans of
// bytes, numbers read in place, and a buffered writer over a TextSink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/write.h"

struct Span {
  const char* begin;
  const char* end;
  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
  bool empty() const { return begin == end; }
};

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c);  // -1 when not a hex digit

Span trim(Span span);
// The next run of non-blank bytes from `*at`, moving `*at` past it; empty at the end.
Span next_word(const char** at, const char* end);
bool equal_any_case(Span span, const char* word);
bool starts_any_case(Span span, const char* word);

// Unsigned number: base 10 or 16, or 0 for C's rule (0x hex, leading 0
// octal, else decimal). The whole span must be the number; false on
// overflow past 64 bits.
bool parse_unsigned(Span span, int base, std::uint64_t* value);
// Optional sign, then decimal digits.
bool parse_signed(Span span, std::int64_t* value);
// A decimal number with an optional fraction (no sign, no exponent).
bool parse_decimal(Span span, double* value);

// Buffers small writes and passes them to a TextSink in pieces.
struct TextOut {
  TextSink sink;
  std::size_t length = 0;
  char room[1024];
};
void out_begin(TextOut* out, TextSink sink);
void out_text(TextOut* out, const char* text, std::size_t length);
void out_string(TextOut* out, const char* text);
void out_char(TextOut* out, char c);
void out_unsigned(TextOut* out, std::uint64_t value);
void out_signed(TextOut* out, std::int64_t value);
void out_hex(TextOut* out, std::uint64_t value, int digits, bool upper);
void out_flush(TextOut* out);
