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
#include <cstdint>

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
// A C array's name is the code's name made a C identifier: other bytes
// become '_', a keyword or a leading digit gets more, and a name met before
// gets _2, _3... The kinds of rewrite made are kept in `rewrites`.
enum RawRewrite : unsigned {
  kRawNameCleaned = 1u << 0,   // bytes a C name may not hold became '_'
  kRawNameKeyword = 1u << 1,   // a C keyword or type name, or empty
  kRawNameRepeated = 1u << 2,  // an earlier array had the name
};
// The names already defined, as hashes: open addressing, never emptied.
inline constexpr std::size_t kRawNameSlots = 1u << 17;
struct RawWriter {
  TextOut out;
  RawLayout layout;
  unsigned rewrites;  // RawRewrite bits of all codes written so far
  std::size_t name_count;
  std::uint64_t names[kRawNameSlots];  // 0: free
};
// What a RawRewrite bit did, for a note.
const char* raw_rewrite_text(unsigned rewrite);
void raw_write_begin(RawWriter* writer, TextSink sink, RawLayout layout);
bool raw_write_code(RawWriter* writer, const NamedCode& code, char* why, std::size_t why_size);
void raw_write_end(RawWriter* writer);
