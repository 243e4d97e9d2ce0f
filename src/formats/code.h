// SPDX-License-Identifier: MIT
// One named IR code as a file holds it, and where readers hand it. A code
// is a protocol name with parameters (rendered later by the protocol
// engine) or durations in microseconds. Fixed room per code, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include "ircode/format_text.h"

inline constexpr std::size_t kCodeNameRoom = 160;  // terminator included
inline constexpr std::size_t kProtocolNameRoom = 48;
inline constexpr std::size_t kParameterNameRoom = 8;
inline constexpr std::size_t kMaxCodeParameters = 8;
inline constexpr std::size_t kMaxCodeDurations = 4096;  // as many as a CCF record keeps
inline constexpr std::size_t kCodeReasonRoom = 160;

// The gap given to a code that ends on a mark: longer than any frame's gap
// a receiver waits for, short enough not to be noticed.
inline constexpr double kAddedFinalGap = 100000;

// What a reader did to a code that the tool may want to say once.
enum CodeFlag : unsigned {
  kCodeFinalGapAdded = 1u << 0,     // it ended on a mark: kAddedFinalGap was added
  kCodeNameShortened = 1u << 1,     // the name was longer than kCodeNameRoom
  kCodeNameCleaned = 1u << 2,       // tabs, line ends or control bytes became blanks
  kCodeDefaultFrequency = 1u << 3,  // the format's own default carrier (LIRC's 38 kHz)
  kCodeToggleFirstPress = 1u << 4,  // toggle bits were rendered as on a first press
  kCodeSignsInverted = 1u << 5,     // a signed list started negative: signs were flipped
  kCodeDurationsJoined = 1u << 6,   // neighbours of one sign were joined into one
  kCodeCountsDisagree = 1u << 7,    // Pronto words 2 and 3 disagree with the bursts
  kCodeTrailingBytes = 1u << 8,     // bytes other than padding after a packet's length
};

struct CodeParameter {
  char name[kParameterNameRoom];
  std::int64_t value;
};

struct NamedCode {
  char name[kCodeNameRoom];  // single line, no tab; "REMOTE/NAME" or a JSON path
  std::size_t name_length;
  long line;  // where the code starts in its file, from 1

  // A protocol of the table (IRP-PROTOCOLS.tsv) and its parameters; "" when
  // the code is durations. Names pass through as the file spells them.
  char protocol[kProtocolNameRoom];
  std::size_t parameter_count;
  CodeParameter parameters[kMaxCodeParameters];

  // Durations in microseconds, mark first, the once part then the repeat
  // part from index `repeat_from` (== duration_count: no repeat part).
  double frequency_hz;  // 0: the format stores none
  std::size_t duration_count;
  std::size_t repeat_from;
  double durations[kMaxCodeDurations];

  unsigned send_count;  // how often the format says to send it (Broadlink), 0: not said
  unsigned flags;       // CodeFlag bits
};

// A problem with one code or line; the rest of the file still converts.
struct CodeProblem {
  long line;
  const char* name;    // the code's name, "" when none is known yet
  const char* reason;  // one line
};

// Where a reader hands what it finds. Either callback may be null.
struct CodeSink {
  void (*take_code)(void* context, const NamedCode& code) = nullptr;
  void (*take_problem)(void* context, const CodeProblem& problem) = nullptr;
  void* context = nullptr;
};

// Bytes pulled from the caller: `read` fills up to `size` bytes of
// `buffer` and returns how many, 0 at the end.
struct ByteSource {
  std::size_t (*read)(void* context, char* buffer, std::size_t size) = nullptr;
  void* context = nullptr;
};

// A whole text as a source, handed out `chunk` bytes at a time (0: all).
struct BufferSource {
  const char* text;
  std::size_t length;
  std::size_t chunk = 0;
  std::size_t at = 0;
};
ByteSource buffer_source(BufferSource* buffer);

// Empties a code for the next one (the durations keep their bytes).
void code_clear(NamedCode* code, long line);

// Sets or extends the name, made single-line and tab-free and cut to fit
// (flags say so).
void code_set_name(NamedCode* code, const char* text, std::size_t length);
void code_append_name(NamedCode* code, const char* text, std::size_t length);

void code_set_protocol(NamedCode* code, const char* name);
// False when the room is full.
bool code_add_parameter(NamedCode* code, const char* name, std::int64_t value);
// The parameter's value by name (any case); false when it is not there.
bool code_parameter(const NamedCode& code, const char* name, std::int64_t* value);

// Appends a duration: a mark when `mark`, else a space; one of the same
// kind as the last is joined to it, and a leading space is dropped. False
// when the room is full.
bool code_push(NamedCode* code, double us, bool mark);

// True when the durations end on a mark (an odd count).
inline bool code_ends_on_mark(const NamedCode& code) { return code.duration_count % 2 == 1; }

// Gives a code that ends on a mark the added final gap; false when full.
bool code_close_with_gap(NamedCode* code);

void report_code(const CodeSink& sink, const NamedCode& code);
void report_problem(const CodeSink& sink, long line, const char* name, const char* format, ...)
    QUILLET_PRINTF_FORMAT(4, 5);
