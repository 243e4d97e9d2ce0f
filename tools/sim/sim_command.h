// SPDX-License-Identifier: MIT
// What the simulated gateway makes of one "sendir" command.
#pragma once

#include <cstddef>

struct SendirCheck {
  const char* error;    // why the command is refused, or nullptr
  const char* address;  // module:connector as received (points into the command)
  std::size_t address_length;
  const char* number;  // the command number as received
  std::size_t number_length;
  unsigned long frequency;
  unsigned long bursts;
  double duration_ms;  // the whole signal, repeats included
  char decoded[160];   // "NEC1 D=4 S=251 F=8" when the signal decodes, else ""
};

// Checks a command without its closing carriage return.
SendirCheck check_sendir(const char* command, std::size_t length);

// The reply to send for `check`, ended by a carriage return. Returns its
// length; the text is cut short if `size` is too small.
std::size_t format_reply(const SendirCheck& check, char* reply, std::size_t size);

// The line the simulator prints for `check`, without a line feed.
std::size_t format_report(const SendirCheck& check, char* report, std::size_t size);
