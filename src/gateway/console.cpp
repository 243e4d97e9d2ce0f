// SPDX-License-Identifier: MIT
#include "gateway/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gateway/platform.h"

namespace {

// Input read ahead of the current line; lives for the whole run.
char input[16384];
std::size_t input_start = 0;
std::size_t input_end = 0;

// The line being assembled from one or more reads.
struct LineState {
  char* line;
  std::size_t size;
  std::size_t length;
  bool too_long;
  bool cut;         // a zero byte ended the text; the rest is ignored
  bool pending_cr;  // a carriage return ended the last read
};

void store(LineState* state, const char* bytes, std::size_t count) {
  if (state->cut || count == 0) return;
  const void* zero = std::memchr(bytes, '\0', count);
  if (zero != nullptr) {
    count = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
    state->cut = true;
  }
  if (state->too_long || state->length + count > state->size - 1) {
    state->too_long = true;
    return;
  }
  std::memcpy(state->line + state->length, bytes, count);
  state->length += count;
}

// Adds one read's worth of the line. A carriage return at the very end of
// a chunk is held back until we know whether a line feed follows it.
void store_chunk(LineState* state, const char* bytes, std::size_t count, bool ends_line) {
  if (state->pending_cr) {
    state->pending_cr = false;
    if (!(ends_line && count == 0)) store(state, "\r", 1);
  }
  if (count > 0 && bytes[count - 1] == '\r') {
    --count;
    state->pending_cr = !ends_line;
  }
  store(state, bytes, count);
}

}  // namespace

LineRead read_line(char* line, std::size_t size) {
  LineState state{line, size, 0, false, false, false};
  bool any = false;
  for (;;) {
    if (input_start == input_end) {
      flush_output();
      const long got = console_read(input, sizeof input);
      if (got <= 0) break;
      input_start = 0;
      input_end = static_cast<std::size_t>(got);
    }
    any = true;
    const char* chunk = input + input_start;
    const std::size_t available = input_end - input_start;
    const void* feed = std::memchr(chunk, '\n', available);
    const std::size_t count =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - chunk) : available;
    store_chunk(&state, chunk, count, feed != nullptr);
    input_start += count + (feed ? 1 : 0);
    if (feed) break;
  }
  if (!any) return LineRead::kInputEnded;
  if (state.pending_cr) store(&state, "\r", 1);
  line[state.too_long ? 0 : state.length] = '\0';
  return state.too_long ? LineRead::kTooLong : LineRead::kLine;
}

namespace {

// Standard output waits here between the points where the client waits.
// Written by the client itself, not by stdio, because stdio drops text
// when a stream left non-blocking has no room for it.
char output[16384];
std::size_t output_length = 0;

static_assert(sizeof output > kMaxMessage, "a whole message fits");

// Asked once: -1 until then. A plain flag, not a guarded static, keeps the
// client free of the C++ runtime library.
int terminal = -1;

bool output_is_terminal() {
  if (terminal < 0) terminal = console_output_is_terminal() ? 1 : 0;
  return terminal == 1;
}

}  // namespace

void print_output(const char* format, ...) {
  if (sizeof output - output_length <= kMaxMessage) flush_output();
  const std::size_t room = sizeof output - output_length;
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(output + output_length, room, format, arguments);
  va_end(arguments);
  if (length > 0) {
    const std::size_t written = static_cast<std::size_t>(length);
    output_length += written < room ? written : room - 1;
  }
  if (output_is_terminal()) flush_output();
}

void flush_output() {
  if (output_length == 0) return;
  console_write(1, output, output_length);  // a broken output loses only its text
  output_length = 0;
}

void print_error(const char* format, ...) {
  flush_output();
  char text[kMaxMessage + 1];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof text) {
    console_write(2, text, static_cast<std::size_t>(length));
    return;
  }
  // Only the usage text with a very long program name gets here.
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fflush(stderr);
}
