// SPDX-License-Identifier: MIT
#include "ccf_sendir.h"

#include "ccf_fit.h"
#include "formats/sendir.h"
#include "ircode/format_text.h"
#include "ircode/signal.h"

namespace {

void write_output(void* context, const char* text, std::size_t length) {
  out_text(static_cast<Output*>(context), text, length);
}

}  // namespace

bool sendir_to_ccf(const char* command, std::size_t length, Output* out, char* why,
                   std::size_t why_size) {
  // The code is gathered here first, so a refusal leaves `out` untouched. Being static, the buffer
  // serves one call at a time.
  static char line[kMaxCcfText + 1];  // the line, line feed included
  BufferText buffer{line, sizeof line};
  if (!read_sendir_command(command, length, buffer_sink(&buffer), why, why_size)) return false;
  // One is taken off the length because the line feed is no part of the words. An overflow is
  // tested first, since the buffer then holds no whole line to count; its message gives the burst
  // limit plus the four leading words.
  if (buffer.overflow || ccf_line_words(buffer.length - 1) > kClientMaxWords) {
    char size[kMaxProblemText];
    if (buffer.overflow) {
      format_text(size, sizeof size, "over %zu words", kMaxCcfBursts + 4);
    } else {
      format_text(size, sizeof size, "%zu words", ccf_line_words(buffer.length - 1));
    }
    format_text(why, why_size,
                "the code is %s, more than the %zu the client sends: it is not "
                "written",
                size, kClientMaxWords);
    return false;
  }
  write_output(out, line, buffer.length);
  return true;
}
