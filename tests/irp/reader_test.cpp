// SPDX-License-Identifier: MIT
// Readers of the commonest protocols written apart from the decoder, from
// their public timings alone (NEC, Sony, RC5, RC6), each reading a
// capture's first frame with tolerances of its own. Every capture the
// decoder names as one of them must read the same with its reader. Over a
// fixture here; over any file of CCF lines, one a line, with
// QUILLET_READER_CAPTURES=FILE (not in CI: the collections are not kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ircode/signal.h"
#include "irp/decode.h"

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
    if (!near(d[i], 600, 0.5)) break;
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
std::vector<int> halves(const Durations& d, std::size_t from, double unit, int most) {
  std::vector<int> levels;
  for (std::size_t i = from; i < d.size(); ++i) {
    const double units = d[i] / unit;
    const long n = std::lround(units);
    const int level = ((i - from) & 1) == 0 ? 1 : 0;
    if (n < 1 || n > most || std::fabs(units - static_cast<double>(n)) > 0.45) {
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

// What the reader of the decode's protocol reads, or "" for a protocol
// without one.
std::string independent(const std::string& decoded, const Durations& d) {
  const std::string name = decoded.substr(0, decoded.find(' '));
  if (name == "NEC1") return read_nec(d);
  if (name == "Sony12" || name == "Sony15" || name == "Sony20") return read_sony(d);
  if (name == "RC5") return read_rc5(d);
  if (name == "RC6") return read_rc6(d);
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

std::unique_ptr<IrSignal> signal_of(const Durations& d, double hz) {
  auto s = std::make_unique<IrSignal>();
  s->frequency_hz = hz;
  s->once_length = d.size();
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
}

// Hand-made captures with a learner's jitter, stretched marks, gaps of
// their own and fragments after the frame: what the decoder names them
// reads the same with the reader.
TEST(IndependentReaders, AgreeWithEveryDecodeOfTheFixture) {
  struct Capture {
    const char* what;
    Durations d;
    double hz;
    const char* names;  // what the decoder names it
  };
  const Durations two_rc6 = [] {
    Durations d = rc6(4, 12, 1);
    d.back() = 18000;  // a short gap, then a fragment of the next frame
    const Durations next = rc6(4, 12, 0);
    d.insert(d.end(), next.begin(), next.begin() + 7);
    return d;
  }();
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
  };
  for (const Capture& c : captures) {
    const auto s = signal_of(c.d, c.hz);
    std::size_t skipped = 0;
    const std::string name = decoded(*s, &skipped);
    EXPECT_EQ(name, c.names) << c.what;
    EXPECT_EQ(independent(name, c.d), name) << c.what;
  }
}

// Over a file of captures, outside CI: every one the decoder names as one
// of the four reads the same with its reader. The counts go to stdout.
TEST(IndependentReaders, AgreeOverTheCapturesOfAFile) {
  const char* path = std::getenv("QUILLET_READER_CAPTURES");
  if (path == nullptr) GTEST_SKIP() << "QUILLET_READER_CAPTURES names no file of CCF lines";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  long read = 0, checked = 0, wrong = 0;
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
    if (theirs != name) {
      ++wrong;
      if (wrong <= 20) ADD_FAILURE() << name << " read as '" << theirs << "': " << line;
    }
  }
  std::printf("captures %ld, named NEC1, Sony, RC5 or RC6 %ld, read otherwise %ld\n", read, checked,
              wrong);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
