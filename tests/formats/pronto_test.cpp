// SPDX-License-Identifier: MIT
#include "formats/pronto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "formats/format_test_support.h"

namespace {

// Runs Pronto hex text through the single-code reader, the line-by-line file reader and the
// writer, and compares what comes out with known values. The read table covers short forms,
// learned codes and refusals. The write table makes a round trip: text to NamedCode, to a written
// line, and back through the file reader. The codes, readers and writers are function statics that
// keep their contents between runs, so each use starts with code_clear, pronto_begin or
// pronto_write_begin.
struct ReadCase {
  const char* label;
  const char* text;
  // Checked for refused text too: 0100 is still reported as kUnmodulated and 1234 as kUnknown,
  // while text that does not split into groups of four hex digits gives kNone.
  ProntoForm form;
  const char* expected;  // describe() of the code, or a fragment of the reason
  // Chooses what expected is compared with: the whole describe() text when true, a piece of the
  // reason when false.
  bool converts;
};

// Short forms as posts give them, with their decodes (IR-FORMATS.md).
const ReadCase kReadCases[] = {
    {"rc6_as_posted", "6000 0000 0000 0001 0030 00D1", ProntoForm::kRc6, "RC6 D=48 F=209", true},
    {"rc5_without_blanks", "5000000000000001000D000D", ProntoForm::kRc5, "RC5 D=13 F=13", true},
    {"rc5_top_of_range", "5000 0073 0000 0001 001F 007F", ProntoForm::kRc5, "RC5 D=31 F=127", true},
    {"rc5x", "5001 0073 0000 0002 0005 0010 0020 0000", ProntoForm::kRc5x, "RC5x D=5 S=16 F=32",
     true},
    {"nec1", "900A 006D 0000 0001 04FB 08F7", ProntoForm::kNec1, "NEC1 D=4 S=251 F=8", true},
    {"nec1_lower_case_mixed_groups", "900a006d 00000001 20df 10ef", ProntoForm::kNec1,
     "NEC1 D=32 S=223 F=16", true},
    {"unmodulated", "0100 0000 0000 0001 0010 0020", ProntoForm::kUnmodulated, "no carrier", false},
    {"rc6a", "6001 0000 0000 0001 0030 00D1", ProntoForm::kRc6a, "RC6A", false},
    {"nec1_bad_complement", "900A 006D 0000 0001 04FB 08F6", ProntoForm::kNec1, "low byte", false},
    {"rc5_device_out_of_range", "5000 0073 0000 0001 0020 0001", ProntoForm::kRc5, "out of range",
     false},
    {"rc6_wrong_pair_counts", "6000 0000 0001 0000 0030 00D1", ProntoForm::kRc6, "words 2 and 3",
     false},
    {"rc5_extra_word", "5000 0073 0000 0001 0001 0001 0001", ProntoForm::kRc5, "3 words", false},
    {"unknown_form", "1234 0000 0000 0001 0030 00D1", ProntoForm::kUnknown, "1234", false},
    {"three_words", "0000 006D 0000", ProntoForm::kLearned, "at least four", false},
    {"ragged_group", "0000 006D 000 0001 0010 0020", ProntoForm::kNone, "four hex digits", false},
    {"not_hex", "hello world", ProntoForm::kNone, "four hex digits", false},
    {"learned_zero_frequency", "0000 0000 0000 0001 0010 0020", ProntoForm::kLearned,
     "frequency word 0000", false},
    {"learned_zero_burst", "0000 006D 0000 0001 0010 0000", ProntoForm::kLearned, "burst 2 is 0000",
     false},
    {"learned_no_bursts", "0000 006D 0000 0000", ProntoForm::kLearned, "no bursts", false},
    // 0000 at 0x6D: a period of 26.295 us, 38029 Hz.
    {"learned", "0000 006D 0001 0001 0156 00AB 0015 0E48", ProntoForm::kLearned,
     "38029Hz 8993 -4497 | 552 -96137", true},
    {"learned_once_word_past_the_bursts", "0000 006D 0003 0000 0156 00AB", ProntoForm::kLearned,
     "38029Hz 8993 -4497 |", true},
};

class ProntoRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProntoRead, GivesTheFormAndTheCodeOrTheReason) {
  const ReadCase& c = GetParam();
  static NamedCode code;
  code_clear(&code, 1);
  // Starts true so that a refusal which forgets to clear it fails the test. The tests that expect
  // a conversion start from false for the same reason.
  bool converted = true;
  char why[kCodeReasonRoom];
  EXPECT_EQ(pronto_read_code(c.text, std::strlen(c.text), &code, &converted, why, sizeof why),
            c.form);
  // An assertion, because the code or the reason is worth comparing only once the outcome is the
  // expected one.
  ASSERT_EQ(converted, c.converts) << why;
  if (c.converts) {
    EXPECT_EQ(describe(code), c.expected);
  } else {
    EXPECT_NE(std::string(why).find(c.expected), std::string::npos) << why;
  }
}

// The Table prefix makes this suite Table/ProntoRead, so it does not clash with the plain
// ProntoRead tests below, which use another fixture class.
INSTANTIATE_TEST_SUITE_P(Table, ProntoRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           // The label becomes part of the test name, so it must be unique in its
                           // table and hold just letters, digits and underscores.
                           return std::string(info.param.label);
                         });

// The pair counts are 0000 and 000B: no once part and 11 repeat pairs, hence 22 durations and
// repeat_from 0.
TEST(ProntoRead, RealRc5CodeGivesItsDurationsAllInTheRepeatPart) {
  // REAL-CODES.md, the first row: RC5 device 3, function 4, at 0x73 (36.04 kHz).
  const char* text =
      "0000 0073 0000 000B 0020 0020 0040 0020 0020 0020 0020 0020 0020 0040 0020 0020 0040 "
      "0020 0020 0020 0020 0040 0040 0020 0020 0CC5";
  static NamedCode code;
  code_clear(&code, 1);
  bool converted = false;
  char why[kCodeReasonRoom];
  pronto_read_code(text, std::strlen(text), &code, &converted, why, sizeof why);
  ASSERT_TRUE(converted) << why;
  EXPECT_NEAR(code.frequency_hz, 36045, 1);
  ASSERT_EQ(code.duration_count, 22u);
  EXPECT_EQ(code.repeat_from, 0u);
  // A duration is burst count times frequency word times 0.241246 us: 32 * 115 * 0.241246 is about
  // 887.8 us.
  EXPECT_NEAR(code.durations[0], 32 * 115 * 0.241246, 1e-6);
  EXPECT_NEAR(code.durations[21], 0xCC5 * 115 * 0.241246, 1e-6);
  // The count of 11 pairs matches the 22 words and the last one is a gap, so nothing had to be
  // mended.
  EXPECT_EQ(code.flags, 0u);
}

TEST(ProntoRead, FlagsWhatItMended) {
  static NamedCode code;
  char why[kCodeReasonRoom];
  bool converted = false;
  code_clear(&code, 1);
  // The header promises 2 pairs, or 4 words, but 3 follow and the last is a mark. The reader adds
  // a gap to complete the pair and sets a flag for each of the two faults.
  const char* mark_last = "0000 006D 0000 0002 0156 00AB 0015";
  pronto_read_code(mark_last, std::strlen(mark_last), &code, &converted, why, sizeof why);
  ASSERT_TRUE(converted) << why;
  EXPECT_EQ(code.flags, kCodeFinalGapAdded | kCodeCountsDisagree);
  ASSERT_EQ(code.duration_count, 4u);
  EXPECT_EQ(code.durations[3], kAddedFinalGap);
}

TEST(ProntoFile, NamesCodesAndReportsBadLinesWhileTheRestConverts) {
  const std::string text =
      "# a comment\n"
      "\n"
      "Power: 900A 006D 0000 0001 04FB 08F7\r\n"
      "BEEF 5000 0073 0000 0001 000D 000D\n"
      "Vol: up = 6000 0000 0000 0001 0030 00D1\n"
      "just words\n"
      "Dimmer 0100 0000 0000 0001 0010 0020\n"
      "0000 006D 0000 0001 0156 00AB\n"
      "// another comment";
  // The result must not depend on how the text is cut up on its way to the reader, even with
  // pieces as small as one character.
  for (std::size_t chunk : {0, 1, 7}) {
    static ProntoReader reader;
    Collected seen;
    pronto_begin(&reader, seen.sink());
    feed_lines(&reader, pronto_line, text, chunk);
    ASSERT_EQ(seen.codes.size(), 4u) << describe(seen.problems);
    EXPECT_STREQ(seen.codes[0]->name, "Power");
    EXPECT_EQ(seen.codes[0]->line, 3);
    EXPECT_EQ(describe(*seen.codes[0]), "NEC1 D=4 S=251 F=8");
    // BEEF is itself four hex digits, yet it must be taken as the name and 5000 as the first word
    // of the code.
    EXPECT_STREQ(seen.codes[1]->name, "BEEF");
    EXPECT_EQ(describe(*seen.codes[1]), "RC5 D=13 F=13");
    // The name keeps its inner colon, because here the equals sign ends it.
    EXPECT_STREQ(seen.codes[2]->name, "Vol: up");
    EXPECT_STREQ(seen.codes[3]->name, "");
    EXPECT_EQ(seen.codes[3]->line, 8);
    ASSERT_EQ(seen.problems.size(), 2u);
    EXPECT_EQ(seen.problems[0].line, 6);
    EXPECT_EQ(seen.problems[1].line, 7);
    // A refused line still reports its name, so the user can tell which code was lost.
    EXPECT_EQ(seen.problems[1].name, "Dimmer");
    EXPECT_NE(seen.problems[1].reason.find("unmodulated"), std::string::npos);
  }
}

struct WriteCase {
  const char* label;
  const char* read_text;  // a code to read, write and read back
  const char* written;    // the line written for it
};

// A short form read with frequency word 0000 is written with a real one: RC5 and RC6 both come
// back with 0073. The other rows must come back word for word.
const WriteCase kWriteCases[] = {
    {"nec1_short", "900A 006D 0000 0001 04FB 08F7", "K: 900A 006D 0000 0001 04FB 08F7\n"},
    {"rc5_short", "5000 0000 0000 0001 000D 000D", "K: 5000 0073 0000 0001 000D 000D\n"},
    {"rc5x_short", "5001 0073 0000 0002 0005 0010 0020 0000",
     "K: 5001 0073 0000 0002 0005 0010 0020 0000\n"},
    {"rc6_short", "6000 0000 0000 0001 0030 00D1", "K: 6000 0073 0000 0001 0030 00D1\n"},
    {"learned", "0000 006D 0001 0001 0156 00AB 0015 0E48",
     "K: 0000 006D 0001 0001 0156 00AB 0015 0E48\n"},
};

class ProntoWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ProntoWrite, WritesWhatReadsBackTheSame) {
  const WriteCase& c = GetParam();
  static NamedCode code;
  code_clear(&code, 1);
  code_set_name(&code, "K", 1);
  bool converted = false;
  char why[kCodeReasonRoom];
  pronto_read_code(c.read_text, std::strlen(c.read_text), &code, &converted, why, sizeof why);
  ASSERT_TRUE(converted) << why;
  static ProntoWriter writer;
  char text[512];
  BufferText buffer{text, sizeof text};
  pronto_write_begin(&writer, buffer_sink(&buffer));
  ASSERT_TRUE(pronto_write_code(&writer, code, why, sizeof why)) << why;
  pronto_write_end(&writer);
  // Compares the whole output, so a header or trailer added by begin or end would fail here too.
  EXPECT_STREQ(text, c.written);
  static ProntoReader reader;
  Collected seen;
  pronto_begin(&reader, seen.sink());
  feed_lines(&reader, pronto_line, text);
  ASSERT_EQ(seen.codes.size(), 1u) << describe(seen.problems);
  // The code read back is compared with the one first read, not with the text, so a filled-in
  // frequency word does not count as a difference.
  EXPECT_EQ(describe(*seen.codes[0]), describe(code));
  EXPECT_STREQ(seen.codes[0]->name, "K");
}

INSTANTIATE_TEST_SUITE_P(Table, ProntoWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           return std::string(info.param.label);
                         });

// The same code is written twice: first with parameters alone, which must be refused, then with
// durations added, which must give a learned code.
TEST(ProntoWrite, FallsBackToLearnedOrSaysWhy) {
  static NamedCode code;
  code_clear(&code, 1);
  code_set_protocol(&code, "RC5");
  code_add_parameter(&code, "D", 3);
  code_add_parameter(&code, "F", 4);
  code_add_parameter(&code, "T", 1);  // 5000 has no toggle: needs the durations
  static ProntoWriter writer;
  char text[512];
  BufferText buffer{text, sizeof text};
  pronto_write_begin(&writer, buffer_sink(&buffer));
  char why[kCodeReasonRoom];
  // The refused call must leave no text behind, since the final comparison covers everything sent
  // to this buffer.
  EXPECT_FALSE(pronto_write_code(&writer, code, why, sizeof why));
  EXPECT_NE(std::string(why).find("no durations"), std::string::npos) << why;
  const double durations[] = {889, 889, 1778, 90000};
  std::memcpy(code.durations, durations, sizeof durations);
  code.duration_count = 4;
  code.repeat_from = 0;
  // Bursts are counted in periods of this exact frequency, not of the rounded word 0073: 90000 us
  // * 36000 Hz is 3240 periods, or 0CA8. The period of word 0073 would give 3244, or 0CAC.
  code.frequency_hz = 36000;
  ASSERT_TRUE(pronto_write_code(&writer, code, why, sizeof why)) << why;
  pronto_write_end(&writer);
  EXPECT_STREQ(text, "0000 0073 0000 0002 0020 0020 0040 0CA8\n");
}

}  // namespace
