// SPDX-License-Identifier: MIT
// LIRC remote definitions (lircd.conf): each code is rendered the way LIRC
// itself sends it, as irsimsend shows. The once part is one frame and its
// gap, the repeat part the repeat frame and its gap (the "repeat" pulse and
// space, or the whole frame again).
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/code.h"
#include "formats/text.h"
#include "formats/write.h"

inline constexpr std::size_t kLircNameRoom = 96;

struct LircTiming {
  unsigned pulse, space;
  bool given() const { return pulse > 0 && space > 0; }
};

struct LircRemote {
  char name[kLircNameRoom];
  long line;          // of "begin remote"
  unsigned flags;     // LircFlag bits
  char bad_flag[24];  // the first flag this cannot convert, "" when none
  int bits, pre_data_bits, post_data_bits;
  std::uint64_t pre_data, post_data, toggle_bit_mask, rc6_mask;
  LircTiming header, one, zero, pre, post, foot, repeat;
  unsigned plead, ptrail, gap, repeat_gap, min_repeat;
  bool repeat_gap_given;
  double frequency;  // 0: not given
  char driver[32];
};

struct LircReader {
  CodeSink sink;
  bool prefix_remote;  // name codes "REMOTE/NAME"
  enum { kOutside, kRemote, kCodes, kRawCodes } where;
  bool remote_refused;  // said once; its codes are passed over
  bool raw_pending;     // a raw code is being gathered
  bool raw_failed;
  LircRemote remote;
  char why[kCodeReasonRoom];
  NamedCode code;
};

// `prefix_remote`: a file with several remotes names its codes
// "REMOTE/NAME"; a caller that sees the whole file first can count them
// with lirc_begins_remote.
void lirc_begin(LircReader* reader, CodeSink sink, bool prefix_remote);
void lirc_line(LircReader* reader, const char* text, std::size_t length, long number);
void lirc_end(LircReader* reader);

// True for a "begin remote" line.
bool lirc_begins_remote(const char* text, std::size_t length);

// Writes each code as a remote LIRC sends as the same code, once part and
// repeat part: raw codes when LIRC's repeating of the whole code gives the
// same stream (no once part, a repeat part equal to it, or one that ends
// with it), else an encoded remote when the once part is a header, bits of
// two shapes and a trailing pulse and the repeat part LIRC's `repeat` frame
// (with REPEAT_HEADER when it starts with the header). Anything else keeps
// its once part only (`dropped_repeats` counts those). The last space of a
// frame becomes the remote's gap. A code that needs another remote than the
// one before it starts a remote of its own ("NAME", then "NAME-2", ...).
// Names lose their blanks.
struct LircShape {  // how a remote sends its codes; zeroed before it is filled
  bool encoded;     // else raw codes
  bool repeat_header;
  int bits;
  long frequency, gap, repeat_gap, ptrail;
  long header[2], one[2], zero[2], repeat[2];
};
struct LircWriter {
  TextOut out;
  char remote_name[kLircNameRoom];
  int remotes;  // written so far
  bool in_remote;
  LircShape shape;              // of the remote being written
  std::size_t dropped_repeats;  // codes whose repeat part could not be kept
  std::size_t renamed;          // codes whose name is written otherwise: blanks, a leading '#'
};
void lirc_write_begin(LircWriter* writer, TextSink sink, const char* remote_name);
bool lirc_write_code(LircWriter* writer, const NamedCode& code, char* why, std::size_t why_size);
void lirc_write_end(LircWriter* writer);
