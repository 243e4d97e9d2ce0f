// SPDX-License-Identifier: MIT
// Input split into lines without ever holding more than one bounded line:
// a longer line is reported as too long and skipped to its end.
#pragma once

#include <cstddef>

// Longer than any code worth reading: 10,000 words still fit.
inline constexpr std::size_t kLineLimit = 64 * 1024;

struct Line {
  const char* text;    // up to its line feed (less a carriage return before it) or zero byte
  std::size_t length;  // 0 for a line that is too long
  long number;         // from 1
  bool too_long;
};

// Handles one line; false stops the split.
using LineHandler = bool (*)(const Line& line, void* context);

struct LineSplitter {
  char text[kLineLimit];
  std::size_t length = 0;
  bool too_long = false;  // the line being gathered went past the limit
  bool cut = false;       // a zero byte ended its text; the rest is dropped
  bool pending = false;   // bytes of a line not yet handed over
  long number = 0;        // of the last line handed over
};

// Takes the next `count` bytes, handing each complete line to `handler`.
// Returns false once the handler has asked to stop.
bool split_lines(LineSplitter* splitter, const char* bytes, std::size_t count, LineHandler handler,
                 void* context);

// Hands over a last line that has no line feed.
bool finish_lines(LineSplitter* splitter, LineHandler handler, void* context);
