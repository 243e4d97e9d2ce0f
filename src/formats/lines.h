// SPDX-License-Identifier: MIT
// Bytes in any chunks split into lines, holding at most one bounded line:
// a line wholly inside a chunk is handed over where it lies, only a line
// cut by a chunk's end is copied. A longer line is handed over as too long.
#pragma once

#include <cstddef>

// Longer than any line a code file needs (a 64 KiB Broadlink packet in hex).
inline constexpr std::size_t kFormatLineRoom = 256 * 1024;

struct TextLine {
  const char* text;    // no line feed, no carriage return before it, no BOM
  std::size_t length;  // 0 when too long
  long number;         // from 1
  bool too_long;
};

using TextLineHandler = void (*)(void* context, const TextLine& line);

struct TextLines {
  TextLineHandler handler = nullptr;
  void* context = nullptr;
  std::size_t held_length = 0;
  bool held = false;      // a line is being gathered
  bool too_long = false;  // ...and it went past the room
  long number = 0;        // of the last line handed over
  bool after_cr = false;  // the last chunk ended on a carriage return
  char room[kFormatLineRoom];
};

void lines_begin(TextLines* lines, TextLineHandler handler, void* context);
void lines_feed(TextLines* lines, const char* bytes, std::size_t count);
// Hands over a last line that has no line feed.
void lines_end(TextLines* lines);
