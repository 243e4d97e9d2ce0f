// SPDX-License-Identifier: MIT
#include "formats/raw.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/format_test_support.h"

namespace {

// Feeds raw timing text in several layouts (C arrays, signed lists, IRSend commands and decoded
// NEC lines) to the raw reader and checks the codes or the reported problems. This helper does one
// full read, begin, lines, end, and hands back what was collected; the tests below go through it.
// The write test sends one code through each output layout and reads the text back with the same
// helper, so reader and writer are held to the same notation.
Collected read_raw(const std::string& text, bool add_final_gap = true, std::size_t chunk = 0) {
  // Keeps its state between calls, including the sink of a Collected that is gone by then, so
  // raw_begin must run before any line is fed.
  static RawReader reader;
  Collected seen;
  raw_begin(&reader, seen.sink(), add_final_gap);
  feed_lines(&reader, raw_line, text, chunk);
  // Needed for a list that is still open when the text runs out: no further line comes to show
  // that it is not closed.
  raw_end(&reader);
  return seen;
}

struct ReadCase {
  const char* label;
  const char* text;
  const char* name;
  const char* expected;  // describe(), or a fragment of the reason
  bool converts;
  // Compared exactly, so 0 also states that the reader mended nothing.
  unsigned flags;
};

// In decoded lines a 16-bit address splits into low byte D and high byte S: 0xF300 gives D=0
// S=243. An 8-bit address gets its complement as S: 4 gives 251. Command 0xBA45 is 0x45 with its
// complement, so plain F=69, but 0x1234 is not such a pair and gives F=52 E=18. An IRSend carrier
// of 36 is taken as kHz, 38000 as Hz.
const ReadCase kReadCases[] = {
    {"c_array", "uint16_t rawData[4] = {9000, 4500, 560, 40000};", "rawData",
     "0Hz | 9000 -4500 560 -40000", true, 0},
    {"c_array_over_lines", "const uint16_t power[] = {\n  9000, 4500,\n  560, 40000\n};", "power",
     "0Hz | 9000 -4500 560 -40000", true, 0},
    {"c_array_ending_on_a_mark", "uint16_t rawData[3] = {9000, 4500, 560};  // NEC lead", "rawData",
     "0Hz | 9000 -4500 560 -100000", true, kCodeFinalGapAdded},
    {"signed_list", "[9000, -4500, 560, -40000]", "", "0Hz | 9000 -4500 560 -40000", true, 0},
    {"signed_list_named", "Power: [9000, -4500, 560, -40000]", "Power",
     "0Hz | 9000 -4500 560 -40000", true, 0},
    {"signed_list_inverted", "[-9000, 4500, -560, 40000]", "", "0Hz | 9000 -4500 560 -40000", true,
     kCodeSignsInverted},
    {"signed_list_joins_neighbours", "[9000, -4000, -500, 560, -40000]", "",
     "0Hz | 9000 -4500 560 -40000", true, kCodeDurationsJoined},
    {"irsend", "IRSend 38000,9185,4490,580,40000", "", "38000Hz | 9185 -4490 580 -40000", true, 0},
    {"irsend_named_khz", "Vol up: IRsend 36,889,889", "Vol up", "36000Hz | 889 -889", true, 0},
    {"decoded_16_bit_address", "Protocol=NEC Address=0xF300 Command=0x91", "",
     "NEC1 D=0 S=243 F=145", true, 0},
    {"decoded_8_bit_address", "Power: Protocol=NEC Address=0x4 Command=0x8 Raw-Data=0xF708FB04",
     "Power", "NEC1 D=4 S=251 F=8", true, 0},
    {"decoded_colon_form", "NEC: address=0xFF00, command=0xBA45", "", "NEC1 D=0 S=255 F=69", true,
     0},
    {"decoded_16_bit_command", "NEC: address=0x10, command=0x1234", "",
     "NEC1-f16 D=16 S=239 F=52 E=18", true, 0},
    {"decoded_other_protocol", "Protocol=SONY Address=0x1 Command=0x15", "", "only NEC", false, 0},
    {"decoded_too_wide", "NEC: address=0x10000, command=0x1", "", "0..0xFFFF", false, 0},
    {"zero_duration", "[9000, 0, 560]", "", "'0' is not a duration", false, 0},
    {"word_in_list", "uint16_t r[2] = {9000, x};", "r", "'x' is not a duration", false, 0},
    {"empty_list", "uint16_t r[0] = {};", "r", "an empty list", false, 0},
    {"irsend_without_carrier", "IRSend 9000", "", "carrier in Hz", false, 0},
    {"irsend_signed", "IRSend 38000,9000,-4500", "", "no sign", false, 0},
    {"not_raw", "hello there", "", "not a raw list", false, 0},
    {"unclosed", "uint16_t r[3] = {1, 2, 3,", "r", "not closed", false, 0},
};

class RawRead : public testing::TestWithParam<ReadCase> {};

TEST_P(RawRead, GivesTheCodeOrTheReason) {
  const ReadCase& c = GetParam();
  // Each case is read twice, with different chunk arguments, and must give the same result.
  for (std::size_t chunk : {0, 3}) {
    const Collected seen = read_raw(c.text, true, chunk);
    if (c.converts) {
      ASSERT_EQ(seen.codes.size(), 1u) << describe(seen.problems);
      EXPECT_TRUE(seen.problems.empty()) << describe(seen.problems);
      EXPECT_EQ(describe(*seen.codes[0]), c.expected);
      EXPECT_STREQ(seen.codes[0]->name, c.name);
      EXPECT_EQ(seen.codes[0]->flags, c.flags);
      // A list spread over several lines is reported at the line where it opens.
      EXPECT_EQ(seen.codes[0]->line, 1);
    } else {
      // One bad list gives exactly one problem, even when it has several values, and no partial
      // code.
      ASSERT_EQ(seen.problems.size(), 1u);
      EXPECT_TRUE(seen.codes.empty());
      EXPECT_NE(seen.problems[0].reason.find(c.expected), std::string::npos)
          << seen.problems[0].reason;
      EXPECT_EQ(seen.problems[0].name, c.name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RawRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           return std::string(info.param.label);
                         });

// The same text converts in the table above, where add_final_gap is true and a gap of 100000 is
// added.
TEST(RawRead, OddCountIsRefusedWhenAGapIsRequired) {
  const Collected seen = read_raw("uint16_t rawData[3] = {9000, 4500, 560};", false);
  EXPECT_TRUE(seen.codes.empty());
  ASSERT_EQ(seen.problems.size(), 1u);
  EXPECT_NE(seen.problems[0].reason.find("3 durations end on a mark"), std::string::npos);
}

// A decoded line inside a comment gives no code, and plain variables such as address give no
// problem, although other unknown text is reported.
TEST(RawRead, ALibrarysDumpReadsAsItsCodesAndNothingElse) {
  // Declarations and comments around the arrays, as a library prints them.
  const Collected seen = read_raw(
      "// Protocol=NEC Address=0x4 Command=0x8\n"
      "uint16_t rawData[4] = {9000, 4500, 560, 40000};  // NEC FB04\n"
      "uint16_t address = 0x4;\n"
      "uint16_t command = 0x8;\n"
      "\n"
      "uint16_t second[2] = {\n"
      "  889, 889 };\n"
      "[100, -200]\n");
  ASSERT_EQ(seen.codes.size(), 3u) << describe(seen.problems);
  EXPECT_TRUE(seen.problems.empty()) << describe(seen.problems);
  EXPECT_STREQ(seen.codes[1]->name, "second");
  EXPECT_EQ(seen.codes[1]->line, 6);
  EXPECT_EQ(seen.codes[2]->line, 8);
}

TEST(RawWrite, EachLayoutReadsBackTheSameDurations) {
  static NamedCode code;
  code_clear(&code, 1);
  code_set_name(&code, "Vol up", 6);
  // The fraction in 9000.4 must be rounded away in the text, and 108000 is too large for 16 bits,
  // so the C array has to be declared uint32_t.
  const double durations[] = {9000.4, 4500, 560, 108000};
  for (std::size_t i = 0; i < 4; ++i) code.durations[i] = durations[i];
  code.duration_count = 4;
  // None of the expected texts carries the repeat position, so after reading back all four
  // durations stand in the repeat part.
  code.repeat_from = 2;
  code.frequency_hz = 38400;
  struct Case {
    RawLayout layout;
    const char* text;
    const char* name;
  };
  // The C array needs a valid identifier, so the blank in the name becomes an underscore and stays
  // one when read back.
  const Case cases[] = {
      {RawLayout::kCArray, "uint32_t Vol_up[4] = {9000, 4500, 560, 108000};\n", "Vol_up"},
      {RawLayout::kSignedList, "Vol up: [9000, -4500, 560, -108000]\n", "Vol up"},
      {RawLayout::kIrSend, "Vol up: IRSend 38400,9000,4500,560,108000\n", "Vol up"},
  };
  for (const Case& c : cases) {
    std::string text;
    // The writer may deliver a line in several pieces; each is appended to the string passed as
    // context.
    TextSink sink{[](void* context, const char* bytes, std::size_t length) {
                    static_cast<std::string*>(context)->append(bytes, length);
                  },
                  &text};
    static RawWriter writer;
    raw_write_begin(&writer, sink, c.layout);
    char why[kCodeReasonRoom];
    ASSERT_TRUE(raw_write_code(&writer, code, why, sizeof why)) << why;
    raw_write_end(&writer);
    EXPECT_EQ(text, c.text);
    const Collected seen = read_raw(text);
    ASSERT_EQ(seen.codes.size(), 1u) << text << describe(seen.problems);
    EXPECT_STREQ(seen.codes[0]->name, c.name);
    // Compares from the bar onwards, because the carrier before it survives just in the IRSend
    // layout.
    EXPECT_EQ(describe(*seen.codes[0]).substr(describe(*seen.codes[0]).find('|')),
              "| 9000 -4500 560 -108000");
  }
}

}  // namespace
