// SPDX-License-Identifier: MIT
// quillet-ccf export: CCF lines, or NAME<TAB>CCF lines as import writes
// them, written as one code file of a format of formats/formats.h.
#pragma once

#include "ccf_command_line.h"
#include "ccf_output.h"

// Reads each operand (standard input without any) and writes one file in
// --format to `out`. A code the format cannot hold is one line on `err`.
// Returns the exit status: 1 when any line, code or file failed.
int run_export(const ToolOptions& options, Output* out, Output* err);
