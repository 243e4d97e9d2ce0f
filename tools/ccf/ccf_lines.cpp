// SPDX-License-Identifier: MIT
#include "ccf_lines.h"

#include <cstring>

namespace {

// As for the client: only a carriage return right before the line feed is
// dropped (files from Windows), not one before a zero byte or the end.
bool hand_over(LineSplitter* splitter, bool line_feed, LineHandler handler, void* context) {
  std::size_t length = splitter->length;
  if (line_feed && !splitter->cut && length > 0 && splitter->text[length - 1] == '\r') --length;
  const Line line{splitter->text, splitter->too_long ? 0 : length, ++splitter->number,
                  splitter->too_long};
  splitter->length = 0;
  splitter->too_long = false;
  splitter->cut = false;
  splitter->pending = false;
  return handler(line, context);
}

}  // namespace

bool split_lines(LineSplitter* splitter, const char* bytes, std::size_t count, LineHandler handler,
                 void* context) {
  while (count > 0) {
    const void* found = std::memchr(bytes, '\n', count);
    const std::size_t piece =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes) : count;
    if (piece > 0) splitter->pending = true;
    // A zero byte ends the text, as it does for the client: what follows
    // it on the line is dropped, and so does not count against the limit.
    std::size_t kept = splitter->cut ? 0 : piece;
    if (const void* zero = std::memchr(bytes, '\0', kept)) {
      kept = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
      splitter->cut = true;
    }
    if (!splitter->too_long) {
      if (kept <= sizeof splitter->text - splitter->length) {
        std::memcpy(splitter->text + splitter->length, bytes, kept);
        splitter->length += kept;
      } else {
        splitter->too_long = true;
        splitter->length = 0;
      }
    }
    if (found == nullptr) return true;
    if (!hand_over(splitter, true, handler, context)) return false;
    bytes += piece + 1;
    count -= piece + 1;
  }
  return true;
}

bool finish_lines(LineSplitter* splitter, LineHandler handler, void* context) {
  if (!splitter->pending) return true;
  return hand_over(splitter, false, handler, context);
}
