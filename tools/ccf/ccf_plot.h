// SPDX-License-Identifier: MIT
// An SVG picture of one signal: marks as bars on a time axis in ms, the
// once and repeat parts shaded and labelled, a title line.
#pragma once

#include <cstddef>

#include "ccf_output.h"

struct PlotPart {
  const double* durations_us;  // mark first, alternating with spaces
  std::size_t count;
};

// Writes a whole SVG document, 1000 px wide, to `out`.
void write_plot(Output* out, const char* title, std::size_t title_length, PlotPart once,
                PlotPart repeat);
