// SPDX-License-Identifier: MIT
// CCF code lines and the "sendir" command they become. Text in, text out:
// no I/O, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

// The gateway takes commands of at most this many characters.
inline constexpr std::size_t kMaxCommandLength = 2047;

// The longest command an accepted line can give, less its address texts:
// "sendir," ":" "," then a ten-digit number, "," a seven-digit frequency,
// ",3," a six-digit offset, 256 bursts of "," and five digits, and "\r".
inline constexpr std::size_t kLongestCommandWithoutAddress =
    7 + 1 + 1 + 10 + 1 + 7 + 3 + 6 + 256 * (1 + 5) + 1;

// How long the module and connector texts may be together.
inline constexpr std::size_t kMaxAddressLength = kMaxCommandLength - kLongestCommandWithoutAddress;

// A burst value counts carrier periods, from 1 (0 would be no burst at
// all) to the most a CCF word holds. Every reader of commands uses this.
inline constexpr unsigned long kMaxBurstPeriods = 65535;
inline constexpr bool is_burst_value(unsigned long periods) {
  return periods >= 1 && periods <= kMaxBurstPeriods;
}

// The carriers the gateway sends, in Hz: a command outside is answered
// with an error. Every reader of commands uses these.
inline constexpr unsigned long kMinGatewayFrequency = 15000;
inline constexpr unsigned long kMaxGatewayFrequency = 500000;
inline constexpr bool is_gateway_frequency(unsigned long hz) {
  return hz >= kMinGatewayFrequency && hz <= kMaxGatewayFrequency;
}
// The offset (where the repeat starts, from 1) must be odd and at most one
// past the last of the command's `bursts` values.
inline constexpr bool is_gateway_offset(unsigned long offset, unsigned long bursts) {
  return offset >= 1 && offset <= bursts + 1 && offset % 2 == 1;
}

// Whether the gateway takes the command the client builds from a line of
// this frequency word, once pair count (word 2) and number of burst words;
// false with the reason in `why` (room `why_size`) when it answers an error.
bool gateway_takes_line(unsigned frequency_word, unsigned once_pairs, std::size_t bursts, char* why,
                        std::size_t why_size);

// True when `line` is 6 to 260 four-digit hex words, one blank apart and
// nothing else. Never reads more than 1300 characters of it.
bool is_valid_ccf(const char* line);

// The 16-bit value of the four hex digits at `word`.
unsigned ccf_word_value(const char* word);

// The carrier the command gives for a frequency word, in whole kilohertz;
// 0 for word 0.
unsigned sendir_kilohertz(unsigned frequency_word);

// True when every accepted line fits in a command with this address.
bool sendir_address_fits(const char* module, const char* connector);

// The first carriage return or line feed in an address text, else '\0':
// either would end the command early and start another.
char sendir_address_line_end(const char* text);

// Writes the "sendir" command for an accepted `line`, and its terminator,
// into `command` (room for `command_size` bytes). Returns its length, or 0
// when the line's frequency word is 0000 or the command does not fit; the
// buffer then holds an empty text.
std::size_t build_sendir_command(const char* line, const char* module, const char* connector,
                                 std::int32_t number, char* command, std::size_t command_size);

// The number for the command after `number`: one more, and after the
// largest 32-bit number 1 again, so that a very long run stays defined.
std::int32_t next_command_number(std::int32_t number);
