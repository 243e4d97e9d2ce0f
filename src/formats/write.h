// SPDX-License-Identifier: MIT
// Where format writers put their text: a callback, or a caller's buffer.
#pragma once

#include <cstddef>

struct TextSink {
  void (*write)(void* context, const char* text, std::size_t length) = nullptr;
  void* context = nullptr;
};

// A caller's buffer as a sink: text is kept while it fits, terminated.
struct BufferText {
  char* text;
  std::size_t size;  // room, terminator included
  std::size_t length = 0;
  bool overflow = false;  // something did not fit and was dropped
};
TextSink buffer_sink(BufferText* buffer);
