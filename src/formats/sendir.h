// SPDX-License-Identifier: MIT
// The gateway's "sendir" command read back into a CCF line.
#pragma once

#include <cstddef>

#include "formats/write.h"

// Writes the CCF line for `command` (sendir,<module>:<connector>,<number>,
// <frequency Hz>,<repeat>,<offset>,<on>,<off>,..., with or without its
// closing carriage return) to `sink`, line feed included. Returns false,
// writing nothing, with a one-line reason in `why` when the text is not
// such a command.
bool read_sendir_command(const char* command, std::size_t length, TextSink sink, char* why,
                         std::size_t why_size);
