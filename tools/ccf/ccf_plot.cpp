// SPDX-License-Identifier: MIT
#include "ccf_plot.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "ircode/signal.h"

namespace {

constexpr double kWidth = 1000;
constexpr double kLeft = 30;
constexpr double kRight = 30;
constexpr double kRowWidth = kWidth - kLeft - kRight;
constexpr double kBandTop = 70;
constexpr double kBandHeight = 50;
constexpr double kAxis = 135;       // under the first row's band
constexpr double kHeight = 170;     // of a picture of one row
constexpr double kRowPitch = 120;   // each further row lies this much lower
constexpr double kMinBar = 0.5;     // px: a 1 us mark on a long signal still shows
constexpr double kLabelRoom = 250;  // px: wider than "once: 9999 pairs, 9999.99 ms"
constexpr double kCutWidth = 80;    // px: a cut gap, room for "1724.61 ms"
constexpr double kShortPixels = 4;  // px for a short duration, when one row cannot give them
constexpr int kMaxRows = 32;
constexpr std::size_t kMaxCuts = 64;  // more gaps that long are the code's rhythm, not pauses
constexpr double kTickRoom = 70;      // px at least from one tick to the next
constexpr double kTickClear = 60;     // px kept free after a segment's first label

// Where each duration of both parts is drawn: a row, and x from the row's left.
struct Layout {
  std::size_t count = 0;
  std::size_t once_count = 0;
  double durations[kMaxCcfBursts];
  double scale = 0;  // px per us, for all but cut gaps
  double cut_above_us = std::numeric_limits<double>::infinity();
  int rows = 1;
  int row[kMaxCcfBursts];
  double x[kMaxCcfBursts];
};

bool is_cut(const Layout& layout, std::size_t i) {
  return i % 2 == 1 && layout.durations[i] > layout.cut_above_us;
}

double drawn_width(const Layout& layout, std::size_t i) {
  return is_cut(layout, i) ? kCutWidth : layout.durations[i] * layout.scale;
}

// Rows break only before a mark, so that no bar is split.
void pack(Layout* layout) {
  int row = 0;
  double x = 0;
  for (std::size_t i = 0; i < layout->count; i += 2) {
    const bool has_space = i + 1 < layout->count;
    const double width = drawn_width(*layout, i) + (has_space ? drawn_width(*layout, i + 1) : 0);
    if (x > 0 && x + width > kRowWidth + 1e-6) {
      ++row;
      x = 0;
    }
    for (std::size_t j = i; j < i + (has_space ? 2 : 1); ++j) {
      layout->row[j] = row;
      layout->x[j] = x;
      x += drawn_width(*layout, j);
    }
  }
  layout->rows = row + 1;
}

// The short end of the durations, not the shortest: one stray spike in a
// learned code would otherwise spread it over many rows.
double short_duration(const Layout& layout) {
  double sorted[kMaxCcfBursts];
  std::size_t count = 0;
  for (std::size_t i = 0; i < layout.count; ++i) {
    if (layout.durations[i] > 0) sorted[count++] = layout.durations[i];
  }
  if (count == 0) return 1;
  std::nth_element(sorted, sorted + count / 10, sorted + count);
  return sorted[count / 10];
}

void lay_out(Layout* layout) {
  const double short_us = short_duration(*layout);
  layout->cut_above_us = std::max(5000.0, 20 * short_us);
  std::size_t cuts = 0;
  for (std::size_t i = 0; i < layout->count; ++i) cuts += is_cut(*layout, i) ? 1 : 0;
  if (cuts > kMaxCuts) {
    layout->cut_above_us = std::numeric_limits<double>::infinity();
    cuts = 0;
  }
  double linear_us = 0;
  for (std::size_t i = 0; i < layout->count; ++i) {
    if (!is_cut(*layout, i)) linear_us += layout->durations[i];
  }
  if (linear_us <= 0) {
    pack(layout);
    return;
  }
  const double fit = (kRowWidth - static_cast<double>(cuts) * kCutWidth) / linear_us;
  const double wanted = kShortPixels / short_us;
  if (fit >= wanted) {
    layout->scale = fit;
    pack(layout);
    return;
  }
  // Rows at the wanted scale, as long as every pair fits one row and the
  // rows stay few.
  double scale = wanted;
  for (std::size_t i = 0; i < layout->count; i += 2) {
    double linear = layout->durations[i];
    double fixed = 0;
    if (i + 1 < layout->count) {
      if (is_cut(*layout, i + 1)) {
        fixed = kCutWidth;
      } else {
        linear += layout->durations[i + 1];
      }
    }
    if (linear > 0) scale = std::min(scale, (kRowWidth - fixed) / linear);
  }
  layout->scale = scale;
  pack(layout);
  for (int tries = 0; tries < 60 && layout->rows > kMaxRows; ++tries) {
    layout->scale *= 0.9;
    pack(layout);
  }
}

double row_top(int row) { return row * kRowPitch; }

void out_coordinate(Output* out, double value) { out_fixed(out, value, 2); }

// The tick step in ms: 1, 2 or 5 times a power of ten, ticks kTickRoom apart.
double tick_step(double px_per_ms) {
  double step = 0.001;
  for (int i = 0; i < 40; ++i) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      if (step * factor * px_per_ms >= kTickRoom) return step * factor;
    }
    step *= 10;
  }
  return step;
}

// The right end of what part [begin, end) draws in `row`; -1 for nothing.
double part_end_in_row(const Layout& layout, std::size_t begin, std::size_t end, int row) {
  double right = -1;
  for (std::size_t i = begin; i < end; ++i) {
    if (layout.row[i] == row) right = std::max(right, layout.x[i] + drawn_width(layout, i));
  }
  return right;
}

void out_rect(Output* out, double x, double y, double width, double height) {
  out_string(out, "<rect x=\"");
  out_coordinate(out, x);
  out_string(out, "\" y=\"");
  out_coordinate(out, y);
  out_string(out, "\" width=\"");
  out_coordinate(out, width);
  out_string(out, "\" height=\"");
  out_coordinate(out, height);
}

// A part's shade on each of its rows and its label; a label starts at the
// left of its part, or ends at the part's right in that row when
// `label_at_end` (so that a short once part's label and the repeat label
// never overlap) or when it would not fit before the edge.
void write_part_frame(Output* out, const Layout& layout, std::size_t begin, std::size_t end,
                      const char* name, const char* fill, bool label_at_end) {
  const int first = layout.row[begin];
  for (int row = first; row <= layout.row[end - 1]; ++row) {
    const double left = row == first ? layout.x[begin] : 0;
    out_rect(out, kLeft + left, row_top(row) + kBandTop - 10,
             part_end_in_row(layout, begin, end, row) - left, kBandHeight + 20);
    out_string(out, "\" fill=\"");
    out_string(out, fill);
    out_string(out, "\"/>\n");
  }
  const double x = kLeft + layout.x[begin];
  label_at_end = label_at_end || x + kLabelRoom > kWidth - kRight;
  double total_us = 0;
  for (std::size_t i = begin; i < end; ++i) total_us += layout.durations[i];
  out_string(out, "<text x=\"");
  out_coordinate(out,
                 label_at_end ? kLeft + part_end_in_row(layout, begin, end, first) - 4 : x + 4);
  out_string(out, "\" y=\"");
  out_coordinate(out, row_top(first) + kBandTop - 16);
  out_string(out, label_at_end ? "\" text-anchor=\"end\">" : "\">");
  out_string(out, name);
  out_string(out, ": ");
  out_unsigned(out, static_cast<unsigned long>((end - begin) / 2));
  out_string(out, (end - begin) / 2 == 1 ? " pair, " : " pairs, ");
  out_fixed(out, total_us / 1000, 2);
  out_string(out, " ms</text>\n");
}

void write_bars(Output* out, const Layout& layout, std::size_t begin, std::size_t end) {
  out_string(out, "<g fill=\"#1f4e8c\">\n");
  for (std::size_t i = begin; i < end; i += 2) {
    const double width = layout.durations[i] * layout.scale;
    out_rect(out, kLeft + layout.x[i], row_top(layout.row[i]) + kBandTop,
             width < kMinBar ? kMinBar : width, kBandHeight);
    out_string(out, "\"/>\n");
  }
  out_string(out, "</g>\n");
}

// A cut gap: its length in the band, and a break in the axis.
void write_cut(Output* out, const Layout& layout, std::size_t i) {
  const double middle = kLeft + layout.x[i] + kCutWidth / 2;
  const double top = row_top(layout.row[i]);
  out_string(out, "<text x=\"");
  out_coordinate(out, middle);
  out_string(out, "\" y=\"");
  out_coordinate(out, top + kBandTop + kBandHeight / 2 + 4);
  out_string(out, "\" text-anchor=\"middle\" font-size=\"12\" fill=\"#444\">");
  out_fixed(out, layout.durations[i] / 1000, 2);
  out_string(out, " ms</text>\n<path d=\"M");
  out_coordinate(out, kLeft + layout.x[i]);
  out_char(out, ' ');
  out_coordinate(out, top + kAxis);
  out_string(out, "H");
  out_coordinate(out, kLeft + layout.x[i] + kCutWidth);
  out_string(out, "\" stroke=\"#888\" stroke-dasharray=\"2 3\"/>\n<path d=\"");
  for (const double offset : {-5.0, 1.0}) {
    out_char(out, 'M');
    out_coordinate(out, middle + offset);
    out_char(out, ' ');
    out_coordinate(out, top + kAxis + 6);
    out_char(out, 'L');
    out_coordinate(out, middle + offset + 4);
    out_char(out, ' ');
    out_coordinate(out, top + kAxis - 6);
  }
  out_string(out, "\" stroke=\"#444\" fill=\"none\"/>\n");
}

void write_tick(Output* out, double x, double y, double ms, int decimals) {
  out_string(out, "<line x1=\"");
  out_coordinate(out, x);
  out_string(out, "\" y1=\"");
  out_coordinate(out, y);
  out_string(out, "\" x2=\"");
  out_coordinate(out, x);
  out_string(out, "\" y2=\"");
  out_coordinate(out, y + 5);
  out_string(out, "\" stroke=\"#444\"/>\n<text x=\"");
  out_coordinate(out, x);
  out_string(out, "\" y=\"");
  out_coordinate(out, y + 19);
  out_string(out, "\" text-anchor=\"middle\">");
  out_fixed(out, ms, decimals);
  out_string(out, "</text>\n");
}

// One stretch of axis, from x0 to x1 in `row`, times t0 to t1 (us): its
// first tick gives its start time, the rest sit on the step's multiples.
void write_segment(Output* out, const Layout& layout, int row, double x0, double x1, double t0,
                   double t1, double step) {
  const double y = row_top(row) + kAxis;
  out_string(out, "<line x1=\"");
  out_coordinate(out, kLeft + x0);
  out_string(out, "\" y1=\"");
  out_coordinate(out, y);
  out_string(out, "\" x2=\"");
  out_coordinate(out, kLeft + x1);
  out_string(out, "\" y2=\"");
  out_coordinate(out, y);
  out_string(out, "\" stroke=\"#444\"/>\n");
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  const double first = std::max(0.0, std::ceil(t0 / 1000 / step - 1e-6));
  const bool on_step = std::fabs(first * step * 1000 - t0) < 1e-3;
  write_tick(out, kLeft + x0, y, on_step ? first * step : t0 / 1000,
             on_step ? decimals : std::max(decimals, 2));
  for (int k = on_step ? 1 : 0; k < 100; ++k) {
    const double ms = (first + k) * step;
    if (ms * 1000 > t1 + 1e-3) break;
    const double x = x0 + (ms * 1000 - t0) * layout.scale;
    if (x - x0 >= kTickClear) write_tick(out, kLeft + x, y, ms, decimals);
  }
}

void write_axes(Output* out, const Layout& layout) {
  const double step = tick_step(layout.scale * 1000);
  int row = 0;
  double x0 = 0;
  double t0 = 0;
  double t = 0;
  double x = 0;  // where the last duration ends
  for (std::size_t i = 0; i < layout.count; ++i) {
    if (layout.row[i] != row) {
      // A row that ends with a cut has nothing after it to label.
      if (x > x0) write_segment(out, layout, row, x0, x, t0, t, step);
      row = layout.row[i];
      x0 = layout.x[i];
      t0 = t;
    }
    if (is_cut(layout, i)) {
      write_segment(out, layout, row, x0, layout.x[i], t0, t, step);
      write_cut(out, layout, i);
      x0 = layout.x[i] + kCutWidth;
      t0 = t + layout.durations[i];
    }
    t += layout.durations[i];
    x = layout.x[i] + drawn_width(layout, i);
  }
  // After a final cut, a point: the code's end time.
  write_segment(out, layout, row, x0, x, t0, t, step);
  out_string(out, "<text x=\"");
  out_coordinate(out, kWidth - kRight);
  out_string(out, "\" y=\"");
  out_coordinate(out, row_top(row) + kAxis + 32);
  out_string(out, "\" text-anchor=\"end\">time (ms)</text>\n");
}

}  // namespace

void write_plot(Output* out, const char* title, std::size_t title_length, PlotPart once,
                PlotPart repeat) {
  Layout layout;
  for (std::size_t i = 0; i < once.count && layout.count < kMaxCcfBursts; ++i) {
    layout.durations[layout.count++] = once.durations_us[i];
  }
  layout.once_count = layout.count;
  for (std::size_t i = 0; i < repeat.count && layout.count < kMaxCcfBursts; ++i) {
    layout.durations[layout.count++] = repeat.durations_us[i];
  }
  lay_out(&layout);
  const auto height = static_cast<unsigned long>(kHeight + row_top(layout.rows - 1));
  static_assert(kWidth == 1000, "the document's width is written out below");
  out_string(out,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"");
  out_unsigned(out, height);
  out_string(out, "\" viewBox=\"0 0 1000 ");
  out_unsigned(out, height);
  out_string(out, "\" font-family=\"sans-serif\" font-size=\"13\">\n<title>");
  out_xml_text(out, title, title_length);
  out_string(out, "</title>\n<rect width=\"1000\" height=\"");
  out_unsigned(out, height);
  out_string(out,
             "\" fill=\"#fff\"/>\n"
             "<text x=\"30\" y=\"28\" font-size=\"17\" font-weight=\"bold\">");
  out_xml_text(out, title, title_length);
  out_string(out, "</text>\n");
  const std::size_t split = layout.once_count;
  if (split > 0) write_part_frame(out, layout, 0, split, "once", "#e4ecf7", false);
  if (layout.count > split) {
    const bool crowded = split > 0 && layout.row[split] == 0 && layout.x[split] < kLabelRoom;
    write_part_frame(out, layout, split, layout.count, "repeat", "#f7ebdc", crowded);
  }
  if (split > 0) write_bars(out, layout, 0, split);
  if (layout.count > split) write_bars(out, layout, split, layout.count);
  write_axes(out, layout);
  out_string(out, "</svg>\n");
}
