// SPDX-License-Identifier: MIT
// The files import and export read, or standard input, pulled in chunks.
#pragma once

#include <cstddef>

#include "ccf_output.h"
#include "formats/code.h"

struct InputFile {
  int fd = -1;
  const char* name = nullptr;  // nullptr: standard input
  // Written out before each wait for input, so a pipeline sees each answer.
  Output* out = nullptr;
  Output* err = nullptr;
  bool stop = false;  // the output was refused: read no more
  int error = 0;      // errno of a failed read, 0 when none
};

// Opens `name` for reading, or standard input for nullptr. False with
// errno's text in `why`.
bool open_input(InputFile* file, const char* name, Output* out, Output* err, char* why,
                std::size_t why_size);
void close_input(InputFile* file);

// Reads up to `size` bytes; 0 at the end, on an error (`error`) or once the
// output has been refused.
std::size_t read_input(InputFile* file, char* buffer, std::size_t size);

// Reads until `size` bytes or the end.
std::size_t read_input_full(InputFile* file, char* buffer, std::size_t size);

// Starts the file over; false where it cannot (a pipe).
bool rewind_input(InputFile* file);

// A ByteSource over the file.
ByteSource input_source(InputFile* file);
