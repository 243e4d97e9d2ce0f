// SPDX-License-Identifier: MIT
// Readers of the commonest protocols written apart from the decoder, from
// their public timings alone (NEC, Sony, RC5, RC6, and of the IRP
// database's rows Pioneer-2Part, F12x, B&O, TDC-38, Dyson and
// Fujitsu_Aircon), each reading a capture's first frames with tolerances
// of its own. Every capture the decoder names as one of them must read the
// same with its reader. Over a fixture here; over any file of CCF lines,
// one a line, with QUILLET_READER_CAPTURES=FILE (not in CI: the
// collections are not kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/protocols.h"
#include "irp/render.h"

namespace {

using Durations = std::vector<double>;

Durations durations_of(const IrSignal& s) {
  return Durations(s.durations, s.durations + s.once_length + s.repeat_length);
}

bool near(double x, double nominal, double part = 0.35) {
  return std::fabs(x - nominal) <= nominal * part;
}

std::string text(const char* name, std::initializer_list<std::pair<const char*, unsigned>> v) {
  std::string out = name;
  for (const auto& p : v) out += " " + std::string(p.first) + "=" + std::to_string(p.second);
  return out;
}

// NEC: 9 ms mark, 4.5 ms space, 32 bits of a 560 us mark and a 560 or
// 1,690 us space, lowest bit first: address, its complement or a second
// address byte, command, its complement.
std::string read_nec(const Durations& d) {
  if (d.size() < 67 || !near(d[0], 9000, 0.2) || !near(d[1], 4500, 0.2)) return "";
  unsigned bytes[4] = {};
  for (int k = 0; k < 32; ++k) {
    const double mark = d[2 + 2 * k], space = d[3 + 2 * k];
    if (mark < 250 || mark > 1000 || space < 250 || space > 2200) return "";
    if (space > 1120) bytes[k / 8] |= 1u << (k % 8);
  }
  if (d[66] < 250 || d[66] > 1000 || bytes[3] != (~bytes[2] & 0xFF)) return "";
  return text("NEC1", {{"D", bytes[0]}, {"S", bytes[1]}, {"F", bytes[2]}});
}

// Sony: 2.4 ms mark, then bits of a 600 us space and a 600 (0) or
// 1,200 us (1) mark, lowest first: 7 command bits, then 5 or 8 address
// bits, or 5 and 8 extended ones.
std::string read_sony(const Durations& d) {
  if (d.size() < 25 || !near(d[0], 2400, 0.25)) return "";
  unsigned bits = 0;
  int count = 0;
  for (std::size_t i = 1; i + 1 < d.size() && count < 21; i += 2) {
    if (!near(d[i], 600, 0.4)) break;  // not RC6's 889 us space after its lead
    if (!near(d[i + 1], 600, 0.4) && !near(d[i + 1], 1200, 0.3)) return "";
    if (d[i + 1] > 900) bits |= 1u << count;
    ++count;
  }
  const unsigned f = bits & 0x7F;
  if (count == 12) return text("Sony12", {{"D", bits >> 7 & 31}, {"F", f}});
  if (count == 15) return text("Sony15", {{"D", bits >> 7 & 255}, {"F", f}});
  if (count == 20)
    return text("Sony20", {{"D", bits >> 7 & 31}, {"S", bits >> 12 & 255}, {"F", f}});
  return "";
}

// Durations as levels in half-bit units of `unit` us, from duration
// `from` on, marks 1: a half bit longer than `most` units ends the frame.
// Each is within 0.45 of a unit of a whole number of them, or a fifth of
// its length when that is more: learners are off by a share of a duration.
std::vector<int> halves(const Durations& d, std::size_t from, double unit, int most) {
  std::vector<int> levels;
  for (std::size_t i = from; i < d.size(); ++i) {
    const double units = d[i] / unit;
    const long n = std::lround(units);
    const int level = ((i - from) & 1) == 0 ? 1 : 0;
    const double off = std::fabs(units - static_cast<double>(n));
    if (n < 1 || n > most || (off > 0.45 && off > 0.2 * static_cast<double>(n))) {
      if (level == 0) levels.push_back(0);  // the last half, in the gap
      break;
    }
    for (long k = 0; k < n; ++k) levels.push_back(level);
  }
  return levels;
}

// RC5: 14 bi-phase bits of 1,778 us, a 1 a space then a mark, highest bit
// first: a start bit, the command's 7th bit inverted, a toggle, 5 address
// bits, 6 command bits. The first half (a space) is not sent.
std::string read_rc5(const Durations& d) {
  std::vector<int> levels = halves(d, 0, 889, 2);
  levels.insert(levels.begin(), 0);
  if (levels.size() < 28) return "";
  unsigned bits = 0;
  for (int k = 0; k < 14; ++k) {
    if (levels[2 * k] == levels[2 * k + 1]) return "";
    bits = bits << 1 | static_cast<unsigned>(levels[2 * k + 1]);
  }
  if ((bits >> 13) != 1) return "";
  const unsigned f = (bits & 63) | ((~bits >> 12 & 1) << 6);
  return text("RC5", {{"D", bits >> 6 & 31}, {"F", f}, {"T", bits >> 11 & 1}});
}

// RC6 mode 0: a 2,666 us mark and 889 us space, then bits of 444 us
// halves, a 1 a mark then a space: a start bit 1, mode 000, a toggle of
// double halves, 8 address bits and 8 command bits, highest first.
std::string read_rc6(const Durations& d) {
  if (d.size() < 4 || !near(d[0], 2666, 0.25) || !near(d[1], 889, 0.35)) return "";
  const std::vector<int> levels = halves(d, 2, 444, 6);
  if (levels.size() < 44) return "";
  const auto bit = [&](int at, int width) {
    for (int k = 1; k < width; ++k) {
      if (levels[at + k] != levels[at] || levels[at + width + k] != levels[at + width]) return -1;
    }
    return levels[at] != levels[at + width] ? levels[at] : -1;
  };
  if (bit(0, 1) != 1 || bit(2, 1) != 0 || bit(4, 1) != 0 || bit(6, 1) != 0) return "";
  const int t = bit(8, 2);
  unsigned value = 0;
  for (int k = 0; k < 16; ++k) {
    const int b = bit(12 + 2 * k, 1);
    if (b < 0 || t < 0) return "";
    value = value << 1 | static_cast<unsigned>(b);
  }
  return text("RC6", {{"D", value >> 8}, {"F", value & 255}, {"T", static_cast<unsigned>(t)}});
}

// Pulse-distance bits from duration `at` on, in the order sent: each a
// mark of about `mark` us, then a space of about `zero` (a 0) or `one` us,
// each within 100 us and a quarter (RC6's 444 us halves are no 780 us
// Dyson bits).
bool pulse_distance(const Durations& d, std::size_t at, int count, double mark, double zero,
                    double one, std::vector<int>* bits) {
  const auto fits = [](double x, double nominal) {
    return std::fabs(x - nominal) <= 100 + nominal / 4;
  };
  if (d.size() < at + 2 * static_cast<std::size_t>(count)) return false;
  for (int k = 0; k < count; ++k) {
    const double space = d[at + 2 * k + 1];
    const bool is_one = space > (zero + one) / 2;
    if (!fits(d[at + 2 * k], mark) || !fits(space, is_one ? one : zero)) return false;
    bits->push_back(is_one ? 1 : 0);
  }
  return true;
}

// `width` bits from `at` as a number, the first sent its lowest bit (or
// its highest: msb).
unsigned number(const std::vector<int>& bits, std::size_t at, int width, bool msb = false) {
  unsigned value = 0;
  for (int k = 0; k < width; ++k) {
    const unsigned b = static_cast<unsigned>(bits[at + static_cast<std::size_t>(k)]);
    value |= b << (msb ? width - 1 - k : k);
  }
  return value;
}

// A frame's closing gap, duration `at`: any length where the capture ends
// (the learner stopped there), else near `nominal` us.
bool closes(const Durations& d, std::size_t at, double nominal) {
  return at + 1 == d.size() || (at < d.size() && near(d[at], nominal, 0.2));
}

// Pioneer-2Part: two NEC-shaped frames of 564 us units, each 90 ms long: a
// 9,024 us mark and 4,512 us space, 32 bits of a 564 us mark and a 564 or
// 1,692 us space, lowest first (an address, its complement, a command, its
// complement), a stop mark. The first frame carries D0 and F0, the second
// D and F.
bool pioneer_frame(const Durations& d, std::size_t at, unsigned* dev, unsigned* f) {
  std::vector<int> bits;
  if (d.size() < at + 68 || !near(d[at], 9024, 0.2) || !near(d[at + 1], 4512, 0.2) ||
      !pulse_distance(d, at + 2, 32, 564, 564, 1692, &bits) || !near(d[at + 66], 564, 0.5)) {
    return false;
  }
  *dev = number(bits, 0, 8);
  *f = number(bits, 16, 8);
  return number(bits, 8, 8) == (~*dev & 255) && number(bits, 24, 8) == (~*f & 255);
}

std::string read_pioneer_2part(const Durations& d) {
  unsigned d0 = 0, f0 = 0, dev = 0, f = 0;
  if (!pioneer_frame(d, 0, &d0, &f0) || !pioneer_frame(d, 68, &dev, &f)) return "";
  double first = 0;
  for (std::size_t i = 0; i < 68; ++i) first += d[i];
  if (!near(first, 90000, 0.15)) return "";
  return text("Pioneer-2Part", {{"D0", d0}, {"F0", f0}, {"D", dev}, {"F", f}});
}

// F12x: frames of 12 bits of 1,688 us, a 0 a 422 us mark and 1,266 us
// space, a 1 the other way round, lowest first: 3 address bits D, a bit S
// and 8 command bits; the last space runs on 6,752 us. The frame of F
// while the key is held, then once a frame of E.
bool f12_frame(const Durations& d, std::size_t at, unsigned* bits) {
  if (d.size() < at + 24) return false;
  *bits = 0;
  for (int k = 0; k < 12; ++k) {
    const double mark = d[at + 2 * k];
    const bool one = mark > 844;
    if (!near(mark, one ? 1266 : 422, one ? 0.35 : 0.5)) return false;
    const bool last = k == 11;
    if (!(last ? closes(d, at + 23, (one ? 422 : 1266) + 6752)
               : near(d[at + 2 * k + 1], one ? 422 : 1266, one ? 0.5 : 0.35))) {
      return false;
    }
    *bits |= (one ? 1u : 0u) << k;
  }
  return true;
}

std::string read_f12x(const Durations& d) {
  unsigned first = 0, next = 0, last = 0;
  if (!f12_frame(d, 0, &first)) return "";
  int frames = 1;
  // Frames of F, then the first other one (or the last) is E's.
  for (std::size_t at = 24; f12_frame(d, at, &next) && (next & 15) == (first & 15); at += 24) {
    last = next;
    ++frames;
    if (next != first) break;
  }
  if (frames < 2) return "";
  return text("F12x",
              {{"D", first & 7}, {"S", first >> 3 & 1}, {"F", first >> 4}, {"E", last >> 4}});
}

// B&O, at 455 kHz: 200 us marks, the spaces between them whole units of
// 3,125 us: 1, 1 and 5, then 17 bits highest first, 9 of D and 8 of F, a
// bit's space 2 units when it is the bit before again, 3 from a 0 to a 1
// and 1 from a 1 to a 0 (the first: a 0 is 1 unit, a 1 is 3); then 4
// units, a last mark and 100 ms. B&O repeat ends at the 4 units.
std::string read_bo(const Durations& d, bool repeat) {
  const std::size_t size = repeat ? 42 : 44;
  if (d.size() < size) return "";
  const auto units = [&](std::size_t i) {  // a space in units, -1 when not whole ones
    const double u = d[i] / 3125;
    return std::fabs(u - std::round(u)) <= 0.3 ? std::lround(u) : -1;
  };
  for (std::size_t i = 0; i < size; i += 2) {
    if (!near(d[i], 200, 0.75)) return "";
  }
  if (units(1) != 1 || units(3) != 1 || units(5) != 5) return "";
  long zero_gap = 1, one_gap = 3;
  unsigned value = 0;
  for (std::size_t k = 0; k < 17; ++k) {
    const long n = units(7 + 2 * k);
    if (n != zero_gap && n != one_gap) return "";
    const bool one = n == one_gap;
    value = value << 1 | (one ? 1u : 0u);
    zero_gap = one ? 1 : 2;
    one_gap = one ? 2 : 3;
  }
  if (!(repeat && d.size() == 42) && units(41) != 4) return "";
  if (!repeat && !closes(d, 43, 100000)) return "";
  return text(repeat ? "B&O repeat" : "B&O", {{"D", value >> 8}, {"F", value & 255}});
}

// TDC-38: bi-phase bits of 315 us halves, a 1 a mark then a space,
// highest first: a start bit 1, then 5 bits of D, 5 of S and 7 of F, and
// no more before the gap.
std::string read_tdc38(const Durations& d) {
  const std::vector<int> levels = halves(d, 0, 315, 2);
  if (levels.size() < 36 || levels.size() > 37) return "";
  unsigned bits = 0;
  for (int k = 0; k < 18; ++k) {
    if (levels[2 * k] == levels[2 * k + 1]) return "";
    bits = bits << 1 | static_cast<unsigned>(levels[2 * k]);
  }
  if ((bits >> 17) != 1) return "";
  return text("TDC-38", {{"D", bits >> 12 & 31}, {"S", bits >> 7 & 31}, {"F", bits & 127}});
}

// Dyson: 780 us units. A frame is a 2,340 us mark and 780 us space, then
// bits of a 780 us mark and a 780 (0) or 1,560 us (1) space, 7 of D and 6
// of F lowest first and 2 of T highest first, then a stop mark. Dyson
// sends it twice, 100 ms then 60 ms after the stop mark (a short frame
// follows while the key is held); Dyson_relaxed every 100 ms.
bool dyson_frame(const Durations& d, std::size_t at, unsigned* value) {
  std::vector<int> bits;
  // RC6's 2,666 us lead mark is no Dyson one.
  if (d.size() < at + 34 || !near(d[at], 2340, 0.12) || !near(d[at + 1], 780, 0.5) ||
      !pulse_distance(d, at + 2, 15, 780, 780, 1560, &bits) || !near(d[at + 32], 780, 0.5)) {
    return false;
  }
  *value = number(bits, 0, 7) | number(bits, 7, 6) << 7 | number(bits, 13, 2, true) << 13;
  return true;
}

std::string read_dyson(const Durations& d, bool relaxed) {
  unsigned first = 0, second = 0;
  if (!dyson_frame(d, 0, &first) || !closes(d, 33, 100000)) return "";
  if (!relaxed && (!dyson_frame(d, 34, &second) || second != first || !closes(d, 67, 60000))) {
    return "";
  }
  return text(relaxed ? "Dyson_relaxed" : "Dyson",
              {{"D", first & 127}, {"F", first >> 7 & 63}, {"T", first >> 13}});
}

// Fujitsu_Aircon: 413 us units; a 3,304 us mark and 1,652 us space, 16
// bytes of bits of a 413 us mark and a 413 (0) or 1,239 us (1) space,
// lowest first, a stop mark and 104.3 ms. Bytes 0-7 are 20 99 0 16 16 254
// 9 48 and byte 14 is 32; between them nibbles wOn (0 or 1) and A, B and
// C, D and E, then tOff in 11 bits and fOff, tOn in 11 bits and fOn (tOff
// and tOn at most 1024); byte 15 makes bytes 8-13 and 80 a multiple of 256.
std::string read_fujitsu_aircon(const Durations& d) {
  std::vector<int> bits;
  if (d.size() < 260 || !near(d[0], 3304, 0.25) || !near(d[1], 1652, 0.25) ||
      !pulse_distance(d, 2, 128, 413, 413, 1239, &bits) || !near(d[258], 413, 0.5) ||
      !closes(d, 259, 104300)) {
    return "";
  }
  const unsigned head[8] = {20, 99, 0, 16, 16, 254, 9, 48};
  unsigned sum = 80;
  for (std::size_t n = 0; n < 16; ++n) {
    const unsigned byte = number(bits, 8 * n, 8);
    if ((n < 8 && byte != head[n]) || (n == 14 && byte != 32)) return "";
    if (n >= 8 && n != 14) sum += byte;
  }
  const unsigned won = number(bits, 64, 4), toff = number(bits, 88, 11),
                 ton = number(bits, 100, 11);
  if (sum % 256 != 0 || won > 1 || toff > 1024 || ton > 1024) return "";
  return text("Fujitsu_Aircon", {{"A", number(bits, 68, 4)},
                                 {"B", number(bits, 72, 4)},
                                 {"C", number(bits, 76, 4)},
                                 {"D", number(bits, 80, 4)},
                                 {"E", number(bits, 84, 4)},
                                 {"fOff", number(bits, 99, 1)},
                                 {"fOn", number(bits, 111, 1)},
                                 {"tOff", toff},
                                 {"tOn", ton},
                                 {"wOn", won}});
}

// The rows with a reader, and it.
struct Reader {
  const char* row;
  std::string (*read)(const Durations&);
};
const Reader kReaders[] = {
    {"NEC1", read_nec},
    {"Sony12", read_sony},
    {"Sony15", read_sony},
    {"Sony20", read_sony},
    {"RC5", read_rc5},
    {"RC6", read_rc6},
    {"Pioneer-2Part", read_pioneer_2part},
    {"F12x", read_f12x},
    {"B&O", [](const Durations& d) { return read_bo(d, false); }},
    {"B&O repeat", [](const Durations& d) { return read_bo(d, true); }},
    {"TDC-38", read_tdc38},
    {"Dyson", [](const Durations& d) { return read_dyson(d, false); }},
    {"Dyson_relaxed", [](const Durations& d) { return read_dyson(d, true); }},
    {"Fujitsu_Aircon", read_fujitsu_aircon},
};

// A decode's protocol: the words before its first NAME=VALUE.
std::string row_of(const std::string& decoded) {
  const std::size_t equals = decoded.find('=');
  if (equals == std::string::npos) return decoded;
  return decoded.substr(0, decoded.rfind(' ', equals));
}

// What the reader of the decode's protocol reads, or "" for a protocol
// without one.
std::string independent(const std::string& decoded, const Durations& d) {
  const std::string row = row_of(decoded);
  for (const Reader& r : kReaders) {
    if (row == r.row) return r.read(d);
  }
  return "-";
}

std::string decoded(const IrSignal& s, std::size_t* skipped) {
  IrpDecode decode;
  char out[160];
  irp_decode(s, &decode);
  irp_format_decode(decode, out, sizeof out);
  *skipped = decode.skipped;
  return out;
}

std::unique_ptr<IrSignal> signal_of(const Durations& d, double hz, bool repeat = false) {
  auto s = std::make_unique<IrSignal>();
  s->frequency_hz = hz;
  (repeat ? s->repeat_length : s->once_length) = d.size();
  for (std::size_t i = 0; i < d.size(); ++i) s->durations[i] = d[i];
  return s;
}

// A capture's durations, as a learner gives them: each off by `jitter`
// in turn, marks longer and spaces shorter by `skew`.
Durations learned(const Durations& nominal, double jitter, double skew) {
  Durations d;
  for (std::size_t i = 0; i < nominal.size(); ++i) {
    const double wobble = (i % 3 == 0 ? 1 : i % 3 == 1 ? -1 : 0) * jitter;
    d.push_back(nominal[i] + wobble + ((i & 1) == 0 ? skew : -skew));
  }
  return d;
}

Durations nec(unsigned dev, unsigned sub, unsigned f, unsigned e, double stop = 560) {
  Durations d = {9000, 4500};
  for (unsigned byte : {dev, sub, f, e}) {
    for (int k = 0; k < 8; ++k) {
      d.push_back(560);
      d.push_back((byte >> k & 1) ? 1690 : 560);
    }
  }
  d.push_back(stop);
  d.push_back(40000);
  d.insert(d.end(), {9000, 2250, 560, 96000});
  return d;
}

Durations sony(unsigned bits, int count, double gap) {
  Durations d = {2400};
  double frame = 2400;
  for (int k = 0; k < count; ++k) {
    const double mark = (bits >> k & 1) ? 1200 : 600;
    d.push_back(600);
    d.push_back(mark);
    frame += 600 + mark;
  }
  d.push_back(gap - frame);
  return d;
}

// Bi-phase halves (1 mark, 0 space) as durations; the first space dropped.
Durations biphase(const std::vector<int>& levels, double unit, double gap) {
  Durations d;
  std::size_t i = 0;
  while (i < levels.size() && levels[i] == 0) ++i;
  for (; i < levels.size(); ++i) {
    if (!d.empty() && ((d.size() & 1) == 1) == (levels[i] == 1)) {
      d.back() += unit;
    } else {
      d.push_back(unit);
    }
  }
  if ((d.size() & 1) == 1) {
    d.push_back(gap);
  } else {
    d.back() += gap;
  }
  return d;
}

Durations rc5(unsigned dev, unsigned f, unsigned t) {
  const unsigned bits = 1u << 13 | (~f >> 6 & 1) << 12 | t << 11 | dev << 6 | (f & 63);
  std::vector<int> levels;
  for (int k = 13; k >= 0; --k) {
    const int b = bits >> k & 1;
    levels.push_back(1 - b);
    levels.push_back(b);
  }
  return biphase(levels, 889, 89000);
}

Durations rc6(unsigned dev, unsigned f, unsigned t) {
  std::vector<int> levels = {1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1};
  levels.insert(levels.end(), {int(t), int(t), 1 - int(t), 1 - int(t)});
  for (int k = 15; k >= 0; --k) {
    const int b = (dev << 8 | f) >> k & 1;
    levels.push_back(b);
    levels.push_back(1 - b);
  }
  return biphase(levels, 444, 83000);
}

// A row rendered through the engine, values in its parameter order: the
// durations, and the decode that names those values.
struct Rendered {
  Durations d;
  std::string named;
};

Rendered rendered(const char* row, const std::vector<std::int64_t>& in_order) {
  const IrpProtocol& p = *irp_find_protocol(row);
  IrpValues values;
  std::string named = row;
  for (std::size_t n = 0; n < in_order.size(); ++n) {
    const std::uint8_t name = p.tree.parameters[n].name;
    values.value[name] = in_order[n];
    values.known[name] = true;
    named += " " + std::string(p.tree.names[name]) + "=" + std::to_string(in_order[n]);
  }
  auto s = std::make_unique<IrSignal>();
  char error[160];
  EXPECT_TRUE(irp_render(p.tree, p.name, values, s.get(), nullptr, error, sizeof error)) << error;
  return {durations_of(*s), named};
}

Durations twice(Durations a, const Durations& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// F12x's frame of E, the ending a render leaves out: a render with F=E.
Rendered with_f12x_ending(const std::vector<std::int64_t>& dsfe) {
  Rendered r = rendered("F12x", dsfe);
  const Durations ending = rendered("F12x", {dsfe[0], dsfe[1], dsfe[3], dsfe[3]}).d;
  r.d.insert(r.d.end(), ending.begin(), ending.end());
  return r;
}

// The readers read what they are for, and nothing else.
TEST(IndependentReaders, ReadTheirOwnProtocol) {
  EXPECT_EQ(read_nec(nec(4, 251, 8, 247)), "NEC1 D=4 S=251 F=8");
  EXPECT_EQ(read_nec(nec(4, 251, 8, 246)), "");
  EXPECT_EQ(read_sony(sony(0x15 | 1 << 7, 12, 45000)), "Sony12 D=1 F=21");
  EXPECT_EQ(read_sony(sony(0x7F | 200u << 7, 15, 45000)), "Sony15 D=200 F=127");
  EXPECT_EQ(read_rc5(rc5(5, 70, 1)), "RC5 D=5 F=70 T=1");
  EXPECT_EQ(read_rc6(rc6(4, 12, 1)), "RC6 D=4 F=12 T=1");
  EXPECT_EQ(read_rc6(rc6(255, 0, 0)), "RC6 D=255 F=0 T=0");
  EXPECT_EQ(read_rc5(rc6(4, 12, 1)), "");
  EXPECT_EQ(read_nec(sony(1, 12, 45000)), "");
  EXPECT_EQ(read_dyson(rc6(4, 213, 0), true), "");  // its lead and halves near Dyson's
  // A space of three halves learned 210 us short (more than 0.45 of a
  // half, less than a fifth of it) is still three halves.
  Durations short_space = rc6(0, 55, 1);
  for (std::size_t i = 3; i < short_space.size(); i += 2) {
    if (short_space[i] > 3 * 444 - 1 && short_space[i] < 3 * 444 + 1) {
      short_space[i] -= 210;
      break;
    }
  }
  EXPECT_NE(short_space, rc6(0, 55, 1));
  EXPECT_EQ(read_rc6(short_space), "RC6 D=0 F=55 T=1");
}

// Every reader reads its row's renders back, the parameters at their
// least, their most, between and at random, and no render of another kind
// of protocol (a Pioneer-2Part render starts with an NEC1 frame, a B&O one
// with a B&O repeat).
TEST(IndependentReaders, ReadTheRendersOfTheirRow) {
  struct Row {
    const char* row;
    const char* kind;
    bool ending;  // F12x: its ending follows
  };
  const Row rows[] = {
      {"NEC1", "NEC", false},
      {"Sony12", "Sony", false},
      {"Sony15", "Sony", false},
      {"Sony20", "Sony", false},
      {"RC5", "RC5", false},
      {"RC6", "RC6", false},
      {"Pioneer-2Part", "NEC", false},
      {"F12x", "F12", true},
      {"B&O", "B&O", false},
      {"B&O repeat", "B&O", false},
      {"TDC-38", "TDC-38", false},
      {"Dyson", "Dyson", false},
      {"Dyson_relaxed", "Dyson", false},
      {"Fujitsu_Aircon", "Fujitsu", false},
  };
  std::map<std::string, std::vector<Rendered>> renders;  // by kind
  std::uint32_t seed = 2024;
  for (const Row& r : rows) {
    const IrpTree& tree = irp_find_protocol(r.row)->tree;
    for (int set = 0; set < 8; ++set) {
      std::vector<std::int64_t> values;
      for (std::uint8_t n = 0; n < tree.parameter_count; ++n) {
        const IrpParameter& p = tree.parameters[n];
        seed = seed * 1103515245u + 12345u;
        const std::int64_t pick[] = {
            p.min, p.max, p.min + (p.max - p.min) / 2,
            p.min + static_cast<std::int64_t>((seed >> 8) % (p.max - p.min + 1))};
        values.push_back(pick[set < 3 ? set : 3]);
      }
      const Rendered given = r.ending ? with_f12x_ending(values) : rendered(r.row, values);
      EXPECT_EQ(independent(given.named, given.d), given.named);
      renders[r.kind].push_back(given);
    }
  }
  for (const Row& r : rows) {
    for (const auto& kind : renders) {
      if (kind.first == r.kind) continue;
      for (const Rendered& other : kind.second) {
        EXPECT_EQ(independent(r.row, other.d), "") << r.row << " reads " << other.named;
      }
    }
  }
}

// Hand-made captures with a learner's jitter, stretched marks, gaps of
// their own and fragments after the frame: what the decoder names them
// reads the same with the reader.
TEST(IndependentReaders, AgreeWithEveryDecodeOfTheFixture) {
  struct Capture {
    const char* what;
    Durations d;
    double hz;
    const char* names;    // what the decoder names it
    bool repeat = false;  // all of it in the repeat part, as a Flipper capture reads
  };
  const Durations two_rc6 = [] {
    Durations d = rc6(4, 12, 1);
    d.back() = 18000;  // a short gap, then a fragment of the next frame
    const Durations next = rc6(4, 12, 0);
    d.insert(d.end(), next.begin(), next.begin() + 7);
    return d;
  }();
  const Durations relaxed = rendered("Dyson_relaxed", {11, 33, 3}).d;
  const Capture captures[] = {
      {"NEC", learned(nec(4, 251, 8, 247), 40, 30), 38000, "NEC1 D=4 S=251 F=8"},
      {"NEC, the stop mark long", learned(nec(4, 251, 8, 247, 780), 30, 20), 38000,
       "NEC1 D=4 S=251 F=8"},
      {"Sony12", learned(sony(0x15 | 1 << 7, 12, 45000), 40, 50), 40000, "Sony12 D=1 F=21"},
      {"Sony15, a short gap", learned(sony(0x7F | 200u << 7, 15, 30000), 30, 60), 40000,
       "Sony15 D=200 F=127"},
      {"RC5", learned(rc5(5, 70, 1), 50, 40), 36000, "RC5 D=5 F=70 T=1"},
      {"RC5, a short gap",
       learned(
           [] {
             Durations d = rc5(0, 12, 0);
             d.back() = 20000;
             return d;
           }(),
           40, 30),
       36000, "RC5 D=0 F=12 T=0"},
      {"RC6", learned(rc6(4, 12, 1), 40, 60), 36000, "RC6 D=4 F=12 T=1"},
      {"RC6, a short gap and a fragment", learned(two_rc6, 30, 50), 36000, "RC6 D=4 F=12 T=1"},
      {"Pioneer-2Part", learned(rendered("Pioneer-2Part", {165, 86, 165, 6}).d, 40, 30), 40000,
       "Pioneer-2Part D0=165 F0=86 D=165 F=6"},
      {"F12x, two frames of F and the ending",
       learned(twice(rendered("F12x", {3, 1, 200, 0}).d, with_f12x_ending({3, 1, 200, 5}).d), 30,
               40),
       37900, "F12x D=3 S=1 F=200 E=5"},
      {"TDC-38", learned(rendered("TDC-38", {10, 26, 22}).d, 20, 30), 38000,
       "TDC-38 D=10 S=26 F=22"},
      {"Dyson", learned(rendered("Dyson", {9, 42, 2}).d, 40, 30), 38000, "Dyson D=9 F=42 T=2"},
      {"Dyson's first frames", learned(twice(relaxed, relaxed), 40, 50), 38000,
       "Dyson D=11 F=33 T=3"},
      // All in the repeat part, as Flipper keeps it: still Dyson's intro,
      // which the database prefers.
      {"Dyson's first frames, all repeat", learned(twice(relaxed, relaxed), 40, 50), 38000,
       "Dyson D=11 F=33 T=3", true},
      {"Fujitsu_Aircon",
       learned(rendered("Fujitsu_Aircon", {3, 15, 0, 9, 1, 1, 0, 1024, 517, 1}).d, 30, 40), 38400,
       "Fujitsu_Aircon A=3 B=15 C=0 D=9 E=1 fOff=1 fOn=0 tOff=1024 tOn=517 wOn=1"},
  };
  for (const Capture& c : captures) {
    const auto s = signal_of(c.d, c.hz, c.repeat);
    std::size_t skipped = 0;
    const std::string name = decoded(*s, &skipped);
    EXPECT_EQ(name, c.names) << c.what;
    EXPECT_EQ(independent(name, c.d), name) << c.what;
  }
}

// Over a file of captures, outside CI: every one the decoder names as a
// row with a reader reads the same with it. The counts, in all and by
// row, go to stdout.
TEST(IndependentReaders, AgreeOverTheCapturesOfAFile) {
  const char* path = std::getenv("QUILLET_READER_CAPTURES");
  if (path == nullptr) GTEST_SKIP() << "QUILLET_READER_CAPTURES names no file of CCF lines";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  long read = 0, checked = 0, wrong = 0;
  std::map<std::string, std::pair<long, long>> rows;  // named, read otherwise
  auto words = std::make_unique<CcfWords>();
  auto s = std::make_unique<IrSignal>();
  while (std::getline(in, line)) {
    const std::size_t tab = line.rfind('\t');
    if (tab != std::string::npos) line = line.substr(tab + 1);
    parse_ccf(line.data(), line.size(), words.get());
    if (!ccf_to_signal(*words, s.get())) continue;
    ++read;
    std::size_t skipped = 0;
    const std::string name = decoded(*s, &skipped);
    Durations d = durations_of(*s);
    d.erase(d.begin(), d.begin() + static_cast<long>(skipped));
    const std::string theirs = independent(name, d);
    if (theirs == "-") continue;
    ++checked;
    std::pair<long, long>& row = rows[row_of(name)];
    ++row.first;
    if (theirs != name) {
      ++wrong;
      // A few of each row's.
      if (++row.second <= 5) ADD_FAILURE() << name << " read as '" << theirs << "': " << line;
    }
  }
  std::printf("captures %ld, named a row with a reader %ld, read otherwise %ld\n", read, checked,
              wrong);
  for (const Reader& r : kReaders) {
    std::printf("row %s: named %ld, read otherwise %ld\n", r.row, rows[r.row].first,
                rows[r.row].second);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
