// SPDX-License-Identifier: MIT
// What the format tests share: a sink that keeps every code and problem,
// text fed to a line reader in chunks of a chosen size, and codes shown as
// short strings that a table row can name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "formats/code.h"
#include "formats/lines.h"

struct SeenProblem {
  long line;
  std::string name;
  std::string reason;
};

struct Collected {
  std::vector<std::unique_ptr<NamedCode>> codes;
  std::vector<SeenProblem> problems;
  CodeSink sink();
};

// "NEC1 D=4 S=251 F=8", or "38000Hz 9000 -4500 560 -560 | 9000 -2250" (the
// repeat part after '|', durations rounded to whole microseconds).
std::string describe(const NamedCode& code);

// The problems as "line: reason" lines, for a failure message.
std::string describe(const std::vector<SeenProblem>& problems);

// Splits `text` into lines, fed in chunks of `chunk` bytes (0: at once).
template <typename Reader, typename LineFunction>
void feed_lines(Reader* reader, LineFunction line_function, const std::string& text,
                std::size_t chunk = 0) {
  struct Context {
    Reader* reader;
    LineFunction line_function;
  } context{reader, line_function};
  static TextLines lines;
  lines_begin(
      &lines,
      [](void* c, const TextLine& line) {
        Context* context = static_cast<Context*>(c);
        context->line_function(context->reader, line.text, line.length, line.number);
      },
      &context);
  if (chunk == 0) chunk = text.size() + 1;
  for (std::size_t at = 0; at < text.size(); at += chunk) {
    lines_feed(&lines, text.data() + at, std::min(chunk, text.size() - at));
  }
  lines_end(&lines);
}

// A file of the fixtures directory, whole.
std::string fixture(const std::string& relative_path);
