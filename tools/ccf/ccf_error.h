// SPDX-License-Identifier: MIT
// quillet-ccf's one-line messages on its error output, all with one
// prefix and one way of saying where the input was.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "ccf_output.h"
#include "ircode/format_text.h"

// Room for a message's text, terminator included; a longer one is cut.
inline constexpr std::size_t kErrorText = 512;

// Writes "quillet-ccf: " and where the message is about:
//   file and line > 0   "FILE:LINE: "
//   no file, line > 0   "line N: "      (standard input has no name)
//   file, line 0        "FILE: "
//   no file, line 0     nothing         (the operands, the command line)
// The file name is escaped as out_path does.
void out_error_place(Output* err, const char* file, long line);

// The whole message line: the place, the formatted text escaped as
// out_message does (input echoed in it cannot steer the terminal), and a
// line feed.
void out_error(Output* err, const char* file, long line, const char* format, ...)
    QUILLET_PRINTF_FORMAT(4, 5);

void out_error_v(Output* err, const char* file, long line, const char* format, va_list arguments)
    QUILLET_PRINTF_FORMAT(4, 0);
