// SPDX-License-Identifier: MIT
// A CCF line read as words and as timings, and timings written back as a
// CCF line. Text and numbers in, text and numbers out: no I/O, no
// allocation; every record has fixed room.
#pragma once

#include <cstddef>
#include <cstdint>

// Burst words a record keeps; a longer line is reported, not stored.
inline constexpr std::size_t kMaxCcfBursts = 4096;

// Room for any CCF text this file writes, terminator included.
inline constexpr std::size_t kMaxCcfText = (4 + kMaxCcfBursts) * 5 + 1;

// Room for one problem text, terminator included.
inline constexpr std::size_t kMaxProblemText = 160;

// The words of a CCF line, as written.
struct CcfWords {
  unsigned format = 0;          // word 0
  unsigned frequency_word = 0;  // word 1
  unsigned once_pairs = 0;      // word 2
  unsigned repeat_pairs = 0;    // word 3
  std::size_t word_count = 0;   // words in the line, also those past the cap
  std::size_t burst_count = 0;  // burst words kept in `bursts`
  std::uint16_t bursts[kMaxCcfBursts];
  // Every word is four hex digits and there are at least four: the
  // record can be read as timings (a word past the cap is not kept).
  bool readable = false;
  bool client_accepts = false;         // the client would send this line
  char refusal[kMaxProblemText] = {};  // why the client refuses it; "" when it accepts
  // What is odd though it can still be read, "; " between items: word 2/3
  // counts that disagree with the bursts, a format other than 0000.
  char warning[kMaxProblemText] = {};
};

// Reads `length` bytes of `text` (any bytes, no terminator needed) into
// `words`. Always fills the record; `readable` and the texts say how it went.
void parse_ccf(const char* text, std::size_t length, CcfWords* words);

// The exact carrier for a frequency word, in hertz; 0 for word 0.
double ccf_carrier_hz(unsigned frequency_word);

// The carrier the client's command carries for a frequency word (its own
// rounding to whole kilohertz), in hertz; 0 for word 0.
unsigned ccf_client_carrier_hz(unsigned frequency_word);

// The frequency word for a carrier in hertz, round(1e6 / (hz * 0.241246));
// 0 when that is not 1..FFFF.
unsigned ccf_frequency_word(double frequency_hz);

// A code as durations in microseconds: the once part, then the repeat part,
// each starting with a mark and alternating mark, space.
struct IrSignal {
  double frequency_hz = 0;
  std::size_t once_length = 0;    // durations in the once part
  std::size_t repeat_length = 0;  // durations in the repeat part, after the once part
  double durations[kMaxCcfBursts];
};

// Reads a readable record as timings. The parts split the bursts as the
// gateway does with the client's command: the once part is the first
// 2 * word 2 bursts (or all of them when fewer follow), the repeat part
// everything after it, whatever word 3 says; an odd count leaves the last
// part ending in a mark. False, leaving `signal` empty, when the record is
// not readable or its frequency word is 0000.
bool ccf_to_signal(const CcfWords& words, IrSignal* signal);

// Writes the CCF line for `count` durations (us, mark first) at
// `frequency_hz`, the repeat part starting at duration `repeat_from`, into
// `line` (room for `line_size` bytes, terminated). Frequency word and bursts
// are rounded, bursts held to 1..FFFF. Returns the length, or 0 with a
// one-line reason in `error` (room for `error_size`): a part of odd length,
// a duration not positive, a frequency out of reach, too many durations, no
// room.
std::size_t timings_to_ccf(const double* durations, std::size_t count, std::size_t repeat_from,
                           double frequency_hz, char* line, std::size_t line_size, char* error,
                           std::size_t error_size);

// timings_to_ccf for a whole signal.
std::size_t signal_to_ccf(const IrSignal& signal, char* line, std::size_t line_size, char* error,
                          std::size_t error_size);
