// SPDX-License-Identifier: MIT
// Raw lists as microcontroller libraries print them:
//   uint16_t rawData[67] = {9000, 4500, 560, ...};   (may span lines)
//   [9000, -4500, 560, -560, ...]                     (signed; may span lines)
//   IRSend 38000,9185,4490,...                        (the carrier in Hz first)
// and the decoded forms "Protocol=NEC Address=0xF300 Command=0x91" and
// "NEC: address=0xFF00, command=0xBA45", whose 16-bit NEC numbers read
// as Flipper's NECext does. A name may stand before a list ("Power: [...]").
#pragma once

#include <cstddef>

#include "formats/code.h"
#include "formats/text.h"
#include "formats/write.h"

struct RawReader {
  CodeSink sink;
  bool add_final_gap;  // a list ending on a mark gets kAddedFinalGap, else it is refused
  enum { kIdle, kArray, kList } state;
  bool failed;
  char why[kCodeReasonRoom];
  NamedCode code;
};
void raw_begin(RawReader* reader, CodeSink sink, bool add_final_gap);
void raw_line(RawReader* reader, const char* text, std::size_t length, long number);
// Reports a list left open at the end.
void raw_end(RawReader* reader);

enum class RawLayout { kCArray, kSignedList, kIrSend };

// Writes each code's once part then its repeat part, one code a line (an
// array named after the code, made a C name). False with `why` for a code
// without durations.
struct RawWriter {
  TextOut out;
  RawLayout layout;
};
void raw_write_begin(RawWriter* writer, TextSink sink, RawLayout layout);
bool raw_write_code(RawWriter* writer, const NamedCode& code, char* why, std::size_t why_size);
void raw_write_end(RawWriter* writer);
