// SPDX-License-Identifier: MIT
#include "ircode/protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ircode/sendir.h"
#include "ircode/signal.h"

namespace {

// "D=4 F=8" as parameters.
IrParameters with(const std::string& text) {
  IrParameters parameters;
  for (std::size_t at = 0; at < text.size();) {
    const IrParameter p = parameter_from_letter(text[at]);
    EXPECT_NE(p, kParameterCount) << text;
    if (p == kParameterCount) break;
    std::size_t used = 0;
    parameters.value[p] = static_cast<unsigned>(std::stoul(text.substr(at + 2), &used));
    parameters.given[p] = true;
    at += 2 + used;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return parameters;
}

const Protocol* protocol(const char* name) {
  const Protocol* found = find_protocol(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

std::unique_ptr<IrSignal> render(const char* name, const std::string& parameters) {
  auto signal = std::make_unique<IrSignal>();
  char error[kMaxProblemText];
  EXPECT_TRUE(render_signal(protocol(name), with(parameters), signal.get(), error, sizeof error))
      << name << " " << parameters << ": " << error;
  return signal;
}

std::string named(const IrDecode& decode) {
  char text[80];
  format_decode(decode, text, sizeof text);
  return text;
}

std::string decode_line(const std::string& line) {
  auto words = std::make_unique<CcfWords>();
  auto signal = std::make_unique<IrSignal>();
  parse_ccf(line.data(), line.size(), words.get());
  if (!ccf_to_signal(*words, signal.get())) return "not a code";
  return named(decode_signal(*signal));
}

std::string ccf_text(const IrSignal& signal) {
  char line[kMaxCcfText];
  char error[kMaxProblemText];
  EXPECT_NE(signal_to_ccf(signal, line, sizeof line, error, sizeof error), 0u) << error;
  return line;
}

// The durations of a part, and a signal made of two such lists.
using Durations = std::vector<double>;

Durations once_part(const IrSignal& s) {
  return Durations(s.durations, s.durations + s.once_length);
}
Durations repeat_part(const IrSignal& s) {
  return Durations(s.durations + s.once_length, s.durations + s.once_length + s.repeat_length);
}

std::unique_ptr<IrSignal> made_of(const Durations& once, const Durations& repeat, double hz) {
  auto signal = std::make_unique<IrSignal>();
  signal->frequency_hz = hz;
  signal->once_length = once.size();
  signal->repeat_length = repeat.size();
  std::copy(once.begin(), once.end(), signal->durations);
  std::copy(repeat.begin(), repeat.end(), signal->durations + once.size());
  return signal;
}

Durations joined(Durations a, const Durations& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

double total(const Durations& part) {
  double sum = 0;
  for (double d : part) sum += d;
  return sum;
}

const char* const kNames[] = {"NEC1",   "NEC2",   "NECx1",  "NECx2", "RC5",      "RC6",
                              "Sony12", "Sony15", "Sony20", "JVC",   "Panasonic"};

TEST(ProtocolTable, NamesParametersAndRanges) {
  ASSERT_EQ(protocol_count(), 11u);
  for (std::size_t i = 0; i < protocol_count(); ++i) {
    EXPECT_STREQ(protocol_name(protocol_at(i)), kNames[i]);
  }
  EXPECT_EQ(protocol_at(11), nullptr);
  EXPECT_EQ(find_protocol("nec1"), protocol_at(0));
  EXPECT_EQ(find_protocol("necX1"), protocol_at(2));
  EXPECT_EQ(find_protocol("PANASONIC"), protocol_at(10));
  for (const char* wrong : {"NEC", "NEC1 ", "", "RC", "Sony", "NEC12", "JVC\n"}) {
    EXPECT_EQ(find_protocol(wrong), nullptr) << wrong;
  }
  EXPECT_EQ(parameter_from_letter('d'), kParameterD);
  EXPECT_EQ(parameter_from_letter('T'), kParameterT);
  EXPECT_EQ(parameter_from_letter('X'), kParameterCount);

  // The largest value of D S F T, -1 where the protocol does not take it.
  struct Case {
    const char* name;
    int max[kParameterCount];
    const char* optional;
  };
  const std::vector<Case> cases = {
      {"NEC1", {255, 255, 255, -1}, "S"},     {"NEC2", {255, 255, 255, -1}, "S"},
      {"NECx1", {255, 255, 255, -1}, "S"},    {"NECx2", {255, 255, 255, -1}, "S"},
      {"RC5", {31, -1, 127, 1}, "T"},         {"RC6", {255, -1, 255, 1}, "T"},
      {"Sony12", {31, -1, 127, -1}, ""},      {"Sony15", {255, -1, 127, -1}, ""},
      {"Sony20", {31, 255, 127, -1}, ""},     {"JVC", {255, -1, 255, -1}, ""},
      {"Panasonic", {255, 255, 255, -1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Protocol* p = protocol(c.name);
    for (unsigned i = 0; i < kParameterCount; ++i) {
      const auto parameter = static_cast<IrParameter>(i);
      EXPECT_EQ(protocol_takes(p, parameter), c.max[i] >= 0) << parameter_letter(parameter);
      EXPECT_EQ(parameter_max(p, parameter), static_cast<unsigned>(c.max[i] < 0 ? 0 : c.max[i]));
      if (c.max[i] >= 0) {
        EXPECT_EQ(parameter_optional(p, parameter),
                  std::strchr(c.optional, parameter_letter(parameter)) != nullptr);
      }
    }
  }
}

TEST(Parameters, ErrorsNameTheParameter) {
  struct Case {
    const char* name;
    const char* parameters;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"NEC1", "D=300 F=1", "D=300 is out of range 0..255 for NEC1"},
      {"NEC1", "D=3", "NEC1 needs F"},
      {"NEC1", "F=3", "NEC1 needs D"},
      {"NEC1", "D=1 S=256 F=3", "S=256 is out of range 0..255 for NEC1"},
      {"NEC1", "D=1 F=3 T=0", "NEC1 takes no T"},
      {"RC5", "D=1 S=2 F=3", "RC5 takes no S"},
      {"RC5", "D=32 F=0", "D=32 is out of range 0..31 for RC5"},
      {"RC5", "D=1 F=128", "F=128 is out of range 0..127 for RC5"},
      {"RC5", "D=1 F=1 T=2", "T=2 is out of range 0..1 for RC5"},
      {"RC6", "D=1 F=4294967295", "F=4294967295 is out of range 0..255 for RC6"},
      {"Sony12", "D=1", "Sony12 needs F"},
      {"Sony20", "D=1 F=1", "Sony20 needs S"},
      {"Panasonic", "D=1 F=1", "Panasonic needs S"},
      {"JVC", "D=1 S=1 F=1", "JVC takes no S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.parameters);
    IrParameters parameters = with(c.parameters);
    char error[kMaxProblemText];
    EXPECT_FALSE(complete_parameters(protocol(c.name), &parameters, error, sizeof error));
    EXPECT_STREQ(error, c.error);
    auto signal = std::make_unique<IrSignal>();
    EXPECT_FALSE(
        render_signal(protocol(c.name), with(c.parameters), signal.get(), error, sizeof error));
    EXPECT_STREQ(error, c.error);
    char line[kMaxCcfText];
    EXPECT_EQ(
        render_ccf(protocol(c.name), with(c.parameters), line, sizeof line, error, sizeof error),
        0u);
    EXPECT_STREQ(line, "");
    EXPECT_STREQ(error, c.error);
  }
}

TEST(Parameters, Defaults) {
  struct Case {
    const char* name;
    const char* given;
    const char* completed;
  };
  const std::vector<Case> cases = {
      {"NEC1", "D=4 F=8", "NEC1 D=4 S=251 F=8"},       {"NEC2", "D=0 F=0", "NEC2 D=0 S=255 F=0"},
      {"NEC1", "D=4 S=4 F=8", "NEC1 D=4 S=4 F=8"},     {"NECx1", "D=7 F=1", "NECx1 D=7 S=7 F=1"},
      {"NECx2", "D=255 F=1", "NECx2 D=255 S=255 F=1"}, {"RC5", "D=3 F=4", "RC5 D=3 F=4 T=0"},
      {"RC6", "D=3 F=4 T=1", "RC6 D=3 F=4 T=1"},
  };
  for (const Case& c : cases) {
    IrDecode decode;
    decode.protocol = protocol(c.name);
    decode.parameters = with(c.given);
    char error[kMaxProblemText];
    ASSERT_TRUE(complete_parameters(decode.protocol, &decode.parameters, error, sizeof error));
    EXPECT_EQ(named(decode), c.completed);
  }
}

TEST(Format, NamesAndCutsToFit) {
  EXPECT_EQ(named(IrDecode{}), "unknown");
  IrDecode decode;
  decode.protocol = protocol("Sony20");
  decode.parameters = with("D=31 S=255 F=127");
  EXPECT_EQ(named(decode), "Sony20 D=31 S=255 F=127");
  char small[9];
  EXPECT_EQ(format_decode(decode, small, sizeof small), 8u);
  EXPECT_STREQ(small, "Sony20 D");
  EXPECT_EQ(format_decode(decode, small, 0), 0u);
}

// Render by the convention: lead-ins, bit shapes, parts and extents.
TEST(Render, NecFrameAndDitto) {
  const auto nec1 = render("NEC1", "D=4 F=8");
  EXPECT_EQ(nec1->frequency_hz, 38400);
  ASSERT_EQ(nec1->once_length, 68u);
  ASSERT_EQ(nec1->repeat_length, 4u);
  EXPECT_EQ(nec1->durations[0], 16 * 564);
  EXPECT_EQ(nec1->durations[1], 8 * 564);
  // D=4: bit 2 is the first one, least significant bit first.
  EXPECT_EQ(nec1->durations[2 + 2 * 2 + 1], 3 * 564);
  EXPECT_EQ(nec1->durations[2 + 2 * 1 + 1], 564);
  EXPECT_EQ(nec1->durations[66], 564);
  EXPECT_DOUBLE_EQ(total(once_part(*nec1)), 108000);
  const Durations ditto = repeat_part(*nec1);
  EXPECT_EQ(ditto, (Durations{16 * 564, 4 * 564, 564, 108000 - 21 * 564}));

  const auto necx1 = render("NECx1", "D=6 F=1");
  EXPECT_EQ(necx1->durations[0], 8 * 564);
  // Its repeat frame carries ~D:1: D=6 ends in 0, so a one.
  EXPECT_EQ(repeat_part(*necx1),
            (Durations{8 * 564, 8 * 564, 564, 3 * 564, 564, 108000 - 21 * 564}));
}

TEST(Render, PartsMeetTheirExtents) {
  struct Case {
    const char* name;
    const char* parameters;
    double once_ms;  // 0: the once part is empty
    double repeat_ms;
  };
  const std::vector<Case> cases = {
      {"NEC1", "D=0 F=0", 108, 108},
      {"NEC1", "D=255 S=255 F=255", 108, 108},
      {"NEC2", "D=1 F=2", 0, 108},
      {"NECx1", "D=1 F=2", 108, 108},
      {"NECx2", "D=1 F=2", 0, 108},
      {"RC5", "D=31 F=127 T=1", 0, 114},
      {"RC5", "D=0 F=0", 0, 114},
      {"RC6", "D=255 F=255 T=1", 0, 107},
      {"Sony12", "D=31 F=127", 0, 45},
      {"Sony15", "D=255 F=127", 0, 45},
      {"Sony20", "D=31 S=255 F=127", 0, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.parameters);
    const auto signal = render(c.name, c.parameters);
    EXPECT_NEAR(total(once_part(*signal)), c.once_ms * 1000, 1e-6);
    EXPECT_NEAR(total(repeat_part(*signal)), c.repeat_ms * 1000, 1e-6);
  }
  // JVC's repeat part is its once part less the lead-in; Panasonic ends in
  // a fixed gap.
  const auto jvc = render("JVC", "D=3 F=9");
  Durations once = once_part(*jvc);
  EXPECT_EQ(Durations(once.begin(), once.begin() + 2), (Durations{16 * 525, 8 * 525}));
  EXPECT_EQ(Durations(once.begin() + 2, once.end()), repeat_part(*jvc));
  EXPECT_EQ(once.back(), 45 * 525);
  const auto panasonic = render("Panasonic", "D=1 S=2 F=3");
  EXPECT_EQ(panasonic->once_length, 0u);
  EXPECT_EQ(panasonic->repeat_length, 100u);
  EXPECT_EQ(panasonic->durations[99], 173 * 432);
}

TEST(Render, BiphaseHalvesJoin) {
  // RC6 D=0 F=0 T=1: lead 6,-2; 1 as +1,-1; three 0s as -1,+1; the double
  // toggle +2,-2; then D and F zeros, -1,+1 each, the first joining the toggle.
  const auto rc6 = render("RC6", "D=0 F=0 T=1");
  const Durations head(rc6->durations, rc6->durations + 12);
  const double u = 444;
  EXPECT_EQ(head, (Durations{6 * u, 2 * u, u, 2 * u, u, u, u, u, 3 * u, 3 * u, u, u}));
  // RC5 starts with the mark that ends its first start bit.
  // Its next bit is ~F:1:6: a one (space first) for F=0, a zero joining
  // the mark for F=64.
  EXPECT_EQ(render("RC5", "D=0 F=0")->durations[0], 889);
  EXPECT_EQ(render("RC5", "D=0 F=64")->durations[0], 2 * 889);
}

// The post's own description: lead-in, then 0111010 and 00101010 in sending
// order, in a 45 ms frame.
TEST(Render, Sony15CarriesThePublishedBits) {
  const auto sony = render("Sony15", "D=84 F=46");
  ASSERT_EQ(sony->once_length, 0u);
  ASSERT_EQ(sony->repeat_length, 32u);
  EXPECT_EQ(sony->durations[0], 4 * 600);
  EXPECT_EQ(sony->durations[1], 600);
  std::string bits;
  for (std::size_t i = 2; i < 32; i += 2) {
    EXPECT_TRUE(sony->durations[i] == 600 || sony->durations[i] == 1200);
    bits += sony->durations[i] == 1200 ? '1' : '0';
    if (i + 1 < 31) {
      EXPECT_EQ(sony->durations[i + 1], 600);
    }
  }
  const std::string command = "0111010", category = "00101010";
  EXPECT_EQ(bits, command + category);
  EXPECT_DOUBLE_EQ(total(repeat_part(*sony)), 45000);
  EXPECT_EQ(decode_line(ccf_text(*sony)), "Sony15 D=84 F=46");
}

// The values to try for a parameter: both ends, next to them, and a spread.
std::vector<unsigned> spread(unsigned max, unsigned steps) {
  std::vector<unsigned> values = {0, max};
  if (max >= 1) values.insert(values.end(), {1, max - 1});
  for (unsigned i = 1; i < steps; ++i) values.push_back(max * i / steps);
  return values;
}

// Every protocol over its ranges: render to a CCF line the client sends,
// read it back, decode it to the same parameters.
TEST(RoundTrip, EveryProtocolOverItsRanges) {
  for (std::size_t row = 0; row < protocol_count(); ++row) {
    const Protocol* p = protocol_at(row);
    SCOPED_TRACE(protocol_name(p));
    std::vector<unsigned> values[kParameterCount];
    for (unsigned i = 0; i < kParameterCount; ++i) {
      const auto parameter = static_cast<IrParameter>(i);
      values[i] = protocol_takes(p, parameter) ? spread(parameter_max(p, parameter), 7)
                                               : std::vector<unsigned>{0};
    }
    int failures = 0;
    for (unsigned d : values[kParameterD]) {
      for (unsigned s : values[kParameterS]) {
        for (unsigned f : values[kParameterF]) {
          for (unsigned t : values[kParameterT]) {
            IrDecode expected;
            expected.protocol = p;
            const unsigned value[] = {d, s, f, t};
            for (unsigned i = 0; i < kParameterCount; ++i) {
              expected.parameters.given[i] = protocol_takes(p, static_cast<IrParameter>(i));
              expected.parameters.value[i] = value[i];
            }
            char line[kMaxCcfText];
            char error[kMaxProblemText];
            ASSERT_NE(render_ccf(p, expected.parameters, line, sizeof line, error, sizeof error),
                      0u)
                << error;
            const std::string want = named(expected);
            const std::string got = decode_line(line);
            const bool sendable = is_valid_ccf(line) && ccf_word_value(line + 5) != 0;
            if (got != want || !sendable) {
              ADD_FAILURE() << want << " came back as " << got << (sendable ? "" : ", not sendable")
                            << "\n"
                            << line;
              if (++failures == 5) return;
            }
          }
        }
      }
    }
  }
}

// A learned code: marks long and spaces short by `skew` us, every duration
// timed by a learner whose clock runs `clock` times fast, and written at a
// carrier `carrier` times the nominal one (so rounded to its periods).
std::string learned(const IrSignal& exact, double skew, double clock, double carrier) {
  auto copy = made_of(once_part(exact), repeat_part(exact), exact.frequency_hz * carrier);
  const std::size_t count = copy->once_length + copy->repeat_length;
  for (std::size_t i = 0; i < count; ++i) {
    const bool mark = (i < copy->once_length ? i : i - copy->once_length) % 2 == 0;
    double& d = copy->durations[i];
    d = (mark ? d + skew : std::max(d - skew, 1.0)) * clock;
  }
  return ccf_text(*copy);
}

// Where a learner may put the frame.
enum class Placement { kRendered, kRepeatOnly, kOnceOnly };

std::unique_ptr<IrSignal> placed(const IrSignal& s, Placement placement) {
  switch (placement) {
    case Placement::kRendered: break;
    case Placement::kRepeatOnly:
      return made_of({}, joined(once_part(s), repeat_part(s)), s.frequency_hz);
    case Placement::kOnceOnly:
      if (s.once_length == 0) return made_of(repeat_part(s), {}, s.frequency_hz);
      break;
  }
  return made_of(once_part(s), repeat_part(s), s.frequency_hz);
}

TEST(Learned, JitterRoundingCarrierAndPlacement) {
  struct Code {
    const char* name;
    const char* parameters;
    const char* expected;
    const char* expected_once_only;  // the frame alone in the once part
  };
  const std::vector<Code> codes = {
      {"NEC1", "D=4 F=8", "NEC1 D=4 S=251 F=8", "NEC1 D=4 S=251 F=8"},
      {"NEC1", "D=255 S=0 F=255", "NEC1 D=255 S=0 F=255", "NEC1 D=255 S=0 F=255"},
      // The once part alone is the frame without its repeat: NEC1's shape.
      {"NEC2", "D=0 S=0 F=0", "NEC2 D=0 S=0 F=0", "NEC1 D=0 S=0 F=0"},
      {"NECx1", "D=7 F=200", "NECx1 D=7 S=7 F=200", "NECx1 D=7 S=7 F=200"},
      {"NECx1", "D=8 S=1 F=1", "NECx1 D=8 S=1 F=1", "NECx1 D=8 S=1 F=1"},
      {"NECx2", "D=7 S=1 F=200", "NECx2 D=7 S=1 F=200", "NECx1 D=7 S=1 F=200"},
      {"RC5", "D=3 F=4", "RC5 D=3 F=4 T=0", "RC5 D=3 F=4 T=0"},
      {"RC5", "D=31 F=127 T=1", "RC5 D=31 F=127 T=1", "RC5 D=31 F=127 T=1"},
      {"RC5", "D=0 F=0 T=1", "RC5 D=0 F=0 T=1", "RC5 D=0 F=0 T=1"},
      {"RC6", "D=0 F=0 T=1", "RC6 D=0 F=0 T=1", "RC6 D=0 F=0 T=1"},
      {"RC6", "D=255 F=170", "RC6 D=255 F=170 T=0", "RC6 D=255 F=170 T=0"},
      {"Sony12", "D=1 F=127", "Sony12 D=1 F=127", "Sony12 D=1 F=127"},
      {"Sony15", "D=84 F=46", "Sony15 D=84 F=46", "Sony15 D=84 F=46"},
      {"Sony20", "D=26 S=73 F=50", "Sony20 D=26 S=73 F=50", "Sony20 D=26 S=73 F=50"},
      {"Sony20", "D=31 S=255 F=127", "Sony20 D=31 S=255 F=127", "Sony20 D=31 S=255 F=127"},
      {"JVC", "D=3 F=9", "JVC D=3 F=9", "JVC D=3 F=9"},
      {"JVC", "D=255 F=0", "JVC D=255 F=0", "JVC D=255 F=0"},
      {"Panasonic", "D=1 S=2 F=3", "Panasonic D=1 S=2 F=3", "Panasonic D=1 S=2 F=3"},
      {"Panasonic", "D=255 S=255 F=255", "Panasonic D=255 S=255 F=255",
       "Panasonic D=255 S=255 F=255"},
  };
  // Marks long and spaces short (or the other way), a clock a few percent
  // off, and each written at the nominal carrier and 5% off it.
  struct Error {
    double skew;
    double clock;
  };
  const Error errors[] = {{0, 1},    {150, 1},  {100, 1},    {-50, 1},
                          {0, 0.95}, {0, 1.05}, {100, 0.97}, {100, 1.03}};
  const double carriers[] = {1, 0.95, 1.05};
  const Placement placements[] = {Placement::kRendered, Placement::kRepeatOnly,
                                  Placement::kOnceOnly};
  for (const Code& code : codes) {
    const auto exact = render(code.name, code.parameters);
    for (Placement placement : placements) {
      const auto signal = placed(*exact, placement);
      const std::string expected =
          placement == Placement::kOnceOnly ? code.expected_once_only : code.expected;
      for (const Error& error : errors) {
        for (double carrier : carriers) {
          const std::string line = learned(*signal, error.skew, error.clock, carrier);
          EXPECT_EQ(decode_line(line), expected)
              << "skew " << error.skew << " us, clock x" << error.clock << ", carrier x" << carrier
              << ", placement " << static_cast<int>(placement) << "\n"
              << line;
        }
      }
    }
  }
}

// Signals that are near a protocol but wrong must not be named.
TEST(WrongSignals, AreUnknown) {
  // Flip bit `k` (a 1-unit space to 3 units, or back) of a pulse-distance frame.
  const auto flip = [](Durations part, std::size_t k) {
    double& space = part[2 + 2 * k + 1];
    space = space == 564 || space == 432 || space == 525 ? space * 3 : space / 3;
    return part;
  };
  struct Named {
    std::string what;
    std::unique_ptr<IrSignal> signal;
  };
  std::vector<Named> table;
  const auto nec1 = render("NEC1", "D=4 F=8");
  table.push_back(
      {"NEC1 with ~F failing", made_of(flip(once_part(*nec1), 24), repeat_part(*nec1), 38400)});
  table.push_back(
      {"NEC1 with F failing ~F", made_of(flip(once_part(*nec1), 16), repeat_part(*nec1), 38400)});
  const auto panasonic = render("Panasonic", "D=1 S=2 F=3");
  table.push_back(
      {"Panasonic with a D bit flipped", made_of({}, flip(repeat_part(*panasonic), 16), 37000)});
  table.push_back({"Panasonic with a check bit flipped",
                   made_of({}, flip(repeat_part(*panasonic), 44), 37000)});
  table.push_back({"Panasonic with a constant bit flipped",
                   made_of({}, flip(repeat_part(*panasonic), 1), 37000)});
  const auto necx1 = render("NECx1", "D=6 F=1");
  Durations old_ditto = repeat_part(*necx1);
  old_ditto[3] = 564;  // D:1 instead of ~D:1
  old_ditto.back() += 2 * 564;
  table.push_back(
      {"NECx1 with the older documents' repeat bit", made_of(once_part(*necx1), old_ditto, 38400)});
  table.push_back({"NEC1's ditto alone", made_of({}, repeat_part(*nec1), 38400)});
  table.push_back(
      {"NEC1's ditto before its frame", made_of(repeat_part(*nec1), once_part(*nec1), 38400)});
  table.push_back({"NEC1's frame after a ditto in the repeat part",
                   made_of(once_part(*nec1), joined(repeat_part(*nec1), once_part(*nec1)), 38400)});
  table.push_back(
      {"NEC1's ditto after an NECx frame", made_of(once_part(*necx1), repeat_part(*nec1), 38400)});
  const auto jvc = render("JVC", "D=3 F=9");
  table.push_back({"JVC frames without a lead-in", made_of({}, repeat_part(*jvc), 38000)});
  const auto rc5a = render("RC5", "D=1 F=2");
  const auto rc5b = render("RC5", "D=1 F=3");
  table.push_back({"two RC5 codes in one", made_of(repeat_part(*rc5a), repeat_part(*rc5b), 36000)});
  const auto rc5t = render("RC5", "D=1 F=2 T=1");
  table.push_back(
      {"RC5 frames with two toggles", made_of(repeat_part(*rc5a), repeat_part(*rc5t), 36000)});
  table.push_back({"nothing", made_of({}, {}, 38000)});
  Durations not_numbers = repeat_part(*rc5a);
  not_numbers.back() = std::nan("");
  table.push_back({"RC5 ending in a NaN gap", made_of({}, not_numbers, 36000)});
  not_numbers = repeat_part(*rc5a);
  not_numbers[3] = std::nan("");
  table.push_back({"RC5 with a NaN mid-frame", made_of({}, not_numbers, 36000)});
  table.push_back({"RC5 at 30 kHz", made_of({}, repeat_part(*rc5a), 30000)});
  table.push_back({"RC5 at 40 kHz", made_of({}, repeat_part(*rc5a), 40000)});
  auto counted_past_the_end = made_of({}, repeat_part(*rc5a), 36000);
  counted_past_the_end->once_length = kMaxCcfBursts;
  table.push_back({"counts past the room", std::move(counted_past_the_end)});
  table.push_back({"noise", made_of({}, {300, 1900, 4100, 700, 150, 150, 9000, 30000}, 38000)});

  // For every protocol: a bit too few, a bit too many, a lead-in far off, a
  // mark twice as long in mid-frame, the closing gap cut short.
  for (const char* name : kNames) {
    IrParameters parameters = with("D=5 F=10");
    const Protocol* p = protocol(name);
    if (protocol_takes(p, kParameterS)) parameters = with("D=5 S=3 F=10");
    auto exact = std::make_unique<IrSignal>();
    char error[kMaxProblemText];
    ASSERT_TRUE(render_signal(p, parameters, exact.get(), error, sizeof error));
    // The part that holds the frame with its lead-in.
    const bool in_once = exact->once_length != 0;
    const Durations frame = in_once ? once_part(*exact) : repeat_part(*exact);
    const Durations other = in_once ? repeat_part(*exact) : Durations{};
    const double hz = exact->frequency_hz;
    const auto rebuilt = [&](const Durations& changed) {
      return in_once ? made_of(changed, other, hz) : made_of({}, changed, hz);
    };
    const std::size_t middle = frame.size() / 2 & ~std::size_t{1};
    const std::string n = name;

    Durations fewer = frame;
    fewer.erase(fewer.begin() + static_cast<long>(middle),
                fewer.begin() + static_cast<long>(middle) + 2);
    table.push_back({n + " with a pair too few", rebuilt(fewer)});
    Durations more = frame;
    more.insert(more.begin() + static_cast<long>(middle), frame.begin() + static_cast<long>(middle),
                frame.begin() + static_cast<long>(middle) + 2);
    table.push_back({n + " with a pair too many", rebuilt(more)});
    // Not to 0.5: NEC's halved is NECx's.
    for (double factor : {0.4, 2.5}) {
      Durations lead = frame;
      lead[0] *= factor;
      table.push_back({n + " with its first mark x" + std::to_string(factor), rebuilt(lead)});
    }
    Durations space = frame;
    space[1] *= 2.2;
    table.push_back({n + " with its first space x2.2", rebuilt(space)});
    // The longest mark from mid-frame on: doubling a short one can make a
    // valid long one.
    std::size_t longest = middle;
    for (std::size_t i = middle; i + 1 < frame.size(); i += 2) {
      if (frame[i] > frame[longest]) longest = i;
    }
    Durations doubled = frame;
    doubled[longest] *= 2;
    table.push_back({n + " with a mark twice as long mid-frame", rebuilt(doubled)});
    Durations cut = frame;
    cut.back() = frame[frame.size() - 2] * 3;
    table.push_back({n + " with its closing gap cut short", rebuilt(cut)});
  }
  for (const Named& c : table) {
    EXPECT_EQ(named(decode_signal(*c.signal)), "unknown") << c.what << "\n" << ccf_text(*c.signal);
  }
}

// One duration of a code stretched or shrunk: the decode stays, or is
// unknown, or names the code the changed signal really is (a Sony mark of
// one unit doubled is a one bit); it never names a code whose own render
// differs from the signal by more than its windows allow.
TEST(WrongSignals, OneDurationChangedIsNeverAGuess) {
  const char* const sets[] = {"D=5 S=3 F=10", "D=0 S=0 F=0", "D=31 S=255 F=127 T=1"};
  auto changed = std::make_unique<IrSignal>();
  auto again = std::make_unique<IrSignal>();
  for (std::size_t row = 0; row < protocol_count(); ++row) {
    const Protocol* p = protocol_at(row);
    for (const char* set : sets) {
      IrParameters parameters = with(set);
      for (unsigned i = 0; i < kParameterCount; ++i) {
        const auto parameter = static_cast<IrParameter>(i);
        parameters.given[i] = parameters.given[i] && protocol_takes(p, parameter);
        if (parameters.value[i] > parameter_max(p, parameter)) {
          parameters.value[i] = parameter_max(p, parameter);
        }
      }
      auto exact = std::make_unique<IrSignal>();
      char error[kMaxProblemText];
      ASSERT_TRUE(render_signal(p, parameters, exact.get(), error, sizeof error)) << error;
      const IrDecode original = decode_signal(*exact);
      const std::size_t count = exact->once_length + exact->repeat_length;
      for (std::size_t at = 0; at < count; ++at) {
        for (double factor : {0.5, 0.7, 1.4, 2.0, 3.0}) {
          *changed = *exact;
          changed->durations[at] *= factor;
          const IrDecode decode = decode_signal(*changed);
          if (decode.protocol == nullptr || named(decode) == named(original)) continue;
          ASSERT_TRUE(
              render_signal(decode.protocol, decode.parameters, again.get(), error, sizeof error));
          bool close = again->once_length == changed->once_length &&
                       again->repeat_length == changed->repeat_length;
          for (std::size_t i = 0; close && i < count; ++i) {
            const double ratio = changed->durations[i] / again->durations[i];
            close = ratio > 0.7 && ratio < 1.45;
          }
          EXPECT_TRUE(close) << named(original) << " with duration " << at << " x" << factor
                             << " read as " << named(decode);
        }
      }
    }
  }
}

// Near relatives, told apart by the shape of the parts.
TEST(Ambiguity, PartsTellRelativesApart) {
  const auto nec1 = render("NEC1", "D=4 F=8");
  const auto necx1 = render("NECx1", "D=4 F=8");
  const auto jvc = render("JVC", "D=3 F=9");
  struct Case {
    const char* what;
    std::unique_ptr<IrSignal> signal;
    const char* expected;
    bool from_repeat;
  };
  const Durations frame = once_part(*nec1);
  const Durations ditto = repeat_part(*nec1);
  Case cases[] = {
      {"frame, then dittos", made_of(frame, joined(ditto, ditto), 38400), "NEC1 D=4 S=251 F=8",
       false},
      {"frame and a ditto in the once part", made_of(joined(frame, ditto), ditto, 38400),
       "NEC1 D=4 S=251 F=8", false},
      {"frame and ditto in the repeat part", made_of({}, joined(frame, ditto), 38400),
       "NEC1 D=4 S=251 F=8", true},
      {"frame in both parts", made_of(frame, frame, 38400), "NEC2 D=4 S=251 F=8", false},
      {"frame alone in the repeat part", made_of({}, frame, 38400), "NEC2 D=4 S=251 F=8", true},
      {"frames twice in the repeat part", made_of({}, joined(frame, frame), 38400),
       "NEC2 D=4 S=251 F=8", true},
      {"NECx frame and its repeat", made_of(once_part(*necx1), repeat_part(*necx1), 38400),
       "NECx1 D=4 S=4 F=8", false},
      {"NECx frame alone in the repeat part", made_of({}, once_part(*necx1), 38400),
       "NECx2 D=4 S=4 F=8", true},
      {"JVC as rendered", made_of(once_part(*jvc), repeat_part(*jvc), 38000), "JVC D=3 F=9", false},
      {"JVC with its lead-in in the repeat part", made_of({}, once_part(*jvc), 38000),
       "JVC D=3 F=9", true},
  };
  for (const Case& c : cases) {
    const IrDecode decode = decode_signal(*c.signal);
    EXPECT_EQ(named(decode), c.expected) << c.what;
    EXPECT_EQ(decode.from_repeat, c.from_repeat) << c.what;
  }
}

// From REAL-CODES.md, digit for digit.
const char kRealRc5[] =
    "0000 0073 0000 000B 0020 0020 0040 0020 0020 0020 0020 0020 0020 0040 0020 0020 0040 0020 "
    "0020 0020 0020 0040 0040 0020 0020 0CC5";
const char kRealLearned[] =
    "0000 0066 0000 003F 0061 0018 0018 0018 0030 0018 0018 0018 0018 0018 0030 0018 0030 0018 "
    "0018 0018 0018 0018 0030 0018 0018 0018 0030 0018 0030 0018 0030 0018 0018 0018 0018 0018 "
    "0030 0018 0018 0018 0018 0018 0030 0018 0018 020B 0061 0018 0018 0018 0030 0018 0018 0018 "
    "0018 0018 0030 0018 0030 0018 0018 0018 0018 0018 0030 0018 0018 0018 0030 0018 0030 0018 "
    "0030 0018 0018 0018 0018 0018 0030 0018 0018 0018 0018 0018 0030 0018 0018 020B 0061 0018 "
    "0018 0018 0030 0018 0018 0018 0018 0018 0030 0018 0030 0018 0018 0018 0018 0018 0030 0018 "
    "0018 0018 0030 0018 0030 0018 0030 0018 0018 0018 0018 0018 0030 0018 0018 0018 0018 0018 "
    "0030 0018 0018 0266";

std::vector<std::string> sample_lines(const char* file) {
  std::string path = __FILE__;
  path = path.substr(0, path.find_last_of("/\\") + 1) + "../samples/" + file;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RealCodes, DecodeToWhatTheirPostsSay) {
  EXPECT_EQ(decode_line(kRealRc5), "RC5 D=3 F=4 T=0");
  // The post gives no decode; its device is known as 26.73 and PLAY as 50:
  // a 20-bit Sony code, three frames in the repeat part.
  EXPECT_EQ(decode_line(kRealLearned), "Sony20 D=26 S=73 F=50");

  // The rendered RC5 code is the published one up to the rounding of the
  // last gap.
  char line[kMaxCcfText];
  char error[kMaxProblemText];
  ASSERT_NE(render_ccf(protocol("RC5"), with("D=3 F=4"), line, sizeof line, error, sizeof error),
            0u);
  const std::string published = kRealRc5;
  EXPECT_EQ(std::string(line).substr(0, published.size() - 4),
            published.substr(0, published.size() - 4));

  const std::vector<std::string> file = sample_lines("real-codes.ccf");
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0].rfind("# ", 0), 0u);
  EXPECT_NE(file[0].find("REAL-CODES.md"), std::string::npos);
  EXPECT_EQ(file[1], kRealRc5);
  EXPECT_EQ(file[2], kRealLearned);
}

// Word 2 says where the repeat part starts, whatever word 3 and the length
// say; the decode follows it.
TEST(RealCodes, CountsThatDisagreeMoveThePartsOnly) {
  const std::string nec = sample_lines("codes.ccf")[0];
  ASSERT_EQ(nec.substr(10, 9), "0022 0002");
  struct Case {
    const char* counts;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"0022 0000", "NEC1 D=4 S=251 F=8"},  // word 3 wrong: the ditto still repeats
      {"0024 0000", "NEC1 D=4 S=251 F=8"},  // frame and ditto both sent once
      {"0000 0024", "NEC1 D=4 S=251 F=8"},  // frame and ditto both repeated
      {"0030 0000", "NEC1 D=4 S=251 F=8"},  // more announced than follows
      {"0010 0012", "unknown"},             // the frame cut in two
  };
  for (const Case& c : cases) {
    std::string line = nec;
    line.replace(10, 9, c.counts);
    EXPECT_EQ(decode_line(line), c.expected) << c.counts;
  }
}

TEST(RealCodes, TheDemoCodesAreWhatItsReadmeSays) {
  const std::vector<std::string> expected = {
      "NEC1 D=4 S=251 F=8", "NEC1 D=4 S=251 F=2",   "RC5 D=0 F=12 T=0",
      "RC5 D=0 F=16 T=1",   "NEC1 D=32 S=223 F=21",
  };
  const std::vector<std::string> lines = sample_lines("codes.ccf");
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(decode_line(lines[i]), expected[i]) << lines[i];
}

}  // namespace
