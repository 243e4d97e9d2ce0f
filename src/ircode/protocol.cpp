// SPDX-License-Identifier: MIT
#include "ircode/protocol.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// One step of a frame, in the order it is sent.
enum class Step : unsigned char { kEnd, kMark, kSpace, kBits, kExtent };

// Where the bits of a kBits step come from: a parameter (kParameterD..T),
// a constant, or the D^S^F check.
enum Source : unsigned char { kFromConstant = kParameterCount, kFromCheck };

struct Item {
  Step step;
  unsigned amount;  // units for a mark or space, microseconds for an extent, a constant's value
  unsigned char source;
  unsigned char width;
  unsigned char start;  // the parameter's lowest bit this step carries
  bool invert;
  unsigned char scale;  // bit shapes stretched by this factor (the RC6 toggle)
};

constexpr Item mark(unsigned units) { return {Step::kMark, units, 0, 0, 0, false, 1}; }
constexpr Item space(unsigned units) { return {Step::kSpace, units, 0, 0, 0, false, 1}; }
// Off until this long after the frame began.
constexpr Item extent_ms(unsigned ms) { return {Step::kExtent, ms * 1000, 0, 0, 0, false, 1}; }
constexpr Item bits(IrParameter from, unsigned width, unsigned start = 0) {
  return {Step::kBits,
          0,
          static_cast<unsigned char>(from),
          static_cast<unsigned char>(width),
          static_cast<unsigned char>(start),
          false,
          1};
}
constexpr Item inverted(IrParameter from, unsigned width, unsigned start = 0) {
  Item item = bits(from, width, start);
  item.invert = true;
  return item;
}
constexpr Item constant(unsigned value, unsigned width) {
  return {Step::kBits, value, kFromConstant, static_cast<unsigned char>(width), 0, false, 1};
}
constexpr Item check(unsigned width) {
  return {Step::kBits, 0, kFromCheck, static_cast<unsigned char>(width), 0, false, 1};
}
constexpr Item stretched(Item item, unsigned scale) {
  item.scale = static_cast<unsigned char>(scale);
  return item;
}

// How a code's frames go into the CCF once and repeat parts.
enum class Layout : unsigned char {
  kRepeatFrame,     // once part empty, repeat part one frame
  kOnceFrameDitto,  // once part the frame, repeat part the short repeat frame
  kOnceLeadFrame,   // once part lead-in and frame, repeat part the frame without lead-in
};

// S when it is left out.
enum class SDefault : unsigned char { kNone, kComplementOfD, kSameAsD };

// A bit's two durations in units; positive is on.
struct Shape {
  signed char first;
  signed char second;
};

struct BitShapes {
  Shape zero;
  Shape one;
};

struct Timing {
  double carrier_hz;
  double unit_us;
  bool msb_first;
};

constexpr std::size_t kMaxItems = 12;

}  // namespace

struct Protocol {
  const char* name;
  Timing timing;
  BitShapes shapes;
  unsigned char widths[kParameterCount];  // bits of D, S, F, T; 0 when not taken
  SDefault s_default;
  Layout layout;
  Item frame[kMaxItems];
  Item ditto[kMaxItems];  // the short repeat frame; empty when there is none
};

namespace {

constexpr bool kLsbFirst = false;
constexpr bool kMsbFirst = true;
constexpr BitShapes kPulseDistance = {{1, -1}, {1, -3}};
constexpr BitShapes kPulseWidth = {{1, -1}, {2, -1}};
constexpr BitShapes kBiphase = {{1, -1}, {-1, 1}};     // a one rises mid-bit
constexpr BitShapes kBiphaseRc6 = {{-1, 1}, {1, -1}};  // a one falls mid-bit
constexpr IrParameter D = kParameterD, S = kParameterS, F = kParameterF, T = kParameterT;

// A row: name; carrier, unit and bit order; bit shapes; bits of D S F T; S
// when left out; how frames go into the parts; the frame; the short repeat
// frame. The order here is the order decode tries them: NEC1 before NEC2 (a
// frame in the once part with no repeat part is NEC1), NECx1 before NECx2.
// clang-format off
constexpr Protocol kProtocols[] = {
    {"NEC1", {38400, 564, kLsbFirst}, kPulseDistance, {8, 8, 8, 0}, SDefault::kComplementOfD,
     Layout::kOnceFrameDitto,
     {mark(16), space(8), bits(D, 8), bits(S, 8), bits(F, 8), inverted(F, 8), mark(1),
      extent_ms(108)},
     {mark(16), space(4), mark(1), extent_ms(108)}},
    {"NEC2", {38400, 564, kLsbFirst}, kPulseDistance, {8, 8, 8, 0}, SDefault::kComplementOfD,
     Layout::kRepeatFrame,
     {mark(16), space(8), bits(D, 8), bits(S, 8), bits(F, 8), inverted(F, 8), mark(1),
      extent_ms(108)},
     {}},
    {"NECx1", {38400, 564, kLsbFirst}, kPulseDistance, {8, 8, 8, 0}, SDefault::kSameAsD,
     Layout::kOnceFrameDitto,
     {mark(8), space(8), bits(D, 8), bits(S, 8), bits(F, 8), inverted(F, 8), mark(1),
      extent_ms(108)},
     {mark(8), space(8), inverted(D, 1), mark(1), extent_ms(108)}},
    {"NECx2", {38400, 564, kLsbFirst}, kPulseDistance, {8, 8, 8, 0}, SDefault::kSameAsD,
     Layout::kRepeatFrame,
     {mark(8), space(8), bits(D, 8), bits(S, 8), bits(F, 8), inverted(F, 8), mark(1),
      extent_ms(108)},
     {}},
    // The leading mark is the second half of the first start bit.
    {"RC5", {36000, 889, kMsbFirst}, kBiphase, {5, 0, 7, 1}, SDefault::kNone,
     Layout::kRepeatFrame,
     {mark(1), inverted(F, 1, 6), bits(T, 1), bits(D, 5), bits(F, 6), extent_ms(114)},
     {}},
    {"RC6", {36000, 444, kMsbFirst}, kBiphaseRc6, {8, 0, 8, 1}, SDefault::kNone,
     Layout::kRepeatFrame,
     {mark(6), space(2), constant(1, 1), constant(0, 3), stretched(bits(T, 1), 2), bits(D, 8),
      bits(F, 8), extent_ms(107)},
     {}},
    {"Sony12", {40000, 600, kLsbFirst}, kPulseWidth, {5, 0, 7, 0}, SDefault::kNone,
     Layout::kRepeatFrame,
     {mark(4), space(1), bits(F, 7), bits(D, 5), extent_ms(45)},
     {}},
    {"Sony15", {40000, 600, kLsbFirst}, kPulseWidth, {8, 0, 7, 0}, SDefault::kNone,
     Layout::kRepeatFrame,
     {mark(4), space(1), bits(F, 7), bits(D, 8), extent_ms(45)},
     {}},
    {"Sony20", {40000, 600, kLsbFirst}, kPulseWidth, {5, 8, 7, 0}, SDefault::kNone,
     Layout::kRepeatFrame,
     {mark(4), space(1), bits(F, 7), bits(D, 5), bits(S, 8), extent_ms(45)},
     {}},
    {"JVC", {38000, 525, kLsbFirst}, kPulseDistance, {8, 0, 8, 0}, SDefault::kNone,
     Layout::kOnceLeadFrame,
     {mark(16), space(8), bits(D, 8), bits(F, 8), mark(1), space(45)},
     {}},
    {"Panasonic", {37000, 432, kLsbFirst}, kPulseDistance, {8, 8, 8, 0}, SDefault::kNone,
     Layout::kRepeatFrame,
     {mark(8), space(4), constant(2, 8), constant(32, 8), bits(D, 8), bits(S, 8), bits(F, 8),
      check(8), mark(1), space(173)},
     {}},
};
// clang-format on
constexpr std::size_t kProtocolCount = sizeof kProtocols / sizeof kProtocols[0];

void set_text(char* text, std::size_t size, const char* format, ...) {
  if (size == 0) return;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, size, format, arguments);
  va_end(arguments);
}

unsigned low_mask(unsigned width) { return width >= 32 ? ~0u : (1u << width) - 1; }

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::size_t item_count(const Item* items) {
  std::size_t count = 0;
  while (count < kMaxItems && items[count].step != Step::kEnd) ++count;
  return count;
}

// The lead-in: the steps before the first bits, which JVC's later frames
// leave out.
std::size_t lead_length(const Item* items) {
  std::size_t count = 0;
  while (count < kMaxItems && items[count].step != Step::kEnd && items[count].step != Step::kBits) {
    ++count;
  }
  return count;
}

// ---- Render ----

// Appends durations to a signal's current part, joining those of one sign.
struct Emitter {
  IrSignal* signal;
  std::size_t count;
  std::size_t part_start;
  double now;    // microseconds since the signal began
  bool last_on;  // the last duration written is a mark
  bool overflow;
};

void emit(Emitter* out, bool on, double us) {
  if (us <= 0) return;
  out->now += us;
  if (out->count == out->part_start) {
    if (!on) return;  // a part starts with a mark
  } else if (out->last_on == on) {
    out->signal->durations[out->count - 1] += us;
    return;
  }
  out->signal->durations[out->count++] = us;
  out->last_on = on;
}

// The most durations a frame can write: each step one, each bit two.
std::size_t most_durations(const Item* items) {
  std::size_t most = 0;
  for (std::size_t i = 0; i < kMaxItems && items[i].step != Step::kEnd; ++i) {
    most += items[i].step == Step::kBits ? 2u * items[i].width : 1u;
  }
  return most;
}

unsigned field_value(const Item& item, const unsigned* values) {
  const unsigned mask = low_mask(item.width);
  if (item.source == kFromConstant) return item.amount & mask;
  if (item.source == kFromCheck) {
    return ((values[kParameterD] ^ values[kParameterS] ^ values[kParameterF]) >> item.start) & mask;
  }
  const unsigned value = (values[item.source] >> item.start) & mask;
  return item.invert ? ~value & mask : value;
}

void render_frame(const Protocol& row, const Item* items, std::size_t skip, const unsigned* values,
                  Emitter* out) {
  if (kMaxCcfBursts - out->count < most_durations(items)) {
    out->overflow = true;  // no row comes near; kept for a row added later
    return;
  }
  const double frame_start = out->now;
  const std::size_t count = item_count(items);
  for (std::size_t i = skip; i < count; ++i) {
    const Item& item = items[i];
    switch (item.step) {
      case Step::kMark: emit(out, true, item.amount * row.timing.unit_us); break;
      case Step::kSpace: emit(out, false, item.amount * row.timing.unit_us); break;
      case Step::kExtent: emit(out, false, frame_start + item.amount - out->now); break;
      case Step::kBits: {
        const unsigned value = field_value(item, values);
        const Shape& zero = row.shapes.zero;
        const Shape& one = row.shapes.one;
        const double unit = row.timing.unit_us * item.scale;
        const auto length = [unit](int units) { return (units > 0 ? units : -units) * unit; };
        const double zero_first = length(zero.first), zero_second = length(zero.second);
        const double one_first = length(one.first), one_second = length(one.second);
        // Mark-then-space bits after a space never join: write them straight.
        const bool pulses = zero.first > 0 && one.first > 0 && zero.second < 0 && one.second < 0 &&
                            out->count != out->part_start && !out->last_on;
        double* next = out->signal->durations + out->count;
        for (unsigned b = 0; b < item.width; ++b) {
          const unsigned bit =
              row.timing.msb_first ? value >> (item.width - 1 - b) & 1u : value >> b & 1u;
          if (pulses) {
            next[0] = bit ? one_first : zero_first;
            next[1] = bit ? one_second : zero_second;
            out->now += next[0] + next[1];
            next += 2;
          } else {
            emit(out, (bit ? one.first : zero.first) > 0, bit ? one_first : zero_first);
            emit(out, (bit ? one.second : zero.second) > 0, bit ? one_second : zero_second);
          }
        }
        if (pulses) out->count += 2u * item.width;
        break;
      }
      case Step::kEnd: break;
    }
  }
}

void start_part(Emitter* out) { out->part_start = out->count; }

// ---- Decode ----

// One part of a signal, and a place in it: partway into a duration when a
// bit's half joins its neighbour's. The place is kept small and flat: the
// decoder copies it at every bit.
struct Part {
  const double* durations;
  std::size_t begin;
  std::size_t end;
};

struct Cursor {
  std::size_t index;
  double remaining;  // of durations[index]
  double elapsed;    // microseconds since the part began
};

bool at_mark(const Part& part, const Cursor& c) { return ((c.index - part.begin) & 1) == 0; }

void advance(const Part& part, Cursor* c) {
  ++c->index;
  c->remaining = c->index < part.end ? part.durations[c->index] : 0;
}

// A duration to take, with how far from its nominal value it may be.
struct Span {
  bool on;
  double nominal;
  double low;
  double high;
};

// Learned codes come out with marks long and spaces short by up to about a
// third of a unit, and a learner's clock may be a few percent off: that
// side gets 0.6 of a unit (or a fifth of a long duration), the other side
// 0.3 (or an eighth). The windows of 1, 2 and 3 units stay apart. `unit`
// is the protocol's, also for the stretched toggle bit.
Span span(bool on, double nominal, double unit) {
  const double loose = nominal * 0.2 > unit * 0.6 ? nominal * 0.2 : unit * 0.6;
  const double tight = nominal * 0.125 > unit * 0.3 ? nominal * 0.125 : unit * 0.3;
  if (on) return {on, nominal, nominal - tight, nominal + loose};
  return {on, nominal, nominal - loose, nominal + tight};
}

// How the current duration fits a span: too short (or of the other sign,
// or past the part's end), within the window, or longer, so that the span
// takes its front and the rest joins the next.
enum class Fit : unsigned char { kNo, kWhole, kFront };

Fit fit(const Part& part, const Cursor& c, const Span& s) {
  // Written so that a NaN duration fits nothing.
  if (c.index >= part.end || at_mark(part, c) != s.on || !(c.remaining >= s.low)) return Fit::kNo;
  return c.remaining <= s.high ? Fit::kWhole : Fit::kFront;
}

void consume(const Part& part, Cursor* c, const Span& s, Fit how) {
  if (how == Fit::kWhole) {
    c->elapsed += c->remaining;
    advance(part, c);
  } else {
    // The front of a joined duration takes its nominal length: a learner's
    // error comes once per duration, so it stays with the last piece.
    c->remaining -= s.nominal;
    c->elapsed += s.nominal;
  }
}

bool take(const Part& part, Cursor* c, const Span& s) {
  const Fit how = fit(part, *c, s);
  if (how == Fit::kNo) return false;
  consume(part, c, s, how);
  return true;
}

// A frame's closing gap: a whole space of at least `least` us. Learned codes
// end a frame anywhere past half its gap; only a short one is out of place.
bool take_gap(const Part& part, Cursor* c, double least) {
  if (c->index >= part.end || at_mark(part, *c) || !(c->remaining >= least)) return false;
  c->elapsed += c->remaining;
  advance(part, c);
  return true;
}

// A bit shape as two spans.
struct ShapeSpans {
  Span first;
  Span second;
};

ShapeSpans shape_spans(const Shape& shape, double scale, double unit) {
  const auto length = [scale, unit](int units) {
    return (units > 0 ? units : -units) * scale * unit;
  };
  return {span(shape.first > 0, length(shape.first), unit),
          span(shape.second > 0, length(shape.second), unit)};
}

// Parameter bits read so far; a bit read twice must agree.
struct Reading {
  unsigned value[kParameterCount];
  unsigned known[kParameterCount];
};

bool learn(Reading* reading, unsigned parameter, unsigned bits, unsigned mask) {
  const unsigned known = reading->known[parameter] & mask;
  if (((reading->value[parameter] ^ bits) & known) != 0) return false;
  reading->value[parameter] |= bits & mask;
  reading->known[parameter] |= mask;
  return true;
}

// Which of two spans the current duration fits, 0 or 1, or -1: a whole fit
// beats taking the front of a longer duration (a pulse-distance zero also
// fits the front of a one), and two fits of one kind are ambiguous.
int choose(Fit zero, Fit one) {
  if (zero == one) return -1;
  if (zero == Fit::kWhole) return 0;
  if (one == Fit::kWhole) return 1;
  return zero == Fit::kFront ? 0 : 1;
}

// What tells a zero from a one, worked out once per field.
enum class Decider : unsigned char {
  kSecond,  // both start with the same span (pulse distance)
  kSign,    // they start with opposite signs (biphase)
  kFirst,   // they start with different lengths of one sign (pulse width)
};

Decider decider(const ShapeSpans& zero, const ShapeSpans& one) {
  if (zero.first.on != one.first.on) return Decider::kSign;
  return zero.first.nominal == one.first.nominal ? Decider::kSecond : Decider::kFirst;
}

// Reads one bit, looking at each duration once.
bool read_bit(const Part& part, const ShapeSpans& zero, const ShapeSpans& one, Decider by,
              Cursor* c, unsigned* bit) {
  int pick = -1;
  switch (by) {
    case Decider::kSecond: {
      if (!take(part, c, zero.first)) return false;
      const Fit as_zero = fit(part, *c, zero.second);
      const Fit as_one = fit(part, *c, one.second);
      pick = choose(as_zero, as_one);
      if (pick < 0) return false;
      consume(part, c, pick ? one.second : zero.second, pick ? as_one : as_zero);
      break;
    }
    case Decider::kSign: {
      pick = at_mark(part, *c) == zero.first.on ? 0 : 1;
      const ShapeSpans& shape = pick ? one : zero;
      if (!take(part, c, shape.first) || !take(part, c, shape.second)) return false;
      break;
    }
    case Decider::kFirst: {
      const Fit as_zero = fit(part, *c, zero.first);
      const Fit as_one = fit(part, *c, one.first);
      pick = choose(as_zero, as_one);
      if (pick < 0) return false;
      const ShapeSpans& shape = pick ? one : zero;
      consume(part, c, shape.first, pick ? as_one : as_zero);
      if (!take(part, c, shape.second)) return false;
      break;
    }
  }
  *bit = static_cast<unsigned>(pick);
  return true;
}

bool read_field(const Protocol& row, const Item& item, const Part& part, Cursor* c,
                Reading* reading) {
  const ShapeSpans zero = shape_spans(row.shapes.zero, item.scale, row.timing.unit_us);
  const ShapeSpans one = shape_spans(row.shapes.one, item.scale, row.timing.unit_us);
  const Decider by = decider(zero, one);
  unsigned value = 0;
  for (unsigned b = 0; b < item.width; ++b) {
    unsigned bit = 0;
    if (!read_bit(part, zero, one, by, c, &bit)) return false;
    value = row.timing.msb_first ? value << 1 | bit : value | bit << b;
  }
  const unsigned mask = low_mask(item.width);
  if (item.source == kFromConstant) return value == (item.amount & mask);
  if (item.source == kFromCheck) {
    const unsigned inputs[] = {kParameterD, kParameterS, kParameterF};
    for (unsigned p : inputs) {
      if (reading->known[p] != low_mask(row.widths[p])) return false;
    }
    return value == field_value(item, reading->value);
  }
  if (item.invert) value = ~value & mask;
  return learn(reading, item.source, value << item.start, mask << item.start);
}

// Reads one frame (or short repeat frame) at the cursor, the frame's last
// step being its closing gap.
bool read_frame(const Protocol& row, const Item* items, std::size_t skip, const Part& part,
                Cursor* c, Reading* reading) {
  const double frame_start = c->elapsed;
  const std::size_t count = item_count(items);
  for (std::size_t i = skip; i < count; ++i) {
    const Item& item = items[i];
    const bool last = i + 1 == count;
    bool fits = false;
    switch (item.step) {
      case Step::kMark:
        fits = take(part, c, span(true, item.amount * row.timing.unit_us, row.timing.unit_us));
        break;
      case Step::kSpace: {
        const double nominal = item.amount * row.timing.unit_us;
        fits = last ? take_gap(part, c, nominal / 2)
                    : take(part, c, span(false, nominal, row.timing.unit_us));
        break;
      }
      case Step::kExtent: {
        const double gap = frame_start + item.amount - c->elapsed;
        fits = take_gap(part, c, gap / 2 > row.timing.unit_us ? gap / 2 : row.timing.unit_us);
        break;
      }
      case Step::kBits: fits = read_field(row, item, part, c, reading); break;
      case Step::kEnd: fits = true; break;
    }
    if (!fits) return false;
  }
  return true;
}

// What one part holds, frame by frame.
struct PartReading {
  std::size_t frames = 0;
  std::size_t dittos = 0;
  bool starts_with_frame = false;
  bool first_has_lead = false;
};

bool read_part(const Protocol& row, const IrSignal& signal, std::size_t begin, std::size_t end,
               Reading* reading, PartReading* part) {
  const Part here{signal.durations, begin, end};
  Cursor c{begin, begin < end ? signal.durations[begin] : 0, 0};
  const bool has_ditto = row.ditto[0].step != Step::kEnd;
  bool first = true;
  while (c.index < end) {
    Cursor trial = c;
    Reading tried = *reading;
    bool frame = false;
    bool lead = false;
    bool ditto = false;
    if (read_frame(row, row.frame, 0, here, &trial, &tried)) {
      frame = lead = true;
    } else if (row.layout == Layout::kOnceLeadFrame) {
      trial = c;
      tried = *reading;
      frame = read_frame(row, row.frame, lead_length(row.frame), here, &trial, &tried);
    }
    if (!frame && has_ditto) {
      trial = c;
      tried = *reading;
      ditto = read_frame(row, row.ditto, 0, here, &trial, &tried);
    }
    if (!frame && !ditto) return false;
    if (first) {
      part->starts_with_frame = frame;
      part->first_has_lead = lead;
      first = false;
    }
    part->frames += frame;
    part->dittos += ditto;
    c = trial;
    *reading = tried;
  }
  return true;
}

// Whether the parts' frames are in an order this row's code is sent in.
bool parts_fit(const Protocol& row, const PartReading& once, const PartReading& repeat) {
  switch (row.layout) {
    case Layout::kOnceFrameDitto:
      // The frame, then short repeat frames only; a frame alone in the repeat
      // part would be resent whole, which is the other row's code.
      if (once.frames + repeat.frames != 1) return false;
      if (once.frames == 1) return once.starts_with_frame;
      return once.dittos == 0 && repeat.starts_with_frame && repeat.dittos != 0;
    case Layout::kRepeatFrame: return once.frames + repeat.frames != 0;
    case Layout::kOnceLeadFrame:
      if (once.frames != 0) return once.first_has_lead;
      return repeat.frames != 0 && repeat.first_has_lead;
  }
  return false;
}

// How far a signal's carrier may be from the protocol's: learners measure
// it to a few percent, and 8% keeps RC6 (36 kHz) apart from Sony (40 kHz).
constexpr double kCarrierTolerance = 0.08;

bool decode_with(const Protocol& row, const IrSignal& signal, IrDecode* decode) {
  if (std::fabs(signal.frequency_hz - row.timing.carrier_hz) >
      row.timing.carrier_hz * kCarrierTolerance) {
    return false;
  }
  Reading reading{};
  PartReading once;
  PartReading repeat;
  const std::size_t end = signal.once_length + signal.repeat_length;
  if (!read_part(row, signal, 0, signal.once_length, &reading, &once) ||
      !read_part(row, signal, signal.once_length, end, &reading, &repeat) ||
      !parts_fit(row, once, repeat)) {
    return false;
  }
  for (unsigned p = 0; p < kParameterCount; ++p) {
    if (reading.known[p] != low_mask(row.widths[p])) return false;
  }
  decode->protocol = &row;
  decode->from_repeat = once.frames == 0;
  for (unsigned p = 0; p < kParameterCount; ++p) {
    decode->parameters.value[p] = reading.value[p];
    decode->parameters.given[p] = row.widths[p] != 0;
  }
  return true;
}

}  // namespace

std::size_t protocol_count() { return kProtocolCount; }

const Protocol* protocol_at(std::size_t index) {
  return index < kProtocolCount ? &kProtocols[index] : nullptr;
}

const Protocol* find_protocol(std::string_view name) {
  for (const Protocol& row : kProtocols) {
    const std::string_view row_name = row.name;
    if (row_name.size() != name.size()) continue;
    std::size_t i = 0;
    while (i < name.size() && fold(name[i]) == fold(row_name[i])) ++i;
    if (i == name.size()) return &row;
  }
  return nullptr;
}

const char* protocol_name(const Protocol* protocol) { return protocol->name; }

char parameter_letter(IrParameter parameter) {
  return parameter < kParameterCount ? "DSFT"[parameter] : '?';
}

IrParameter parameter_from_letter(char letter) {
  switch (fold(letter)) {
    case 'D': return kParameterD;
    case 'S': return kParameterS;
    case 'F': return kParameterF;
    case 'T': return kParameterT;
    default: return kParameterCount;
  }
}

bool protocol_takes(const Protocol* protocol, IrParameter parameter) {
  return parameter < kParameterCount && protocol->widths[parameter] != 0;
}

unsigned parameter_max(const Protocol* protocol, IrParameter parameter) {
  return protocol_takes(protocol, parameter) ? low_mask(protocol->widths[parameter]) : 0;
}

bool parameter_optional(const Protocol* protocol, IrParameter parameter) {
  if (parameter == kParameterT) return true;  // the toggle starts at 0
  return parameter == kParameterS && protocol->s_default != SDefault::kNone;
}

bool complete_parameters(const Protocol* protocol, IrParameters* parameters, char* error,
                         std::size_t error_size) {
  if (error_size > 0) error[0] = '\0';
  for (unsigned p = 0; p < kParameterCount; ++p) {
    const auto parameter = static_cast<IrParameter>(p);
    const char letter = parameter_letter(parameter);
    const bool takes = protocol_takes(protocol, parameter);
    if (parameters->given[p] && !takes) {
      set_text(error, error_size, "%s takes no %c", protocol->name, letter);
      return false;
    }
    if (!takes) {
      parameters->value[p] = 0;
      continue;
    }
    if (parameters->given[p] && parameters->value[p] > parameter_max(protocol, parameter)) {
      set_text(error, error_size, "%c=%u is out of range 0..%u for %s", letter,
               parameters->value[p], parameter_max(protocol, parameter), protocol->name);
      return false;
    }
    if (!parameters->given[p] && !parameter_optional(protocol, parameter)) {
      set_text(error, error_size, "%s needs %c", protocol->name, letter);
      return false;
    }
  }
  if (!parameters->given[kParameterS]) {
    const unsigned d = parameters->value[kParameterD];
    if (protocol->s_default == SDefault::kComplementOfD) parameters->value[kParameterS] = 255 - d;
    if (protocol->s_default == SDefault::kSameAsD) parameters->value[kParameterS] = d;
  }
  if (!parameters->given[kParameterT]) parameters->value[kParameterT] = 0;
  for (unsigned p = 0; p < kParameterCount; ++p) {
    parameters->given[p] = protocol->widths[p] != 0;
  }
  return true;
}

bool render_signal(const Protocol* protocol, IrParameters parameters, IrSignal* signal, char* error,
                   std::size_t error_size) {
  signal->frequency_hz = 0;
  signal->once_length = signal->repeat_length = 0;
  if (!complete_parameters(protocol, &parameters, error, error_size)) return false;
  const Protocol& row = *protocol;
  Emitter out{signal, 0, 0, 0, false, false};
  switch (row.layout) {
    case Layout::kRepeatFrame: break;
    case Layout::kOnceFrameDitto:
    case Layout::kOnceLeadFrame: render_frame(row, row.frame, 0, parameters.value, &out); break;
  }
  signal->once_length = out.count;
  start_part(&out);
  switch (row.layout) {
    case Layout::kRepeatFrame: render_frame(row, row.frame, 0, parameters.value, &out); break;
    case Layout::kOnceFrameDitto: render_frame(row, row.ditto, 0, parameters.value, &out); break;
    case Layout::kOnceLeadFrame:
      render_frame(row, row.frame, lead_length(row.frame), parameters.value, &out);
      break;
  }
  signal->repeat_length = out.count - signal->once_length;
  signal->frequency_hz = row.timing.carrier_hz;
  if (out.overflow) {
    set_text(error, error_size, "%s renders to more than %zu durations", row.name, kMaxCcfBursts);
    signal->once_length = signal->repeat_length = 0;
    return false;
  }
  return true;
}

std::size_t render_ccf(const Protocol* protocol, IrParameters parameters, char* line,
                       std::size_t line_size, char* error, std::size_t error_size) {
  if (line_size > 0) line[0] = '\0';
  IrSignal signal;
  if (!render_signal(protocol, parameters, &signal, error, error_size)) return 0;
  return signal_to_ccf(signal, line, line_size, error, error_size);
}

IrDecode decode_signal(const IrSignal& signal) {
  IrDecode decode;
  const std::size_t count = signal.once_length + signal.repeat_length;
  if (count == 0 || count > kMaxCcfBursts || signal.once_length > kMaxCcfBursts) return decode;
  for (const Protocol& row : kProtocols) {
    if (decode_with(row, signal, &decode)) return decode;
  }
  return IrDecode{};
}

std::size_t format_decode(const IrDecode& decode, char* text, std::size_t text_size) {
  if (text_size == 0) return 0;
  const char* name = decode.protocol != nullptr ? decode.protocol->name : "unknown";
  // The longest text: a name and four " X=4294967295".
  char buffer[64];
  std::size_t length = std::strlen(name);
  if (length > 16) length = 16;
  std::memcpy(buffer, name, length);
  for (unsigned p = 0; decode.protocol != nullptr && p < kParameterCount; ++p) {
    if (!protocol_takes(decode.protocol, static_cast<IrParameter>(p))) continue;
    buffer[length++] = ' ';
    buffer[length++] = parameter_letter(static_cast<IrParameter>(p));
    buffer[length++] = '=';
    length = static_cast<std::size_t>(
        std::to_chars(buffer + length, buffer + sizeof buffer, decode.parameters.value[p]).ptr -
        buffer);
  }
  if (length >= text_size) length = text_size - 1;
  std::memcpy(text, buffer, length);
  text[length] = '\0';
  return length;
}
