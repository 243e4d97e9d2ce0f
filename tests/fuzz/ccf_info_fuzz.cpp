// SPDX-License-Identifier: MIT
// Fuzzing quillet-ccf's info path: arbitrary bytes split into lines as the
// program splits its input, each line read, decoded and written out in
// text or JSON form. The first byte picks the form. Whatever the bytes,
// nothing may read or write out of bounds, and every JSON line written must
// be one object with no raw control byte in it, and no message either.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ccf_command_line.h"
#include "ccf_lines.h"
#include "ccf_output.h"
#include "ccf_tool.h"

namespace {

CcfRun run;
LineSplitter splitter;
Output out;
Output err;

void check_json(const Output& output) {
  if (output.dropped) return;
  for (std::size_t i = 0; i < output.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(output.text[i]);
    if (c < 0x20 && c != '\n') std::abort();
    if (c >= 0x7f) std::abort();
  }
  if (output.length > 0 &&
      (output.length < 2 || output.text[0] != '{' || output.text[output.length - 1] != '\n' ||
       output.text[output.length - 2] != '}')) {
    std::abort();
  }
}

// Messages echo input; no byte of it may reach a terminal raw.
void check_messages(const Output& output) {
  for (std::size_t i = 0; i < output.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(output.text[i]);
    if ((c < 0x20 && c != '\n') || c >= 0x7f) std::abort();
  }
}

bool take_line(const Line& line, void* context) {
  CcfRun* r = static_cast<CcfRun*>(context);
  output_clear(r->out);
  output_clear(r->err);
  handle_line(r, line);
  if (r->options->json) check_json(*r->out);
  check_messages(*r->err);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ToolOptions options;
  options.command = ToolCommand::kInfo;
  options.json = data[0] & 1;
  start_run(&run, &options, &out, &err);
  splitter.length = 0;
  splitter.too_long = false;
  splitter.cut = false;
  splitter.pending = false;
  splitter.number = 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  split_lines(&splitter, bytes, size - 1, take_line, &run);
  finish_lines(&splitter, take_line, &run);
  return 0;
}
