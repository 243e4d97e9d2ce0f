// SPDX-License-Identifier: MIT
// Broadlink IR packets, in base64 (with or without "b64:") or hex: one a
// line with an optional name before it, or the strings of a JSON device
// file named by their path ("cool/auto/24"). Packets carry no carrier: the
// codes have frequency 0 and the tool applies its own.
#pragma once

#include <cstddef>

#include "formats/code.h"
#include "formats/text.h"
#include "formats/write.h"

// One tick of a packet's durations, in microseconds.
inline constexpr double kBroadlinkTickUs = 8192.0 / 269.0;

// Decodes one packet text into `code`'s durations (its name and line left
// alone); false with `why`. The repeat byte becomes send_count.
bool broadlink_decode(const char* text, std::size_t length, NamedCode* code, char* why,
                      std::size_t why_size);

// Packets one a line: "[NAME[:]] PACKET"; blank and '#' lines are passed over.
struct BroadlinkReader {
  CodeSink sink;
  NamedCode code;
};
void broadlink_begin(BroadlinkReader* reader, CodeSink sink);
void broadlink_line(BroadlinkReader* reader, const char* text, std::size_t length, long number);

// A JSON device file, pulled from `source` in bounded memory. Under a
// top-level "commands" every string is a code, named by its path below it
// (array items by index); elsewhere a string is a code only when it decodes
// (metadata such as "manufacturer" is passed over). A string that does not
// decode is a problem of its own; malformed JSON ends the read with one.
inline constexpr int kBroadlinkJsonDepth = 32;
struct BroadlinkJsonReader {
  CodeSink sink;
  // The input, as the JSON parser pulls it.
  ByteSource source;
  std::size_t length, at;
  bool ended, too_long;
  long line;
  bool in_string, escaped;
  std::size_t token;  // bytes of the string or bare word being read
  char room[16 * 1024];
  // Where the parser is: the path of keys and array indexes to it.
  int depth;
  bool is_array[kBroadlinkJsonDepth + 1];
  long index[kBroadlinkJsonDepth + 1];
  std::size_t path_at[kBroadlinkJsonDepth + 1];
  std::size_t path_length;
  char path[kCodeNameRoom];
  bool under_commands;
  std::size_t commands_at;
  NamedCode code;
};
void broadlink_read_json(BroadlinkJsonReader* reader, ByteSource source, CodeSink sink);

enum class BroadlinkText { kBase64, kHex };

// Writes a JSON device file {"commands": {NAME: PACKET, ...}}; each code's
// once part then its repeat part, in one packet. False with `why` for a
// code without durations.
struct BroadlinkWriter {
  TextOut out;
  BroadlinkText text;
  bool any;
};
void broadlink_write_begin(BroadlinkWriter* writer, TextSink sink, BroadlinkText text);
bool broadlink_write_code(BroadlinkWriter* writer, const NamedCode& code, char* why,
                          std::size_t why_size);
void broadlink_write_end(BroadlinkWriter* writer);
