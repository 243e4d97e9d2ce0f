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

// Writes a whole SVG document, 1000 px wide, to `out`. A space far longer
// than the code's short durations (a frame's final gap) is drawn cut: a
// fixed width with its length written in it and a break in the axis. The
// rest keeps one scale, which fills the width when that gives the short
// durations some pixels each; else the frames wrap onto rows that are
// read left to right, top to bottom, each axis labelled where it starts.
void write_plot(Output* out, const char* title, std::size_t title_length, PlotPart once,
                PlotPart repeat);
