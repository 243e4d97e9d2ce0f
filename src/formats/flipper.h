// SPDX-License-Identifier: MIT
// Flipper Zero ".ir" files: "key: value" lines, a signal from each
// "name:" on. Parsed signals become a protocol of the table and its
// parameters, raw ones durations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/code.h"
#include "formats/text.h"
#include "formats/write.h"

// Flipper's own protocol and numbers for a parsed signal.
struct FlipperParsed {
  const char* protocol;  // "NECext", ...
  std::uint32_t address;
  std::uint32_t command;
};

// Maps a parsed signal to the table's protocol and parameters in `code`
// (name and line left alone). False with `why` when the protocol is not
// one this knows or a number does not fit it.
bool flipper_to_protocol(const char* protocol, std::size_t protocol_length, std::uint32_t address,
                         std::uint32_t command, NamedCode* code, char* why, std::size_t why_size);

// The reverse, for a code that names a protocol (any case) and its
// parameters: false when Flipper names no such signal.
bool protocol_to_flipper(const NamedCode& code, FlipperParsed* parsed);

struct FlipperReader {
  CodeSink sink;
  bool in_signal;
  bool failed;  // the signal has a problem, said in `why`
  enum { kNoType, kParsed, kRaw } type;
  bool has_address, has_command;
  std::uint32_t address, command;
  std::size_t protocol_length;
  char protocol[24];
  char why[kCodeReasonRoom];
  NamedCode code;
};
void flipper_begin(FlipperReader* reader, CodeSink sink);
void flipper_line(FlipperReader* reader, const char* text, std::size_t length, long number);
void flipper_end(FlipperReader* reader);

// Flipper takes at most this many raw values.
inline constexpr std::size_t kFlipperMaxRaw = 1024;

// Writes the file header, then one signal per code: parsed when the code
// names a protocol Flipper has, else raw from its durations (the once part
// then the repeat part: what one press sends; 38 kHz when it has no
// frequency). An empty name is written "Unnamed". False with `why` when
// the code can be neither.
struct FlipperWriter {
  TextOut out;
};
void flipper_write_begin(FlipperWriter* writer, TextSink sink);
bool flipper_write_code(FlipperWriter* writer, const NamedCode& code, char* why,
                        std::size_t why_size);
void flipper_write_end(FlipperWriter* writer);
