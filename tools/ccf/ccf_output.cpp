// SPDX-License-Identifier: MIT
#include "ccf_output.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "gateway/platform.h"

namespace {

// Makes room for `length` more bytes: flushes to the sink, or without one
// drops what does not fit. Returns false when nothing more may be added.
bool make_room(Output* out, std::size_t length) {
  if (out->length + length <= sizeof out->text) return true;
  if (out->sink == nullptr) {
    out->dropped = true;
    return false;
  }
  // A flush empties the buffer, so what remains to ask is whether `length` fits an empty one.
  return output_flush(out) && length <= sizeof out->text;
}

}  // namespace

// Empties the buffer in every case. Without a sink the text is discarded; after a failed write
// nothing is tried again, and each later call returns false until output_clear.
bool output_flush(Output* out) {
  if (out->sink == nullptr || out->failed) {
    out->length = 0;
    return !out->failed;
  }
  // Cleared first, so that the error kept below cannot be left over from an earlier call.
  errno = 0;
  // fwrite may only fill the stream's own buffer; flushing here brings a write error out while it
  // can still be recorded.
  const bool written = std::fwrite(out->text, 1, out->length, out->sink) == out->length &&
                       std::fflush(out->sink) == 0;
  out->length = 0;
  if (!written) {
    out->failed = true;
    out->error = errno;
    out->reader_gone = write_error_is_reader_gone(errno);
  }
  return written;
}

// Resets the text and the error state but keeps the sink, so the same Output can be used again.
void output_clear(Output* out) {
  out->length = 0;
  out->dropped = false;
  out->failed = false;
  out->error = 0;
  out->reader_gone = false;
}

// Each piece, at most a full buffer, is added whole or not at all. Text that fits in one piece is
// therefore never cut in the middle when there is no sink, which the escapes below rely on.
void out_text(Output* out, const char* text, std::size_t length) {
  while (length > 0) {
    std::size_t piece = length < sizeof out->text ? length : sizeof out->text;
    if (!make_room(out, piece)) return;
    std::memcpy(out->text + out->length, text, piece);
    out->length += piece;
    text += piece;
    length -= piece;
  }
}

void out_string(Output* out, const char* text) { out_text(out, text, std::strlen(text)); }

void out_char(Output* out, char c) {
  if (!make_room(out, 1)) return;
  out->text[out->length++] = c;
}

void out_unsigned(Output* out, unsigned long value) {
  // The longest 64-bit value takes 20 characters, sign included. to_chars writes no terminator, so
  // the length comes from result.ptr.
  char digits[24];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  out_text(out, digits, static_cast<std::size_t>(result.ptr - digits));
}

void out_signed(Output* out, long value) {
  char digits[24];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  out_text(out, digits, static_cast<std::size_t>(result.ptr - digits));
}

void out_int64(Output* out, std::int64_t value) {
  char digits[24];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  out_text(out, digits, static_cast<std::size_t>(result.ptr - digits));
}

// Always four digits, from the low 16 bits: 0x6D gives "006D", and 0x1006D gives the same.
void out_hex_word(Output* out, unsigned value) {
  static const char kHex[] = "0123456789ABCDEF";
  const char word[4] = {kHex[value >> 12 & 0xF], kHex[value >> 8 & 0xF], kHex[value >> 4 & 0xF],
                        kHex[value & 0xF]};
  out_text(out, word, 4);
}

void out_fixed(Output* out, double value, int decimals) {
  // JSON has no way to write NaN or infinity, and json_fixed passes its value straight here.
  if (!std::isfinite(value)) {
    out_string(out, "0");
    return;
  }
  char digits[64];
  const int n = std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
  // snprintf returns the length the whole text needs, so a number cut to fit `digits` is
  // recognised and not written.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof digits) {
    out_text(out, digits, static_cast<std::size_t>(n));
  }
}

void out_json_string(Output* out, const char* text, std::size_t length) {
  static const char kHex[] = "0123456789abcdef";
  out_char(out, '"');
  for (std::size_t i = 0; i < length; ++i) {
    // Unsigned, because a negative char would index kHex out of its bounds below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      const char escaped[2] = {'\\', static_cast<char>(c)};
      out_text(out, escaped, 2);
    } else if (c >= 0x20 && c < 0x7f) {
      out_char(out, static_cast<char>(c));
    } else {
      // Control bytes, and bytes above ASCII that need not be UTF-8: each
      // becomes the code point of its value, so any input gives valid JSON.
      const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out_text(out, escaped, 6);
    }
  }
  out_char(out, '"');
}

namespace {

// Makes any bytes printable on one line: a line feed becomes \x0a. Doubling the backslash keeps a
// literal "\x0a" in the text apart from an escaped byte; `plain_backslash` gives that up to leave
// paths readable.
void out_escaped(Output* out, const char* text, std::size_t length, bool plain_backslash) {
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      // The literal holds two backslashes; the length picks one or both.
      out_text(out, "\\\\", plain_backslash ? 1 : 2);
    } else if (c >= 0x20 && c < 0x7f) {
      out_char(out, static_cast<char>(c));
    } else {
      const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      out_text(out, escaped, 4);
    }
  }
}

}  // namespace

void out_message(Output* out, const char* text, std::size_t length) {
  out_escaped(out, text, length, false);
}

void out_path(Output* out, const char* name, std::size_t length) {
  out_escaped(out, name, length, backslash_separates_paths());
}

void out_xml_text(Output* out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out_string(out, "&amp;"); break;
      case '<': out_string(out, "&lt;"); break;
      case '>': out_string(out, "&gt;"); break;
      case '"': out_string(out, "&quot;"); break;
      default:
        // XML allows no control characters, and the rest need not be UTF-8.
        out_char(out, c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
  }
}
