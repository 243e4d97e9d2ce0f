// SPDX-License-Identifier: MIT
// Text built in a fixed buffer and handed to a FILE* when it fills, so that
// a code's whole output is a few large writes and a test or the fuzzer can
// keep it in memory instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::size_t kOutputBufferSize = 64 * 1024;

struct Output {
  std::FILE* sink = nullptr;  // nullptr: keep the text; once full, drop the rest
  char text[kOutputBufferSize];
  std::size_t length = 0;
  bool dropped = false;      // no sink and the buffer filled up
  bool failed = false;       // the sink refused a write
  int error = 0;             // errno of the failed write
  bool reader_gone = false;  // it failed because its reader had gone
};

// Hands the buffered text to the sink (and flushes it). False when the
// sink refused it; the text is gone either way.
bool output_flush(Output* out);

// Starts over: an empty buffer, no failure.
void output_clear(Output* out);

void out_text(Output* out, const char* text, std::size_t length);
void out_string(Output* out, const char* text);
void out_char(Output* out, char c);
void out_unsigned(Output* out, unsigned long value);
void out_signed(Output* out, long value);
void out_int64(Output* out, std::int64_t value);
// A CCF word: four upper-case hex digits.
void out_hex_word(Output* out, unsigned value);
// `value` with `decimals` digits after the point, rounded.
void out_fixed(Output* out, double value, int decimals);
// A JSON string, quotes included; bytes that are not printable ASCII are
// escaped, so the result is valid whatever the input.
void out_json_string(Output* out, const char* text, std::size_t length);
// Text for a message on a terminal: each byte outside printable ASCII as
// \xNN and a backslash as \\, so that input echoed in a message cannot
// steer the terminal and every byte can be told (as in bash's $'...').
void out_message(Output* out, const char* text, std::size_t length);
// A file name for a message, as out_message writes it, but where a
// backslash separates paths it stays one: the path reads as it was typed.
void out_path(Output* out, const char* name, std::size_t length);
// Text for XML character data or a quoted attribute.
void out_xml_text(Output* out, const char* text, std::size_t length);
