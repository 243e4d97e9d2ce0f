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

// Writes remotes of raw codes that irsimsend reads back to each code's
// durations: the once part (or the repeat part when there is no once
// part) without its last space, which becomes the remote's gap. A code
// with another gap or carrier than the remote before it starts a remote
// of its own ("NAME", then "NAME-2", ...). Names lose their blanks.
struct LircWriter {
  TextOut out;
  char remote_name[kLircNameRoom];
  int remotes;  // written so far
  bool in_remote;
  long gap;  // of the remote being written
  long frequency;
  std::size_t dropped_repeats;  // codes whose repeat part could not be kept
  std::size_t renamed;          // codes whose name is written otherwise: blanks, a leading '#'
};
void lirc_write_begin(LircWriter* writer, TextSink sink, const char* remote_name);
bool lirc_write_code(LircWriter* writer, const NamedCode& code, char* why, std::size_t why_size);
void lirc_write_end(LircWriter* writer);
