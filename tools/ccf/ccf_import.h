// SPDX-License-Identifier: MIT
// quillet-ccf import: the codes of code files (formats/formats.h) as CCF
// lines, each rendered as a user would send it.
#pragma once

#include "ccf_command_line.h"
#include "ccf_output.h"

// Reads each operand (standard input without any) and writes
// "NAME<TAB>CCF" lines to `out`, or with --name only the CCF lines of the
// codes asked for, in the order asked. Problems go to `err`, one line each.
// Returns the exit status: 1 when any code, line or file failed.
int run_import(const ToolOptions& options, Output* out, Output* err);
