#include "ircode/protocol.h"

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
  return {Step::kBits, 0, static_cast<unsigned char>(from), static_cast<unsigned char>(width),
          static_cast<unsigned char>(start), false, 1};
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

constexpr std::size_t kMaxItems = 12;

}  // namespace

struct Protocol {
  const char* name;
  double carrier_hz;
  double unit_us;
  bool msb_first;
  Shape zero;
  Shape one;
  unsigned char widths[kParameterCount];  // bits of D, S, F, T; 0 when not taken
  SDefault s_default;
  Layout layout;
  unsigned char lead_items;  // the frame's first items, left out of JVC's repeat part
  Item frame[kMaxItems];
  Item ditto[kMaxItems];  // the short repeat frame; empty when there is none
};

namespace {

constexpr bool kLsb = false;
constexpr bool kMsb = true;
constexpr IrParameter D = kParameterD, S = kParameterS, F = kParameterF, T = kParameterT;

// The order here is the order decode tries them: NEC1 before NEC2 (a frame
// in the once part with no repeat part is NEC1), NECx1 before NECx2.
constexpr Protocol kProtocols[] = {
    {"NEC1", 38400, 564, kLsb, {1, -1}, {1, -3}, {8, 8, 8, 0}, SDefault::kComplementOfD,
     Layout::kOnceFrameDitto, 2,
     {mark(16), space(8), bits(D, 8), bits(S, 8), bits(F, 8), inverted(F, 8), mark(1),
      extent_ms(108)},
     {mark(16), space(4), mark(1), extent_ms(108)}},
    {"NEC2", 38400, 564, kLsb, {1, -1}, {1, -3}, {8, 8, 8, 0}, SDefault::kComplementOfD,
     Layout::kRepeatFrame, 2,
     {mark(16), space(8), bits(D, 8), bits(S, 8), bits(F, 8), inverted(F, 8), mark(1),
      extent_ms(108)},
     {}},
    {"NECx1", 38400, 564, kLsb, {1, -1}, {1, -3}, {8, 8, 8, 0}, SDefault::kSameAsD,
     Layout::kOnceFrameDitto, 2,
     {mark(8), space(8), bits(D, 8), bits(S, 8), bits(F, 8), inverted(F, 8), mark(1),
      extent_ms(108)},
     {mark(8), space(8), inverted(D, 1), mark(1), extent_ms(108)}},
    {"NECx2", 38400, 564, kLsb, {1, -1}, {1, -3}, {8, 8, 8, 0}, SDefault::kSameAsD,
     Layout::kRepeatFrame, 2,
     {mark(8), space(8), bits(D, 8), bits(S, 8), bits(F, 8), inverted(F, 8), mark(1),
      extent_ms(108)},
     {}},
    // The leading mark is the second half of the first start bit.
    {"RC5", 36000, 889, kMsb, {1, -1}, {-1, 1}, {5, 0, 7, 1}, SDefault::kNone,
     Layout::kRepeatFrame, 0,
     {mark(1), inverted(F, 1, 6), bits(T, 1), bits(D, 5), bits(F, 6), extent_ms(114)},
     {}},
    {"RC6", 36000, 444, kMsb, {-1, 1}, {1, -1}, {8, 0, 8, 1}, SDefault::kNone,
     Layout::kRepeatFrame, 2,
     {mark(6), space(2), constant(1, 1), constant(0, 3), stretched(bits(T, 1), 2), bits(D, 8),
      bits(F, 8), extent_ms(107)},
     {}},
    {"Sony12", 40000, 600, kLsb, {1, -1}, {2, -1}, {5, 0, 7, 0}, SDefault::kNone,
     Layout::kRepeatFrame, 2,
     {mark(4), space(1), bits(F, 7), bits(D, 5), extent_ms(45)},
     {}},
    {"Sony15", 40000, 600, kLsb, {1, -1}, {2, -1}, {8, 0, 7, 0}, SDefault::kNone,
     Layout::kRepeatFrame, 2,
     {mark(4), space(1), bits(F, 7), bits(D, 8), extent_ms(45)},
     {}},
    {"Sony20", 40000, 600, kLsb, {1, -1}, {2, -1}, {5, 8, 7, 0}, SDefault::kNone,
     Layout::kRepeatFrame, 2,
     {mark(4), space(1), bits(F, 7), bits(D, 5), bits(S, 8), extent_ms(45)},
     {}},
    {"JVC", 38000, 525, kLsb, {1, -1}, {1, -3}, {8, 0, 8, 0}, SDefault::kNone,
     Layout::kOnceLeadFrame, 2,
     {mark(16), space(8), bits(D, 8), bits(F, 8), mark(1), space(45)},
     {}},
    {"Panasonic", 37000, 432, kLsb, {1, -1}, {1, -3}, {8, 8, 8, 0}, SDefault::kNone,
     Layout::kRepeatFrame, 2,
     {mark(8), space(4), constant(2, 8), constant(32, 8), bits(D, 8), bits(S, 8), bits(F, 8),
      check(8), mark(1), space(173)},
     {}},
};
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

// ---- Render ----

// Appends durations to a signal's current part, joining those of one sign.
struct Emitter {
  IrSignal* signal;
  std::size_t count;
  std::size_t part_start;
  double now;  // microseconds since the signal began
  bool overflow;
};

void emit(Emitter* out, bool on, double us) {
  if (us <= 0) return;
  out->now += us;
  const std::size_t in_part = out->count - out->part_start;
  if (in_part == 0 && !on) return;  // a part starts with a mark
  if (in_part != 0 && ((in_part - 1) % 2 == 0) == on) {
    out->signal->durations[out->count - 1] += us;
    return;
  }
  if (out->count == kMaxCcfBursts) {
    out->overflow = true;
    return;
  }
  out->signal->durations[out->count++] = us;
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

void emit_shape(Emitter* out, const Shape& shape, double unit) {
  emit(out, shape.first > 0, (shape.first > 0 ? shape.first : -shape.first) * unit);
  emit(out, shape.second > 0, (shape.second > 0 ? shape.second : -shape.second) * unit);
}

void render_frame(const Protocol& row, const Item* items, std::size_t skip, const unsigned* values,
                  Emitter* out) {
  const double frame_start = out->now;
  const std::size_t count = item_count(items);
  for (std::size_t i = skip; i < count; ++i) {
    const Item& item = items[i];
    switch (item.step) {
      case Step::kMark: emit(out, true, item.amount * row.unit_us); break;
      case Step::kSpace: emit(out, false, item.amount * row.unit_us); break;
      case Step::kExtent: emit(out, false, frame_start + item.amount - out->now); break;
      case Step::kBits: {
        const unsigned value = field_value(item, values);
        const double unit = row.unit_us * item.scale;
        for (unsigned b = 0; b < item.width; ++b) {
          const unsigned bit = row.msb_first ? value >> (item.width - 1 - b) & 1u : value >> b & 1u;
          emit_shape(out, bit ? row.one : row.zero, unit);
        }
        break;
      }
      case Step::kEnd: break;
    }
  }
}

void start_part(Emitter* out) { out->part_start = out->count; }

// ---- Decode ----

// A place in one part of a signal, partway into a duration when a bit's
// half joins its neighbour's.
struct Cursor {
  const double* durations;
  std::size_t part_begin;
  std::size_t index;
  std::size_t end;
  double remaining;  // of durations[index]
  double elapsed;    // microseconds since the part began
};

bool at_mark(const Cursor& c) { return (c.index - c.part_begin) % 2 == 0; }
bool at_boundary(const Cursor& c) { return c.index >= c.end || c.remaining == c.durations[c.index]; }

void advance(Cursor* c) {
  ++c->index;
  c->remaining = c->index < c->end ? c->durations[c->index] : 0;
}

// How far a duration may be from its nominal value. Learned codes come out
// with marks long and spaces short by up to about a third of a unit, so
// that side gets half a unit (or a fifth of a long duration); the other side
// gets a fifth of a unit (or a tenth), which keeps RC6's 444 us apart from
// Sony's 600 us.
struct Window {
  double low;
  double high;
};

Window window(bool on, double nominal, double unit) {
  const double loose = nominal / 5 > unit / 2 ? nominal / 5 : unit / 2;
  const double tight = nominal / 10 > unit / 5 ? nominal / 10 : unit / 5;
  if (on) return {nominal - tight, nominal + loose};
  return {nominal - loose, nominal + tight};
}

// Takes `nominal` us of one sign: the rest of the current duration when it
// is within the window, else the front of a longer one. `unit` is the
// protocol's, also for the stretched toggle bit.
bool take(Cursor* c, bool on, double nominal, double unit) {
  if (c->index >= c->end || at_mark(*c) != on) return false;
  const Window fit = window(on, nominal, unit);
  if (c->remaining < fit.low) return false;
  if (c->remaining <= fit.high) {
    c->elapsed += c->remaining;
    advance(c);
  } else {
    c->remaining -= nominal;
    c->elapsed += nominal;
  }
  return true;
}

// A frame's closing gap: a whole space of at least `least` us. Learned codes
// end a frame anywhere past half its gap; only a short one is out of place.
bool take_gap(Cursor* c, double least) {
  if (c->index >= c->end || at_mark(*c) || c->remaining < least) return false;
  c->elapsed += c->remaining;
  advance(c);
  return true;
}

bool take_shape(Cursor* c, const Shape& shape, double scale, double unit) {
  const double first = (shape.first > 0 ? shape.first : -shape.first) * scale * unit;
  const double second = (shape.second > 0 ? shape.second : -shape.second) * scale * unit;
  return take(c, shape.first > 0, first, unit) && take(c, shape.second > 0, second, unit);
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

// Reads one bit: the shape that fits; when both do, the one that ends where
// a duration ends (a pulse-distance zero also fits the front of a one).
bool read_bit(const Protocol& row, Cursor* c, double scale, unsigned* bit) {
  Cursor as_zero = *c;
  Cursor as_one = *c;
  const bool zero = take_shape(&as_zero, row.zero, scale, row.unit_us);
  const bool one = take_shape(&as_one, row.one, scale, row.unit_us);
  if (zero && one) {
    const bool zero_whole = at_boundary(as_zero);
    if (zero_whole == at_boundary(as_one)) return false;
    *bit = zero_whole ? 0 : 1;
  } else if (zero || one) {
    *bit = one ? 1 : 0;
  } else {
    return false;
  }
  *c = *bit ? as_one : as_zero;
  return true;
}

bool read_field(const Protocol& row, const Item& item, Cursor* c, Reading* reading) {
  unsigned value = 0;
  for (unsigned b = 0; b < item.width; ++b) {
    unsigned bit = 0;
    if (!read_bit(row, c, item.scale, &bit)) return false;
    value = row.msb_first ? value << 1 | bit : value | bit << b;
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
bool read_frame(const Protocol& row, const Item* items, std::size_t skip, Cursor* c,
                Reading* reading) {
  const double frame_start = c->elapsed;
  const std::size_t count = item_count(items);
  for (std::size_t i = skip; i < count; ++i) {
    const Item& item = items[i];
    const bool last = i + 1 == count;
    bool fits = false;
    switch (item.step) {
      case Step::kMark: fits = take(c, true, item.amount * row.unit_us, row.unit_us); break;
      case Step::kSpace: {
        const double nominal = item.amount * row.unit_us;
        fits = last ? take_gap(c, nominal / 2) : take(c, false, nominal, row.unit_us);
        break;
      }
      case Step::kExtent: {
        const double gap = frame_start + item.amount - c->elapsed;
        fits = take_gap(c, gap / 2 > row.unit_us ? gap / 2 : row.unit_us);
        break;
      }
      case Step::kBits: fits = read_field(row, item, c, reading); break;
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
  Cursor c{signal.durations, begin, begin, end, begin < end ? signal.durations[begin] : 0, 0};
  const bool has_ditto = row.ditto[0].step != Step::kEnd;
  bool first = true;
  while (c.index < end) {
    Cursor trial = c;
    Reading tried = *reading;
    bool frame = false;
    bool lead = false;
    bool ditto = false;
    if (read_frame(row, row.frame, 0, &trial, &tried)) {
      frame = lead = true;
    } else if (row.layout == Layout::kOnceLeadFrame) {
      trial = c;
      tried = *reading;
      frame = read_frame(row, row.frame, row.lead_items, &trial, &tried);
    }
    if (!frame && has_ditto) {
      trial = c;
      tried = *reading;
      ditto = read_frame(row, row.ditto, 0, &trial, &tried);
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
    case Layout::kRepeatFrame:
      return once.frames + repeat.frames != 0;
    case Layout::kOnceLeadFrame:
      if (once.frames != 0) return once.first_has_lead;
      return repeat.frames != 0 && repeat.first_has_lead;
  }
  return false;
}

bool decode_with(const Protocol& row, const IrSignal& signal, IrDecode* decode) {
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
  Emitter out{signal, 0, 0, 0, false};
  switch (row.layout) {
    case Layout::kRepeatFrame:
      break;
    case Layout::kOnceFrameDitto:
    case Layout::kOnceLeadFrame:
      render_frame(row, row.frame, 0, parameters.value, &out);
      break;
  }
  signal->once_length = out.count;
  start_part(&out);
  switch (row.layout) {
    case Layout::kRepeatFrame: render_frame(row, row.frame, 0, parameters.value, &out); break;
    case Layout::kOnceFrameDitto: render_frame(row, row.ditto, 0, parameters.value, &out); break;
    case Layout::kOnceLeadFrame:
      render_frame(row, row.frame, row.lead_items, parameters.value, &out);
      break;
  }
  signal->repeat_length = out.count - signal->once_length;
  signal->frequency_hz = row.carrier_hz;
  if (out.overflow) {  // no row comes near; kept for a row added later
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
  if (signal.once_length + signal.repeat_length == 0) return decode;
  for (const Protocol& row : kProtocols) {
    if (decode_with(row, signal, &decode)) return decode;
  }
  return IrDecode{};
}

std::size_t format_decode(const IrDecode& decode, char* text, std::size_t text_size) {
  if (text_size == 0) return 0;
  if (decode.protocol == nullptr) {
    set_text(text, text_size, "unknown");
  } else {
    int length = std::snprintf(text, text_size, "%s", decode.protocol->name);
    for (unsigned p = 0; p < kParameterCount && length >= 0; ++p) {
      if (!protocol_takes(decode.protocol, static_cast<IrParameter>(p))) continue;
      if (static_cast<std::size_t>(length) >= text_size) break;
      const int more = std::snprintf(text + length, text_size - static_cast<std::size_t>(length),
                                     " %c=%u", parameter_letter(static_cast<IrParameter>(p)),
                                     decode.parameters.value[p]);
      length = more < 0 ? more : length + more;
    }
  }
  return std::strlen(text);
}
