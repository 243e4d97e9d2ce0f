// SPDX-License-Identifier: MIT
#include "ccf_sendir.h"

#include "formats/sendir.h"

namespace {

// Turns a sendir command into CCF text by giving the formats reader a callback that appends each
// piece to an Output.
void write_output(void* context, const char* text, std::size_t length) {
  out_text(static_cast<Output*>(context), text, length);
}

}  // namespace

bool sendir_to_ccf(const char* command, std::size_t length, Output* out, char* why,
                   std::size_t why_size) {
  return read_sendir_command(command, length, TextSink{write_output, out}, why, why_size);
}
