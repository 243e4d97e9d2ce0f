// SPDX-License-Identifier: MIT
#include "ccf_plot.h"

#include <cmath>
#include <initializer_list>

namespace {

// Draws a signal as an SVG document, turning durations in microseconds into x positions through
// one scale that both parts and the axis share, so that bars, shading and ticks line up. The entry
// function sums the parts, derives the scale, then writes the title, the once part, the repeat
// part and the axis. SVG paints later elements over earlier ones, so each part's shading has to be
// written before its bars. Everything goes to the caller's Output and nothing is kept between
// calls.
constexpr double kWidth = 1000;
constexpr double kLeft = 30;
constexpr double kRight = 30;
constexpr double kBandTop = 70;
constexpr double kBandHeight = 50;
// The bars span y 70 to 120 and the shading 60 to 130, so the axis clears both. Move it along with
// the band constants.
constexpr double kAxis = 135;
constexpr double kHeight = 170;
constexpr double kMinBar = 0.5;     // px: a 1 us mark on a long signal still shows
constexpr double kLabelRoom = 250;  // px: wider than "once: 9999 pairs, 9999.99 ms"

double part_total(PlotPart part) {
  double total = 0;
  for (std::size_t i = 0; i < part.count; ++i) total += part.durations_us[i];
  return total;
}

void out_coordinate(Output* out, double value) { out_fixed(out, value, 2); }

// The tick step in ms: 1, 2 or 5 times a power of ten, at most twelve ticks.
double tick_step(double total_ms) {
  double step = 0.001;
  for (int i = 0; i < 40; ++i) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      // For 108 ms, a step of 5 would give 21.6 intervals and 10 gives 10.8, so 10 is returned. A
      // total of zero takes the first step, 0.001.
      if (total_ms / (step * factor) <= 12) return step * factor;
    }
    step *= 10;
  }
  // Reached only when no step fits, as with an infinite total, which the bound of 40 rounds keeps
  // from looping forever.
  return step;
}

// A label starts at the left of its part, or ends at its right when
// `label_at_end` (so that a short once part's label and the repeat
// label never overlap) or when it would not fit before the edge.
void write_part(Output* out, PlotPart part, double start_us, double scale, const char* name,
                const char* fill, bool label_at_end) {
  if (part.count == 0) return;
  const double total = part_total(part);
  const double x = kLeft + start_us * scale;
  // A label that would run off the right edge ends at its part's end.
  label_at_end = label_at_end || x + kLabelRoom > kWidth - kRight;
  out_string(out, "<rect x=\"");
  out_coordinate(out, x);
  out_string(out, "\" y=\"");
  out_coordinate(out, kBandTop - 10);
  out_string(out, "\" width=\"");
  out_coordinate(out, total * scale);
  out_string(out, "\" height=\"");
  out_coordinate(out, kBandHeight + 20);
  out_string(out, "\" fill=\"");
  out_string(out, fill);
  out_string(out, "\"/>\n<text x=\"");
  out_coordinate(out, label_at_end ? x + total * scale - 4 : x + 4);
  out_string(out, "\" y=\"");
  out_coordinate(out, kBandTop - 16);
  out_string(out, label_at_end ? "\" text-anchor=\"end\">" : "\">");
  out_string(out, name);
  out_string(out, ": ");
  out_unsigned(out, static_cast<unsigned long>(part.count / 2));
  out_string(out, part.count / 2 == 1 ? " pair, " : " pairs, ");
  out_fixed(out, total / 1000, 2);
  out_string(out, " ms</text>\n");
  out_string(out, "<g fill=\"#1f4e8c\">\n");
  double at = start_us;
  for (std::size_t i = 0; i < part.count; ++i) {
    const double duration = part.durations_us[i];
    if (i % 2 == 0) {
      const double width = duration * scale;
      out_string(out, "<rect x=\"");
      out_coordinate(out, kLeft + at * scale);
      out_string(out, "\" y=\"");
      out_coordinate(out, kBandTop);
      out_string(out, "\" width=\"");
      // Widening a very short mark changes only its bar: the next position comes from the true
      // duration, so nothing after it shifts.
      out_coordinate(out, width < kMinBar ? kMinBar : width);
      out_string(out, "\" height=\"");
      out_coordinate(out, kBandHeight);
      out_string(out, "\"/>\n");
    }
    at += duration;
  }
  out_string(out, "</g>\n");
}

void write_axis(Output* out, double total_us, double scale) {
  out_string(out, "<line x1=\"");
  out_coordinate(out, kLeft);
  out_string(out, "\" y1=\"");
  out_coordinate(out, kAxis);
  out_string(out, "\" x2=\"");
  out_coordinate(out, kWidth - kRight);
  out_string(out, "\" y2=\"");
  out_coordinate(out, kAxis);
  out_string(out, "\" stroke=\"#444\"/>\n");
  const double total_ms = total_us / 1000;
  const double step = tick_step(total_ms);
  // Just enough decimals to write the step exactly: 0.5 needs one, 0.02 two and 0.005 three.
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  // The small slack keeps the last tick when the total is a multiple of the step but rounding puts
  // i * step a hair above it. A total of 12 ms gets ticks 0 to 12.
  for (int i = 0; i <= 12 && i * step <= total_ms * (1 + 1e-9); ++i) {
    const double x = kLeft + i * step * 1000 * scale;
    out_string(out, "<line x1=\"");
    out_coordinate(out, x);
    out_string(out, "\" y1=\"");
    out_coordinate(out, kAxis);
    out_string(out, "\" x2=\"");
    out_coordinate(out, x);
    out_string(out, "\" y2=\"");
    out_coordinate(out, kAxis + 5);
    out_string(out, "\" stroke=\"#444\"/>\n<text x=\"");
    out_coordinate(out, x);
    out_string(out, "\" y=\"");
    out_coordinate(out, kAxis + 19);
    out_string(out, "\" text-anchor=\"middle\">");
    out_fixed(out, i * step, decimals);
    out_string(out, "</text>\n");
  }
  out_string(out, "<text x=\"");
  out_coordinate(out, kWidth - kRight);
  out_string(out, "\" y=\"");
  out_coordinate(out, kAxis + 32);
  out_string(out, "\" text-anchor=\"end\">time (ms)</text>\n");
}

}  // namespace

void write_plot(Output* out, const char* title, std::size_t title_length, PlotPart once,
                PlotPart repeat) {
  const double once_us = part_total(once);
  const double total_us = once_us + part_total(repeat);
  // The drawing area is 940 px, so a 94000 us signal gets 0.01 px per us and a 9000 us mark is 90
  // px wide. An empty signal gets scale 0 instead of a division by zero, leaving an axis with a
  // single tick.
  const double scale = total_us > 0 ? (kWidth - kLeft - kRight) / total_us : 0;
  static_assert(kWidth == 1000 && kHeight == 170, "the document's size is written out below");
  out_string(out,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"170\" "
             "viewBox=\"0 0 1000 170\" font-family=\"sans-serif\" font-size=\"13\">\n"
             "<title>");
  out_xml_text(out, title, title_length);
  out_string(out,
             "</title>\n<rect width=\"1000\" height=\"170\" fill=\"#fff\"/>\n"
             "<text x=\"30\" y=\"28\" font-size=\"17\" font-weight=\"bold\">");
  out_xml_text(out, title, title_length);
  out_string(out, "</text>\n");
  write_part(out, once, 0, scale, "once", "#e4ecf7", false);
  // A once part narrower than a label lets its label run on over the repeat part, so the repeat
  // label moves to the right end. At 0.01 px per us, a once part of 20000 us is 200 px and counts
  // as crowded.
  const bool crowded = once.count > 0 && once_us * scale < kLabelRoom;
  write_part(out, repeat, once_us, scale, "repeat", "#f7ebdc", crowded);
  write_axis(out, total_us, scale);
  out_string(out, "</svg>\n");
}
