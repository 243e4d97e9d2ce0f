// SPDX-License-Identifier: MIT
// quillet-ccf: shows, makes and converts IR codes in CCF form. Reads codes
// from its operands or one per line from standard input; see ccf_tool.h.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "ccf_command_line.h"
#include "ccf_error.h"
#include "ccf_export.h"
#include "ccf_find.h"
#include "ccf_import.h"
#include "ccf_lines.h"
#include "ccf_output.h"
#include "ccf_tool.h"
#include "gateway/platform.h"

#ifndef QUILLET_VERSION
#error "the build passes QUILLET_VERSION, the project's version"
#endif

namespace {

constexpr int kMaxOperands = 16384;
constexpr std::size_t kReadSize = 64 * 1024;

// Static: the program's whole memory is these buffers, whatever the input.
Output standard_output;
Output standard_error;
LineSplitter splitter;
char chunk[kReadSize];
char joined[kLineLimit];
const char* operands[kMaxOperands];
CcfRun run;

bool take_line(const Line& line, void* context) {
  CcfRun* run = static_cast<CcfRun*>(context);
  handle_line(run, line);
  output_flush(run->err);
  return !run->out->failed;
}

// Reads standard input to its end, or until the output is refused.
void read_input(CcfRun* run) {
  for (;;) {
    // Before each wait for input, so a script on pipes sees every answer.
    if (!output_flush(run->out)) return;
    const ssize_t got = ::read(0, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      report(run, 0, "cannot read standard input: %s", std::strerror(errno));
      return;
    }
    if (got == 0) break;
    if (!split_lines(&splitter, chunk, static_cast<std::size_t>(got), take_line, run)) return;
  }
  finish_lines(&splitter, take_line, run);
}

// The operands as one code: its words may come as one argument or several.
bool join_operands(const ToolOptions& options, std::size_t* length) {
  std::size_t used = 0;
  for (int i = 0; i < options.operand_count; ++i) {
    const std::size_t size = std::strlen(options.operands[i]);
    if (used + size + 1 > sizeof joined) return false;
    if (i > 0) joined[used++] = ' ';
    std::memcpy(joined + used, options.operands[i], size);
    used += size;
  }
  *length = used;
  return true;
}

// Writes out what is held; `status`, or 1 when the output could not be
// written. A reader that stopped early wanted no more: that is no failure.
int finish_output(int status) {
  output_flush(&standard_output);
  output_flush(&standard_error);
  if (standard_output.failed && !standard_output.reader_gone) {
    out_error(&standard_error, nullptr, 0, "cannot write the output: %s",
              std::strerror(standard_output.error));
    output_flush(&standard_error);
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  tool_streams_prepare();  // bytes as they are; a reader that stops early is a failed write
  standard_output.sink = stdout;
  standard_error.sink = stderr;
  ToolOptions options;
  char error[256];
  if (!parse_tool_command_line(argc, argv, &options, operands, kMaxOperands, error, sizeof error)) {
    out_error(&standard_error, nullptr, 0, "%s", error);
    output_flush(&standard_error);
    return 2;
  }
  if (options.command == ToolCommand::kHelp && options.help_for != nullptr) {
    char usage[2048];
    out_text(&standard_output, usage, command_usage(options.help_for, usage, sizeof usage));
    return output_flush(&standard_output) ? 0 : 1;
  }
  if (options.command == ToolCommand::kHelp) {
    out_string(&standard_output, kToolUsage);
    write_protocol_names(&standard_output);
    return output_flush(&standard_output) ? 0 : 1;
  }
  if (options.command == ToolCommand::kVersion) {
    out_string(&standard_output, "quillet-ccf " QUILLET_VERSION "\n");
    return output_flush(&standard_output) ? 0 : 1;
  }
  if (options.command == ToolCommand::kRender) {
    const int status = render_code(options, &standard_output, &standard_error);
    return finish_output(status);
  }
  if (options.command == ToolCommand::kImport) {
    return finish_output(run_import(options, &standard_output, &standard_error));
  }
  if (options.command == ToolCommand::kExport) {
    return finish_output(run_export(options, &standard_output, &standard_error));
  }
  if (options.command == ToolCommand::kFind) {
    return finish_output(run_find(options, &standard_output, &standard_error));
  }
  if (options.command == ToolCommand::kProtocols) {
    const int status = list_protocols(options, &standard_output, &standard_error);
    return finish_output(status);
  }
  if (!start_run(&run, &options, &standard_output, &standard_error)) return finish_output(2);
  if (options.operand_count > 0) {
    std::size_t length = 0;
    if (!join_operands(options, &length)) {
      out_error(&standard_error, nullptr, 0, "the operands are longer than %lu bytes",
                static_cast<unsigned long>(kLineLimit));
      output_flush(&standard_error);
      return 2;
    }
    handle_line(&run, Line{joined, length, 0, false});
  } else {
    read_input(&run);
  }
  finish_run(&run);
  return finish_output(run.failed && !standard_output.failed ? 1 : 0);
}
