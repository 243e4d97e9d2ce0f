// SPDX-License-Identifier: MIT
#include "ccf_error.h"

#include <cstring>

#include "ircode/format_text.h"

// Writes one diagnostic line piece by piece to the caller's Output: out_error packs its arguments
// for out_error_v, which formats the text, then emits place, text and line feed.
void out_error_place(Output* err, const char* file, long line) {
  out_string(err, "quillet-ccf: ");
  if (file != nullptr) {
    out_path(err, file, std::strlen(file));
    // A line of 0 or less is left out: "a.txt" with 7 gives "a.txt:7: ", with 0 "a.txt: ".
    if (line > 0) {
      out_char(err, ':');
      out_signed(err, line);
    }
    out_string(err, ": ");
  } else if (line > 0) {
    out_string(err, "line ");
    out_signed(err, line);
    out_string(err, ": ");
  }
}

void out_error_v(Output* err, const char* file, long line, const char* format, va_list arguments) {
  char text[kErrorText];
  const std::size_t length = format_text_v(text, sizeof text, format, arguments);
  out_error_place(err, file, line);
  out_message(err, text, length);
  // Added here, so callers' formats end without one.
  out_char(err, '\n');
}

void out_error(Output* err, const char* file, long line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  out_error_v(err, file, line, format, arguments);
  va_end(arguments);
}
