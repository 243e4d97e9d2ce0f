// SPDX-License-Identifier: MIT
#include "formats/text.h"

#include <cctype>
#include <cstring>

// Reads words and numbers out of byte spans and writes text through a small buffer. The readers
// stop at the span's end, not at a terminator, and the number parsers set their result only on
// success, so a caller's value survives a refusal. On the writing side, out_begin ties a TextOut
// to a sink, the other out_ calls fill its room and pass it on when full, and a last out_flush
// must deliver the rest. A BufferText can be that sink, keeping what fits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A span of blanks alone ends up empty at its old end. A line feed is not a blank here and stays.
Span trim(Span span) {
  while (span.begin < span.end && is_blank(*span.begin)) ++span.begin;
  while (span.end > span.begin && is_blank(span.end[-1])) --span.end;
  return span;
}

Span next_word(const char** at, const char* end) {
  const char* p = *at;
  while (p < end && is_blank(*p)) ++p;
  const char* start = p;
  while (p < end && !is_blank(*p)) ++p;
  *at = p;
  return Span{start, p};
}

namespace {

// Keys and names are ASCII: no locale to consult for every byte, which
// showed as a tenth of a Flipper file's import.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// One pass, no strlen first: these run for every line of every file.
bool starts_any_case(Span span, const char* word) {
  const std::size_t size = span.size();
  for (std::size_t i = 0; word[i] != '\0'; ++i) {
    // The size test comes first, so a span shorter than the word is refused without reading past
    // its end.
    if (i == size || lower(span.begin[i]) != lower(word[i])) return false;
  }
  return true;
}

bool equal_any_case(Span span, const char* word) {
  const std::size_t size = span.size();
  std::size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    if (i == size || lower(span.begin[i]) != lower(word[i])) return false;
  }
  // The word has run out; bytes left in the span make it longer, so "rawx" does not equal "raw".
  return i == size;
}

bool parse_unsigned(Span span, int base, std::uint64_t* value) {
  const char* p = span.begin;
  if (base == 0 || base == 16) {
    // More than two bytes are needed, so a bare "0x" keeps its x and is refused below as a bad
    // digit.
    if (span.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      p += 2;
      base = 16;
    } else if (base == 0) {
      // A lone "0" is decimal. "010" reads as 8, and "09" is refused because 9 is no octal digit.
      base = (span.size() > 1 && p[0] == '0') ? 8 : 10;
    }
  }
  if (p == span.end) return false;
  std::uint64_t result = 0;
  for (; p < span.end; ++p) {
    const int digit = hex_value(*p);
    if (digit < 0 || digit >= base) return false;
    const std::uint64_t b = static_cast<std::uint64_t>(base);
    // Tested before multiplying, which would wrap. In base 10, 1844674407370955161 may still take
    // a 5, giving the 64-bit maximum, but not a 6.
    if (result > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / b) return false;
    result = result * b + static_cast<std::uint64_t>(digit);
  }
  *value = result;
  return true;
}

bool parse_signed(Span span, std::int64_t* value) {
  bool negative = false;
  if (!span.empty() && (*span.begin == '-' || *span.begin == '+')) {
    negative = *span.begin == '-';
    ++span.begin;
  }
  std::uint64_t magnitude = 0;
  // A second sign or a sign alone fails in parse_unsigned. The limit holds for negatives too, so
  // the negation below cannot overflow, and -9223372036854775808 is refused.
  if (!parse_unsigned(span, 10, &magnitude) || magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
    return false;
  }
  *value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

bool parse_decimal(Span span, double* value) {
  const char* p = span.begin;
  double result = 0;
  bool digits = false;
  for (; p < span.end && is_digit(*p); ++p) {
    result = result * 10 + (*p - '0');
    digits = true;
  }
  if (p < span.end && *p == '.') {
    double scale = 0.1;
    for (++p; p < span.end && is_digit(*p); ++p) {
      result += (*p - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not. The limit
  // also catches a long run of digits that grew to infinity.
  if (!digits || p != span.end || result > 1e12) return false;
  *value = result;
  return true;
}

namespace {

void write_to_buffer(void* context, const char* text, std::size_t length) {
  BufferText* buffer = static_cast<BufferText*>(context);
  // Without room even for a terminator, size - 1 below would wrap to a huge count.
  if (buffer->size == 0) {
    buffer->overflow = true;
    return;
  }
  // One byte is kept for the terminator: size 8 with 5 bytes held leaves room for 2.
  const std::size_t room = buffer->size - 1 - buffer->length;
  if (length > room) {
    length = room;
    buffer->overflow = true;
  }
  std::memcpy(buffer->text + buffer->length, text, length);
  buffer->length += length;
  buffer->text[buffer->length] = '\0';
}

}  // namespace

// Terminates at once, so the buffer is a string even if nothing is written. The sink keeps a
// pointer to `buffer`, which must outlive it.
TextSink buffer_sink(BufferText* buffer) {
  if (buffer->size > 0) buffer->text[buffer->length] = '\0';
  return TextSink{write_to_buffer, buffer};
}

void out_begin(TextOut* out, TextSink sink) {
  out->sink = sink;
  out->length = 0;
}

void out_flush(TextOut* out) {
  // With no write callback the held text is dropped, and the room is free again.
  if (out->length > 0 && out->sink.write)
    out->sink.write(out->sink.context, out->room, out->length);
  out->length = 0;
}

void out_text(TextOut* out, const char* text, std::size_t length) {
  while (length > 0) {
    // A full room is flushed only when more text comes, so 3000 bytes into an empty room pass on
    // two pieces of 1024 and leave 952 waiting.
    if (out->length == sizeof out->room) out_flush(out);
    std::size_t piece = sizeof out->room - out->length;
    if (piece > length) piece = length;
    std::memcpy(out->room + out->length, text, piece);
    out->length += piece;
    text += piece;
    length -= piece;
  }
}

void out_string(TextOut* out, const char* text) { out_text(out, text, std::strlen(text)); }

void out_char(TextOut* out, char c) {
  if (out->length == sizeof out->room) out_flush(out);
  out->room[out->length++] = c;
}

void out_unsigned(TextOut* out, std::uint64_t value) {
  char digits[24];
  int count = 0;
  // Digits come out lowest first and are written backwards. The loop runs at least once, so 0
  // gives "0"; the largest value needs 20 digits.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out_char(out, digits[--count]);
}

void out_signed(TextOut* out, std::int64_t value) {
  if (value < 0) {
    out_char(out, '-');
    // Adding 1 before negating keeps the lowest int64 in range, as its plain negation would
    // overflow.
    out_unsigned(out, static_cast<std::uint64_t>(-(value + 1)) + 1);
  } else {
    out_unsigned(out, static_cast<std::uint64_t>(value));
  }
}

void out_hex(TextOut* out, std::uint64_t value, int digits, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[16];
  int count = 0;
  // `digits` is a minimum, not a width: 0x1A with 4 gives 001A, while 0x12345 with 4 keeps its
  // five digits. The cap of 16 covers 64 bits and the size of `text`.
  do {
    text[count++] = set[value & 15];
    value >>= 4;
  } while ((value > 0 || count < digits) && count < 16);
  while (count > 0) out_char(out, text[--count]);
}
