// SPDX-License-Identifier: MIT
#include "formats/lines.h"

#include <cstring>

namespace {

// Cuts a byte stream into numbered lines for a callback. lines_feed() passes on a line that lies
// whole in a chunk and gathers a cut one in `room` through hold(); lines_end() delivers what is
// left. Endings are trimmed here, after gathering, so "ab\r" and "\n" in separate chunks still
// give "ab". The text is valid only during the callback.
void hand_over(TextLines* lines, const char* text, std::size_t length, bool too_long) {
  ++lines->number;
  if (length > 0 && text[length - 1] == '\r') --length;
  if (lines->number == 1 && length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    length -= 3;
  }
  TextLine line{text, too_long ? 0 : length, lines->number, too_long};
  lines->handler(lines->context, line);
}

// Once a line is too long its further bytes are dropped, but `held` stays set so that it is still
// handed over and numbered.
void hold(TextLines* lines, const char* bytes, std::size_t count) {
  lines->held = true;
  if (lines->too_long) return;
  // held_length never exceeds the room, so this subtraction cannot wrap.
  if (count > kFormatLineRoom - lines->held_length) {
    lines->too_long = true;
    return;
  }
  std::memcpy(lines->room + lines->held_length, bytes, count);
  lines->held_length += count;
}

}  // namespace

void lines_begin(TextLines* lines, TextLineHandler handler, void* context) {
  lines->handler = handler;
  lines->context = context;
  lines->held_length = 0;
  lines->held = false;
  lines->too_long = false;
  lines->number = 0;
  lines->after_cr = false;
}

namespace {

// The next line end: a line feed, or a carriage return (old Mac files end
// lines with it alone; before a line feed it is dropped as the feed's).
const char* line_end(const char* at, const char* end) {
  const char* feed =
      static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
  const char* stop = feed ? feed : end;
  const char* cr =
      static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(stop - at)));
  if (cr != nullptr && cr + 1 != feed) return cr;
  return feed;
}

}  // namespace

void lines_feed(TextLines* lines, const char* bytes, std::size_t count) {
  const char* at = bytes;
  const char* const end = bytes + count;
  // A CR that ended the last chunk has had its line: the LF after it belongs to it.
  if (lines->after_cr && at < end && *at == '\n') ++at;
  lines->after_cr = count > 0 && end[-1] == '\r';
  while (at < end) {
    const char* feed = line_end(at, end);
    if (feed == nullptr) {
      hold(lines, at, static_cast<std::size_t>(end - at));
      return;
    }
    const std::size_t length = static_cast<std::size_t>(feed - at);
    if (lines->held) {
      hold(lines, at, length);
      hand_over(lines, lines->room, lines->held_length, lines->too_long);
      lines->held = false;
      lines->too_long = false;
      lines->held_length = 0;
    } else {
      hand_over(lines, at, length, length > kFormatLineRoom);
    }
    at = feed + 1;
  }
}

void lines_end(TextLines* lines) {
  if (!lines->held) return;
  hand_over(lines, lines->room, lines->held_length, lines->too_long);
  lines->held = false;
  lines->too_long = false;
  lines->held_length = 0;
}
