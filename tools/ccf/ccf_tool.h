// SPDX-License-Identifier: MIT
// What quillet-ccf does with each code: one function per input line, its
// output to an Output, so that the program, the tests and the fuzzer share
// one path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ccf_command_line.h"
#include "ccf_lines.h"
#include "ccf_output.h"
#include "ircode/format_text.h"
#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/tree.h"

// One run over many lines. Large (the records have fixed room): keep it
// static or on the heap, once per run.
struct CcfRun {
  const ToolOptions* options = nullptr;
  Output* out = nullptr;
  Output* err = nullptr;
  const char* file = nullptr;    // the file being read, for messages; nullptr: standard input
  std::int32_t next_number = 1;  // to-sendir: the next command's number
  long codes = 0;                // codes written so far (plot draws the first only)
  bool failed = false;           // some input was not a code or did not decode
  CcfWords words;
  IrSignal signal;
  double durations[kMaxCcfBursts];
  char text[kLineLimit + 1];  // a line, terminated, or a built command

  const char* pronto_form = nullptr;  // the short Pronto form the line was in, if any
  char rendered[kMaxCcfText];         // the learned code that form stands for
  const char* short_text = nullptr;   // ...and the line in that form, as the client sends it
  std::size_t short_length = 0;
  char gateway_refusal[kMaxProblemText] = {};  // info: why the gateway answers an error, or ""
  // --irp: the user's protocol, which info and decode read codes by
  // instead of the table.
  bool own_protocol = false;
  IrpTree own_tree;
  IrpDecoder own_decoder;
};

// Starts a run. With --irp, compiles the user's protocol first: false when
// it is broken or cannot be decoded, with one line on `err` ("IRP column
// 17: expected ',' or ')'"); the command line is then wrong (status 2).
bool start_run(CcfRun* run, const ToolOptions* options, Output* out, Output* err);

// Handles one line of input for the run's command; line number 0 stands
// for the operands. Empty lines and lines starting with '#' are skipped.
// A failure goes to `err` as one line and marks the run failed.
void handle_line(CcfRun* run, const Line& line);

// Ends the run: reports what only the end shows (plot without a code).
void finish_run(CcfRun* run);

// The render command, which reads no input. Returns the exit status.
int render_code(const ToolOptions& options, Output* out, Output* err);

// The protocols command: every row of the table, or those the operands
// name, as text blocks or one JSON object each. Returns the exit status.
int list_protocols(const ToolOptions& options, Output* out, Output* err);

// Writes the message for line N of the run's input (0: the operands) to
// its error output, as out_error does with the run's file, and marks the
// run failed.
void report(CcfRun* run, long line_number, const char* format, ...) QUILLET_PRINTF_FORMAT(3, 4);

// The same for what is worth saying but no failure: the run stays good.
void note(CcfRun* run, long line_number, const char* format, ...) QUILLET_PRINTF_FORMAT(3, 4);

// "Protocols: " and the table's names, blank apart, wrapped to fit a
// terminal, for the help text.
void write_protocol_names(Output* out);
