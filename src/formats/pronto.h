// SPDX-License-Identifier: MIT
// Pronto hex codes: the learned form 0000 as durations, and the short
// forms (5000 RC5, 5001 RC5x, 6000 RC6, 900A NEC1) as a protocol and its
// parameters. A Pronto file holds one code a line, a name before it.
#pragma once

#include <cstddef>

#include "formats/code.h"
#include "formats/text.h"
#include "formats/write.h"
#include "ircode/signal.h"

enum class ProntoForm {
  kNone,         // not four-digit hex words after all
  kLearned,      // 0000
  kUnmodulated,  // 0100: no carrier
  kRc5,          // 5000
  kRc5x,         // 5001
  kRc6,          // 6000
  kRc6a,         // 6001: no definition known
  kNec1,         // 900A
  kUnknown,      // another format word
};

// "0000", "5000 (RC5)", ...
const char* pronto_form_name(ProntoForm form);

// Reads one code: words of four hex digits, blanks or none between them.
// A short form fills `code` with its protocol and parameters, 0000 with
// durations (the once part is word 2's pairs, as the gateway splits it; a
// code ending on a mark gets the final gap). Returns the form; `*converted`
// says whether `code` was filled, else `why` (room `why_size`) says why.
// Leaves the code's name and line alone.
ProntoForm pronto_read_code(const char* text, std::size_t length, NamedCode* code, bool* converted,
                            char* why, std::size_t why_size);

// True when the line holds a Pronto code (after an optional name).
bool pronto_line_has_code(const char* text, std::size_t length);

// A Pronto file read line by line: blank and '#' lines are passed over.
struct ProntoReader {
  CodeSink sink;
  NamedCode code;
};
void pronto_begin(ProntoReader* reader, CodeSink sink);
void pronto_line(ProntoReader* reader, const char* text, std::size_t length, long number);

// Writes "NAME: CODE\n" (or the code alone for an empty name): the short
// form when the code names a protocol that has one, else 0000 from its
// durations (38 kHz when it has no frequency). False with `why` when
// neither can be written.
struct ProntoWriter {
  TextOut out;
  char line[kMaxCcfText];
};
void pronto_write_begin(ProntoWriter* writer, TextSink sink);
bool pronto_write_code(ProntoWriter* writer, const NamedCode& code, char* why,
                       std::size_t why_size);
void pronto_write_end(ProntoWriter* writer);
