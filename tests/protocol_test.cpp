// SPDX-License-Identifier: MIT
// The eleven protocols the toolkit has always known, now rows of the IRP
// table: their names, parameters and errors, the very lines they always
// rendered, and decodes of them as learned from real remotes. In the unit
// tables, so that the cross and Windows builds run them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ircode/sendir.h"
#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/irp.h"
#include "irp/protocols.h"

namespace {

const char* const kNames[] = {"NEC1",   "NEC2",   "NECx1",  "NECx2", "RC5",      "RC6",
                              "Sony12", "Sony15", "Sony20", "JVC",   "Panasonic"};

// The row's code with `values` ("D=4 F=8") given as a user writes them;
// the first error in `error`.
bool code_for(const char* name, const std::string& values, IrpCode* code, std::string* error) {
  char why[kMaxProblemText] = {};
  if (!irp_code_for_protocol(name, code)) {
    *error = std::string("no row ") + name;
    return false;
  }
  std::istringstream in(values);
  for (std::string value; in >> value;) {
    if (!irp_code_value(code, value, why, sizeof why)) {
      *error = why;
      return false;
    }
  }
  return true;
}

// The render, or the first error it fails with.
std::string render_line(const char* name, const std::string& values) {
  IrpCode code;
  std::string error;
  if (!code_for(name, values, &code, &error)) return error;
  char line[kMaxCcfText];
  char why[kMaxProblemText];
  if (irp_code_render_ccf(code, line, sizeof line, nullptr, why, sizeof why) == 0) return why;
  return line;
}

std::unique_ptr<IrSignal> render(const char* name, const std::string& values) {
  auto signal = std::make_unique<IrSignal>();
  IrpCode code;
  std::string error;
  char why[kMaxProblemText] = {};
  EXPECT_TRUE(code_for(name, values, &code, &error) &&
              irp_code_render(code, signal.get(), nullptr, why, sizeof why))
      << name << " " << values << ": " << error << why;
  return signal;
}

std::string named(const IrpDecode& decode) {
  char text[160];
  irp_format_decode(decode, text, sizeof text);
  return text;
}

std::string decode_signal(const IrSignal& signal, IrpDecode* out = nullptr) {
  IrpDecode decode;
  irp_decode(signal, &decode);
  if (out != nullptr) *out = decode;
  return named(decode);
}

std::string decode_line(const std::string& line) {
  auto words = std::make_unique<CcfWords>();
  auto signal = std::make_unique<IrSignal>();
  parse_ccf(line.data(), line.size(), words.get());
  if (!ccf_to_signal(*words, signal.get())) return "not a code";
  return decode_signal(*signal);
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

// A row's parameters as its parameter list writes them: "D:0..255
// S:0..255=255-D", "T@:0..1=0".
std::string parameters_of(const IrpCode& code) {
  std::string text;
  for (std::size_t n = 0; n < irp_code_parameter_count(code); ++n) {
    IrpParameterInfo info;
    irp_code_parameter(code, n, &info);
    text += (n > 0 ? " " : "") + std::string(info.name) + (info.memory ? "@" : "") + ":" +
            std::to_string(info.min) + ".." + std::to_string(info.max);
    if (!info.required) text += "=" + std::string(info.default_text);
  }
  return text;
}

TEST(ProtocolTable, TheElevenRowsKeepTheirNamesAndParameters) {
  struct Case {
    const char* name;
    const char* parameters;
  };
  const Case cases[] = {
      {"NEC1", "D:0..255 S:0..255=255-D F:0..255"},
      {"NEC2", "D:0..255 S:0..255=255-D F:0..255"},
      {"NECx1", "D:0..255 S:0..255=D F:0..255"},
      {"NECx2", "D:0..255 S:0..255=D F:0..255"},
      {"RC5", "D:0..31 F:0..127 T@:0..1=0"},
      {"RC6", "D:0..255 F:0..255 T@:0..1=0"},
      {"Sony12", "D:0..31 F:0..127"},
      {"Sony15", "D:0..255 F:0..127"},
      {"Sony20", "D:0..31 S:0..255 F:0..127"},
      {"JVC", "D:0..255 F:0..255"},
      {"Panasonic", "D:0..255 S:0..255 F:0..255"},
  };
  for (const Case& c : cases) {
    IrpCode code;
    ASSERT_TRUE(irp_code_for_protocol(c.name, &code)) << c.name;
    EXPECT_STREQ(code.name, c.name);
    EXPECT_EQ(parameters_of(code), c.parameters) << c.name;
  }
  // Any case; and the names that name nothing. "NEC" is a row of its own
  // now, the code lists' name for NEC codes that do not say how they repeat.
  struct Spelling {
    const char* spelling;
    const char* row;  // "" for none
  };
  const Spelling spellings[] = {
      {"nec1", "NEC1"}, {"necX1", "NECx1"}, {"PANASONIC", "Panasonic"},
      {"NEC", "NEC"},   {"NEC1 ", ""},      {"", ""},
      {"RC", ""},       {"Sony", ""},       {"NEC12", ""},
      {"JVC\n", ""},
  };
  for (const Spelling& s : spellings) {
    IrpCode code;
    EXPECT_EQ(irp_code_for_protocol(s.spelling, &code), *s.row != '\0') << s.spelling;
    EXPECT_STREQ(code.name, s.row) << s.spelling;
  }
}

TEST(Parameters, ErrorsNameTheParameter) {
  struct Case {
    const char* name;
    const char* parameters;
    const char* error;
  };
  const Case cases[] = {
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
      {"RC6", "D=1 F=-1", "F=-1 is out of range 0..255 for RC6"},
      {"Sony12", "D=1", "Sony12 needs F"},
      {"Sony20", "D=1 F=1", "Sony20 needs S"},
      {"Panasonic", "D=1 F=1", "Panasonic needs S"},
      {"JVC", "D=1 S=1 F=1", "JVC takes no S"},
      {"nec2", "D=1 d=2", "D is given twice"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_line(c.name, c.parameters), c.error) << c.name << " " << c.parameters;
  }
}

TEST(Parameters, DefaultsComeBackInTheDecode) {
  struct Case {
    const char* name;
    const char* given;
    const char* completed;
  };
  const Case cases[] = {
      {"NEC1", "D=4 F=8", "NEC1 D=4 S=251 F=8"},       {"NEC2", "D=0 F=0", "NEC2 D=0 S=255 F=0"},
      {"NEC1", "D=4 S=4 F=8", "NEC1 D=4 S=4 F=8"},     {"NECx1", "D=7 F=1", "NECx1 D=7 S=7 F=1"},
      {"NECx2", "D=255 F=1", "NECx2 D=255 S=255 F=1"}, {"RC5", "D=3 F=4", "RC5 D=3 F=4 T=0"},
      {"RC6", "D=3 F=4 T=1", "RC6 D=3 F=4 T=1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_signal(*render(c.name, c.given)), c.completed) << c.name << " " << c.given;
  }
}

TEST(Format, NamesAndCutsToFit) {
  EXPECT_EQ(named(IrpDecode{}), "unknown");
  IrpDecode decode;
  EXPECT_EQ(decode_signal(*render("Sony20", "D=31 S=255 F=127"), &decode),
            "Sony20 D=31 S=255 F=127");
  char small[9];
  EXPECT_EQ(irp_format_decode(decode, small, sizeof small), 8u);
  EXPECT_STREQ(small, "Sony20 D");
  EXPECT_EQ(irp_format_decode(decode, small, 0), 0u);
}

// Word for word the lines the toolkit's own engine rendered before the
// table took over, one per protocol, off the defaults where there are any.
TEST(Render, TheElevenRowsRenderTheLinesTheyAlwaysDid) {
  struct Case {
    const char* name;
    const char* parameters;
    const char* line;
  };
  const Case cases[] = {
      {"NEC1", "D=4 F=8",
       "0000 006C 0022 0002 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 0041 0016 0041 0016 0041 "
       "0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0041 0016 0041 0016 0041 "
       "0016 0041 0016 05F7 015B 0057 0016 0E6C"},
      {"NEC2", "D=4 S=1 F=8",
       "0000 006C 0000 0022 015B 00AD 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0041 0016 0041 0016 0041 "
       "0016 0041 0016 06FB"},
      {"NECx1", "D=7 F=9",
       "0000 006C 0022 0003 00AD 00AD 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 0041 0016 0041 0016 0041 "
       "0016 0041 0016 06FB 00AD 00AD 0016 0016 0016 0E98"},
      {"NECx2", "D=7 S=3 F=255",
       "0000 006C 0000 0022 00AD 00AD 0016 0041 0016 0041 0016 0041 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0016 0016 0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0016 0016 0041 0016 0041 0016 0041 0016 0041 0016 0041 0016 0041 0016 "
       "0041 0016 0041 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 "
       "0016 0016 0016 0726"},
      {"RC5", "D=31 F=127 T=1",
       "0000 0073 0000 000D 0040 0040 0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 "
       "0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 0020 0CA8"},
      {"RC6", "D=0 F=12 T=1",
       "0000 0073 0000 0014 0060 0020 0010 0020 0010 0010 0010 0010 0030 0030 0010 0010 0010 "
       "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
       "0010 0010 0020 0010 0010 0020 0010 0010 0010 0BCD"},
      {"Sony12", "D=1 F=21",
       "0000 0068 0000 000D 0060 0018 0030 0018 0018 0018 0030 0018 0018 0018 0030 0018 0018 "
       "0018 0018 0018 0030 0018 0018 0018 0018 0018 0018 0018 0018 0408"},
      {"Sony15", "D=84 F=46",
       "0000 0068 0000 0010 0060 0018 0018 0018 0030 0018 0030 0018 0030 0018 0018 0018 0030 "
       "0018 0018 0018 0018 0018 0018 0018 0030 0018 0018 0018 0030 0018 0018 0018 0030 0018 "
       "0018 0330"},
      {"Sony20", "D=26 S=73 F=50",
       "0000 0068 0000 0015 0060 0018 0018 0018 0030 0018 0018 0018 0018 0018 0030 0018 0030 "
       "0018 0018 0018 0018 0018 0030 0018 0018 0018 0030 0018 0030 0018 0030 0018 0018 0018 "
       "0018 0018 0030 0018 0018 0018 0018 0018 0030 0018 0018 0210"},
      {"JVC", "D=3 F=23",
       "0000 006D 0012 0011 013F 00A0 0014 003C 0014 003C 0014 0014 0014 0014 0014 0014 0014 "
       "0014 0014 0014 0014 0014 0014 003C 0014 003C 0014 003C 0014 0014 0014 003C 0014 0014 "
       "0014 0014 0014 0014 0014 0382 0014 003C 0014 003C 0014 0014 0014 0014 0014 0014 0014 "
       "0014 0014 0014 0014 0014 0014 003C 0014 003C 0014 003C 0014 0014 0014 003C 0014 0014 "
       "0014 0014 0014 0014 0014 0382"},
      {"Panasonic", "D=2 S=32 F=61",
       "0000 0070 0000 0032 0080 0040 0010 0010 0010 0030 0010 0010 0010 0010 0010 0010 0010 "
       "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0030 "
       "0010 0010 0010 0010 0010 0010 0010 0030 0010 0010 0010 0010 0010 0010 0010 0010 0010 "
       "0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0010 0030 0010 0010 "
       "0010 0010 0010 0030 0010 0010 0010 0030 0010 0030 0010 0030 0010 0030 0010 0010 0010 "
       "0010 0010 0030 0010 0030 0010 0030 0010 0030 0010 0030 0010 0010 0010 0010 0010 0010 "
       "0010 0ACD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_line(c.name, c.parameters), c.line) << c.name << " " << c.parameters;
  }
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
  const Case cases[] = {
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
std::vector<std::int64_t> spread(std::int64_t max, std::int64_t steps) {
  std::vector<std::int64_t> values = {0, max};
  if (max >= 1) values.insert(values.end(), {1, max - 1});
  for (std::int64_t i = 1; i < steps; ++i) values.push_back(max * i / steps);
  return values;
}

// Values by the row's parameters, in their order.
std::string values_text(const IrpCode& code, const std::vector<std::int64_t>& values) {
  std::string text;
  for (std::size_t n = 0; n < values.size(); ++n) {
    IrpParameterInfo info;
    irp_code_parameter(code, n, &info);
    text += (n > 0 ? " " : "") + std::string(info.name) + "=" + std::to_string(values[n]);
  }
  return text;
}

// Every one of the eleven over its ranges: render to a CCF line the client
// sends, read it back, decode it against the whole table to the same row
// and values.
TEST(RoundTrip, EveryOldRowOverItsRanges) {
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    IrpCode code;
    ASSERT_TRUE(irp_code_for_protocol(name, &code));
    const std::size_t count = irp_code_parameter_count(code);
    std::vector<std::vector<std::int64_t>> ranges;
    for (std::size_t n = 0; n < count; ++n) {
      IrpParameterInfo info;
      irp_code_parameter(code, n, &info);
      ranges.push_back(spread(info.max, 7));
    }
    std::vector<std::size_t> at(count, 0);
    int failures = 0;
    for (bool more = true; more;) {
      std::vector<std::int64_t> values;
      for (std::size_t n = 0; n < count; ++n) values.push_back(ranges[n][at[n]]);
      const std::string given = values_text(code, values);
      const std::string line = render_line(name, given);
      const std::string want = std::string(name) + " " + given;
      const std::string got = decode_line(line);
      const bool sendable = is_valid_ccf(line.c_str()) && ccf_word_value(line.c_str() + 5) != 0;
      if (got != want || !sendable) {
        ADD_FAILURE() << want << " came back as " << got << (sendable ? "" : ", not sendable")
                      << "\n"
                      << line;
        if (++failures == 5) return;
      }
      more = false;
      for (std::size_t n = 0; n < count && !more; ++n) {
        more = ++at[n] < ranges[n].size();
        if (!more) at[n] = 0;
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
    // A lone NEC frame learned 5% fast is nearer Pioneer's 40 kHz than
    // NEC's 38.4 kHz, and nothing else tells them apart: the nearest wins.
    const char* expected_fast = nullptr;
  };
  const std::vector<Code> codes = {
      {"NEC1", "D=4 F=8", "NEC1 D=4 S=251 F=8", "NEC1 D=4 S=251 F=8"},
      {"NEC1", "D=255 S=0 F=255", "NEC1 D=255 S=0 F=255", "NEC1 D=255 S=0 F=255"},
      // The once part alone is the frame without its repeat: NEC1's shape.
      {"NEC2", "D=0 S=0 F=0", "NEC2 D=0 S=0 F=0", "NEC1 D=0 S=0 F=0", "Pioneer D=0 S=0 F=0"},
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
      for (const Error& error : errors) {
        for (double carrier : carriers) {
          const std::string expected = carrier > 1 && code.expected_fast != nullptr
                                           ? code.expected_fast
                                       : placement == Placement::kOnceOnly ? code.expected_once_only
                                                                           : code.expected;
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

// The row and values of a decode rendered again; false when it does not render.
bool rendered_again(const IrpDecode& decode, IrSignal* signal) {
  IrpCode code;
  char why[kMaxProblemText];
  if (decode.decoder == nullptr || !irp_code_for_protocol(decode.decoder->name, &code)) {
    return false;
  }
  for (std::uint8_t n = 0; n < decode.value_count; ++n) {
    IrpParameterInfo info;
    irp_code_parameter(code, n, &info);
    if (info.fixed) continue;
    const std::string value = std::string(info.name) + "=" + std::to_string(decode.values[n]);
    if (!irp_code_value(&code, value, why, sizeof why)) return false;
  }
  return irp_code_render(code, signal, nullptr, why, sizeof why);
}

// Whether the first `count` durations of `signal` are each within the
// windows of the same duration of `model`'s signal, as sent from its start
// (once part, then the repeat part over and over) or from its repeat part;
// the signal's very last gap is free.
bool reads_like(const IrSignal& signal, std::size_t count, const IrSignal& model) {
  const std::size_t total = signal.once_length + signal.repeat_length;
  for (const bool from_start : {true, false}) {
    const std::size_t once = from_start ? model.once_length : 0;
    const std::size_t repeat = model.repeat_length;
    bool close = true;
    for (std::size_t i = 0; close && i < count; ++i) {
      if (i + 1 == total) break;
      std::size_t at = i;
      if (at >= once) {
        if (repeat == 0) {
          close = false;
          break;
        }
        at = model.once_length + (at - once) % repeat;
      }
      const double ratio = signal.durations[i] / model.durations[at];
      close = ratio > 0.7 && ratio < 1.45;
    }
    if (close) return true;
  }
  return false;
}

// Signals that are near a protocol but wrong name no row; or the row whose
// code the changed signal is (one bit of NEC1's ~F flipped is an
// NEC1-Yamaha code); or, by the decode's rules, the row whose frames a
// signal starts with, the rest unread, toggles read from the first frame.
TEST(WrongSignals, AreUnknownOrTheRowTheyReallyAre) {
  // Flip bit `k` (a 1-unit space to 3 units, or back) of a pulse-distance frame.
  const auto flip = [](Durations part, std::size_t k) {
    double& space = part[2 + 2 * k + 1];
    space = space == 564 || space == 432 || space == 525 ? space * 3 : space / 3;
    return part;
  };
  struct Named {
    std::string what;
    std::unique_ptr<IrSignal> signal;
    std::string expected;
  };
  std::vector<Named> table;
  const auto nec1 = render("NEC1", "D=4 F=8");
  table.push_back({"NEC1 with ~F failing",
                   made_of(flip(once_part(*nec1), 24), repeat_part(*nec1), 38400),
                   "NEC1-Yamaha D=4 S=251 F=8 Y=2"});
  table.push_back({"NEC1 with F failing ~F",
                   made_of(flip(once_part(*nec1), 16), repeat_part(*nec1), 38400),
                   "NEC1-Yamaha D=4 S=251 F=9 Y=2"});
  const auto panasonic = render("Panasonic", "D=1 S=2 F=3");
  table.push_back({"Panasonic with a D bit flipped",
                   made_of({}, flip(repeat_part(*panasonic), 16), 37000), "unknown"});
  table.push_back({"Panasonic with a check bit flipped",
                   made_of({}, flip(repeat_part(*panasonic), 44), 37000), "unknown"});
  table.push_back({"Panasonic with a constant bit flipped",
                   made_of({}, flip(repeat_part(*panasonic), 1), 37000), "unknown"});
  const auto necx1 = render("NECx1", "D=6 F=1");
  Durations old_ditto = repeat_part(*necx1);
  old_ditto[3] = 564;  // D:1 instead of ~D:1
  old_ditto.back() += 2 * 564;
  table.push_back({"NECx1 with the older documents' repeat bit",
                   made_of(once_part(*necx1), old_ditto, 38400), "NECx-f16 D=6 S=6 F=1 E=254"});
  table.push_back({"NEC1's ditto alone", made_of({}, repeat_part(*nec1), 38400), "unknown"});
  table.push_back({"NEC1's ditto before its frame",
                   made_of(repeat_part(*nec1), once_part(*nec1), 38400), "unknown"});
  table.push_back({"NEC1's frame after a ditto in the repeat part",
                   made_of(once_part(*nec1), joined(repeat_part(*nec1), once_part(*nec1)), 38400),
                   "NEC1 D=4 S=251 F=8"});
  table.push_back({"NEC1's ditto after an NECx frame",
                   made_of(once_part(*necx1), repeat_part(*nec1), 38400), "NECx1 D=6 S=6 F=1"});
  const auto jvc = render("JVC", "D=3 F=9");
  table.push_back(
      {"JVC frames without a lead-in", made_of({}, repeat_part(*jvc), 38000), "JVC D=3 F=9"});
  const auto rc5a = render("RC5", "D=1 F=2");
  const auto rc5b = render("RC5", "D=1 F=3");
  // The first of two codes is named; the second is another decode's (irp_decode_codes).
  table.push_back({"two RC5 codes in one", made_of(repeat_part(*rc5a), repeat_part(*rc5b), 36000),
                   "RC5 D=1 F=2 T=0"});
  const auto rc5t = render("RC5", "D=1 F=2 T=1");
  table.push_back({"RC5 frames with two toggles",
                   made_of(repeat_part(*rc5a), repeat_part(*rc5t), 36000), "RC5 D=1 F=2 T=0"});
  table.push_back({"nothing", made_of({}, {}, 38000), "unknown"});
  Durations not_numbers = repeat_part(*rc5a);
  not_numbers.back() = std::nan("");
  table.push_back({"RC5 ending in a NaN gap", made_of({}, not_numbers, 36000), "unknown"});
  not_numbers = repeat_part(*rc5a);
  not_numbers[3] = std::nan("");
  table.push_back({"RC5 with a NaN mid-frame", made_of({}, not_numbers, 36000), "unknown"});
  table.push_back({"RC5 at 30 kHz", made_of({}, repeat_part(*rc5a), 30000), "unknown"});
  table.push_back({"RC5 at 40 kHz", made_of({}, repeat_part(*rc5a), 40000), "unknown"});
  auto counted_past_the_end = made_of({}, repeat_part(*rc5a), 36000);
  counted_past_the_end->once_length = kMaxCcfBursts;
  table.push_back({"counts past the room", std::move(counted_past_the_end), "unknown"});
  table.push_back(
      {"noise", made_of({}, {300, 1900, 4100, 700, 150, 150, 9000, 30000}, 38000), "unknown"});

  // For every protocol: a bit too few, a bit too many, a lead-in far off, a
  // mark twice as long in mid-frame, the closing gap cut short.
  for (const char* name : kNames) {
    IrpCode code;
    std::string error;
    ASSERT_TRUE(code_for(name, "D=5 F=10", &code, &error));
    const bool takes_s = irp_code_value(&code, "S=3", nullptr, 0);
    const auto exact = render(name, takes_s ? "D=5 S=3 F=10" : "D=5 F=10");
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
    table.push_back({n + " with a pair too few", rebuilt(fewer), "unknown"});
    Durations more = frame;
    more.insert(more.begin() + static_cast<long>(middle), frame.begin() + static_cast<long>(middle),
                frame.begin() + static_cast<long>(middle) + 2);
    table.push_back({n + " with a pair too many", rebuilt(more), "unknown"});
    // Not to 0.5: NEC's halved is NECx's.
    for (double factor : {0.4, 2.5}) {
      Durations lead = frame;
      lead[0] *= factor;
      table.push_back(
          {n + " with its first mark x" + std::to_string(factor), rebuilt(lead), "unknown"});
    }
    Durations space = frame;
    space[1] *= 2.2;
    table.push_back({n + " with its first space x2.2", rebuilt(space), "unknown"});
    // The longest mark from mid-frame on: doubling a short one can make a
    // valid long one.
    std::size_t longest = middle;
    for (std::size_t i = middle; i + 1 < frame.size(); i += 2) {
      if (frame[i] > frame[longest]) longest = i;
    }
    Durations doubled = frame;
    doubled[longest] *= 2;
    table.push_back({n + " with a mark twice as long mid-frame", rebuilt(doubled), "unknown"});
    Durations cut = frame;
    cut.back() = frame[frame.size() - 2] * 3;
    // The signal's last gap may be any length (a learner stops early); a
    // frame's gap before more of the code may not.
    table.push_back({n + " with its closing gap cut short", rebuilt(cut),
                     in_once ? "unknown" : decode_signal(*exact)});
  }
  auto again = std::make_unique<IrSignal>();
  for (const Named& c : table) {
    IrpDecode decode;
    const std::string got = decode_signal(*c.signal, &decode);
    // A row the IRP database adds may name the changed signal when it is
    // that row's code (RC5's first space doubled is AdNotam's lead-in).
    if (got != c.expected && decode.decoder != nullptr && decode.decoder->added &&
        rendered_again(decode, again.get()) &&
        reads_like(*c.signal, c.signal->once_length + c.signal->repeat_length, *again)) {
      continue;
    }
    EXPECT_EQ(got, c.expected) << c.what << " unread " << decode.unread << "\n"
                               << ccf_text(*c.signal);
  }
}

// One duration of a code stretched or shrunk: the decode stays, or is
// unknown, or names the code the changed signal really is (a Sony mark of
// one unit doubled is a one bit); it never names a code whose own render
// differs from what the decode read by more than its windows allow.
TEST(WrongSignals, OneDurationChangedIsNeverAGuess) {
  const char* const sets[] = {"D=5 S=3 F=10", "D=0 S=0 F=0", "D=31 S=255 F=127 T=1"};
  auto changed = std::make_unique<IrSignal>();
  auto again = std::make_unique<IrSignal>();
  for (const char* name : kNames) {
    for (const char* set : sets) {
      // The set's values that the row takes, at most its largest.
      IrpCode code;
      ASSERT_TRUE(irp_code_for_protocol(name, &code));
      std::string values;
      std::istringstream in(set);
      for (std::string value; in >> value;) {
        for (std::size_t n = 0; n < irp_code_parameter_count(code); ++n) {
          IrpParameterInfo info;
          irp_code_parameter(code, n, &info);
          if (value[0] != info.name[0]) continue;
          const long long v = std::min<long long>(std::stoll(value.substr(2)), info.max);
          values += value.substr(0, 2) + std::to_string(v) + " ";
        }
      }
      const auto exact = render(name, values);
      IrpDecode original;
      const std::string original_text = decode_signal(*exact, &original);
      const std::size_t count = exact->once_length + exact->repeat_length;
      for (std::size_t at = 0; at < count; ++at) {
        for (double factor : {0.5, 0.7, 1.4, 2.0, 3.0}) {
          *changed = *exact;
          changed->durations[at] *= factor;
          IrpDecode decode;
          const std::string text = decode_signal(*changed, &decode);
          if (decode.decoder == nullptr || text == original_text) continue;
          ASSERT_TRUE(rendered_again(decode, again.get())) << text;
          // The database's relaxed readings, for decoding only (JVC_squashed:
          // JVC frames closer together), read gaps by a wider window.
          const IrpProtocol* named = irp_protocol_at(static_cast<std::size_t>(decode.row));
          if (decode.decoder->added && named->facts.decode_only) continue;
          EXPECT_TRUE(reads_like(*changed, count - decode.unread, *again))
              << original_text << " with duration " << at << " x" << factor << " read as " << text;
        }
      }
    }
  }
}

// Near relatives, told apart by the shape of the parts: which row, and how
// many of its frames from the intro and from the repeat.
TEST(Ambiguity, PartsTellRelativesApart) {
  const auto nec1 = render("NEC1", "D=4 F=8");
  const auto necx1 = render("NECx1", "D=4 F=8");
  const auto jvc = render("JVC", "D=3 F=9");
  struct Case {
    const char* what;
    std::unique_ptr<IrSignal> signal;
    const char* expected;
    int intro, repeats;
  };
  const Durations frame = once_part(*nec1);
  const Durations ditto = repeat_part(*nec1);
  Case cases[] = {
      {"frame, then dittos", made_of(frame, joined(ditto, ditto), 38400), "NEC1 D=4 S=251 F=8", 1,
       2},
      {"frame and a ditto in the once part", made_of(joined(frame, ditto), ditto, 38400),
       "NEC1 D=4 S=251 F=8", 1, 2},
      {"frame and ditto in the repeat part", made_of({}, joined(frame, ditto), 38400),
       "NEC1 D=4 S=251 F=8", 1, 1},
      {"frame in both parts", made_of(frame, frame, 38400), "NEC2 D=4 S=251 F=8", 0, 2},
      {"frame alone in the repeat part", made_of({}, frame, 38400), "NEC2 D=4 S=251 F=8", 0, 1},
      {"frames twice in the repeat part", made_of({}, joined(frame, frame), 38400),
       "NEC2 D=4 S=251 F=8", 0, 2},
      {"NECx frame and its repeat", made_of(once_part(*necx1), repeat_part(*necx1), 38400),
       "NECx1 D=4 S=4 F=8", 1, 1},
      {"NECx frame alone in the repeat part", made_of({}, once_part(*necx1), 38400),
       "NECx2 D=4 S=4 F=8", 0, 1},
      {"JVC as rendered", made_of(once_part(*jvc), repeat_part(*jvc), 38000), "JVC D=3 F=9", 1, 1},
      {"JVC with its lead-in in the repeat part", made_of({}, once_part(*jvc), 38000),
       "JVC D=3 F=9", 1, 0},
  };
  for (const Case& c : cases) {
    IrpDecode decode;
    EXPECT_EQ(decode_signal(*c.signal, &decode), c.expected) << c.what;
    EXPECT_EQ(decode.intro_frames, c.intro) << c.what;
    EXPECT_EQ(decode.repeat_frames, c.repeats) << c.what;
    EXPECT_EQ(decode.unread, 0u) << c.what;
  }
}

// From REAL-CODES.md, digit for digit: the rendered RC5 code is the
// published one up to the rounding of its last gap. (The decodes of the
// sample files are held in tests/irp/decode_test.cpp.)
TEST(RealCodes, TheRenderIsThePublishedCode) {
  const std::string published =
      "0000 0073 0000 000B 0020 0020 0040 0020 0020 0020 0020 0020 0020 0040 0020 0020 0040 "
      "0020 0020 0020 0020 0040 0040 0020 0020 0CC5";
  const std::string line = render_line("RC5", "D=3 F=4");
  EXPECT_EQ(line.substr(0, published.size() - 4), published.substr(0, published.size() - 4));
  EXPECT_EQ(decode_line(published), "RC5 D=3 F=4 T=0");
}

}  // namespace
