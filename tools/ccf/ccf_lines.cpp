// SPDX-License-Identifier: MIT
#include "ccf_lines.h"

#include <cstring>

namespace {

bool hand_over(LineSplitter* splitter, LineHandler handler, void* context) {
  std::size_t length = splitter->length;
  if (length > 0 && splitter->text[length - 1] == '\r') --length;  // files from Windows
  const Line line{splitter->text, splitter->too_long ? 0 : length, ++splitter->number,
                  splitter->too_long};
  splitter->length = 0;
  splitter->too_long = false;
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
    if (!splitter->too_long) {
      if (piece <= sizeof splitter->text - splitter->length) {
        std::memcpy(splitter->text + splitter->length, bytes, piece);
        splitter->length += piece;
      } else {
        splitter->too_long = true;
        splitter->length = 0;
      }
    }
    if (found == nullptr) return true;
    if (!hand_over(splitter, handler, context)) return false;
    bytes += piece + 1;
    count -= piece + 1;
  }
  return true;
}

bool finish_lines(LineSplitter* splitter, LineHandler handler, void* context) {
  if (!splitter->pending) return true;
  return hand_over(splitter, handler, context);
}
