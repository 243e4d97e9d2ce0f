// SPDX-License-Identifier: MIT
// A line of raw durations as quillet-ccf from-raw reads it: microseconds,
// signed (+ on, - off) or alternating from on, blanks, tabs or commas
// between them, and "frequency=HZ" or "repeat-from=N" among them.
#pragma once

#include <cstddef>

struct DurationList {
  double frequency;   // in: the default; out: as the line sets it
  long repeat_from;   // in: the default; out: the pair the repeat part starts at
  double* durations;  // room for `room`, mark first, alternating
  std::size_t room;
  std::size_t count;  // out
};

// Reads `length` bytes of `text` into `list`. Neighbours of one sign join.
// False with one line in `why` (room `why_size`): a setting out of range,
// a word that is no duration, a first space, more than `room`, none at
// all, a repeat part past the end.
bool read_duration_list(const char* text, std::size_t length, DurationList* list, char* why,
                        std::size_t why_size);
