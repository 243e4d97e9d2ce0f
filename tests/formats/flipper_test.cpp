// SPDX-License-Identifier: MIT
#include "formats/flipper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/format_test_support.h"

namespace {

// Checks the reader and writer of Flipper signal files, mostly through tables of one signal per
// row. read_flipper runs text through a static FlipperReader in a fixed order, flipper_begin, the
// lines, then flipper_end, and returns the codes and problems its sink gathered. The read tests
// compare those with expected strings and line numbers. The write tests fill a shared static code
// from make_protocol_code, write it into a string, and either read that string back or compare it
// whole.
Collected read_flipper(const std::string& text, std::size_t chunk = 0) {
  static FlipperReader reader;
  Collected seen;
  flipper_begin(&reader, seen.sink());
  feed_lines(&reader, flipper_line, text, chunk);
  flipper_end(&reader);
  return seen;
}

std::string parsed_signal(const char* protocol, const char* address, const char* command) {
  return std::string("name: K\ntype: parsed\nprotocol: ") + protocol + "\naddress: " + address +
         "\ncommand: " + command + "\n";
}

struct ParsedCase {
  const char* label;
  const char* protocol;
  // Hex bytes with the lowest first: "00 01 00 00" is 0x100, and "04 FB 00 00" is 0xFB04.
  const char* address;
  const char* command;
  const char* expected;  // describe(), or a fragment of the reason
  // When false, expected is looked for inside the reason of the one problem instead of being
  // compared with a code.
  bool converts;
};

// For NECext a complement pair decides: in 08 F7 the second byte is 255 - 8, so the result is
// plain NEC1 with F=8, while 08 00 is no such pair and becomes NEC1-f16 with E=0. Plain NEC holds
// only D, and S comes out as 255 - 4 = 251. The NEC42 address 0x1F1C splits into its low 8 bits,
// D=28, and the next 5, S=31. RC5X adds 64 to the function, so 4 becomes 68. The Panasonic command
// 0x03D0 gives F = 0x3D0 >> 4 = 61.
const ParsedCase kParsedCases[] = {
    {"nec", "NEC", "04 00 00 00", "08 00 00 00", "NEC1 D=4 S=251 F=8", true},
    {"necext_plain_nec", "NECext", "04 FB 00 00", "08 F7 00 00", "NEC1 D=4 S=251 F=8", true},
    {"necext_16_bit_address", "NECext", "00 7F 00 00", "15 EA 00 00", "NEC1 D=0 S=127 F=21", true},
    {"necext_16_bit_command", "NECext", "04 FB 00 00", "08 00 00 00", "NEC1-f16 D=4 S=251 F=8 E=0",
     true},
    {"nec42", "NEC42", "1C 00 00 00", "05 00 00 00", "Aiwa D=28 S=0 F=5", true},
    {"nec42_13_bit_address", "NEC42", "1C 1F 00 00", "05 00 00 00", "Aiwa D=28 S=31 F=5", true},
    // The 26-bit address and 16-bit command with the complements above the numbers.
    {"nec42ext_with_complements", "NEC42ext", "1C 60 FC 03", "05 FA 00 00", "Aiwa D=28 S=0 F=5",
     true},
    {"samsung32", "Samsung32", "07 00 00 00", "02 00 00 00", "NECx2 D=7 S=7 F=2", true},
    {"rc5", "RC5", "03 00 00 00", "04 00 00 00", "RC5 D=3 F=4", true},
    {"rc5x_is_rc5_with_f_bit_6", "RC5X", "03 00 00 00", "04 00 00 00", "RC5 D=3 F=68", true},
    {"rc6", "RC6", "00 00 00 00", "0C 00 00 00", "RC6 D=0 F=12", true},
    {"sirc", "SIRC", "01 00 00 00", "15 00 00 00", "Sony12 D=1 F=21", true},
    {"sirc15", "SIRC15", "54 00 00 00", "2E 00 00 00", "Sony15 D=84 F=46", true},
    // REAL-CODES.md's PLAY key, known as 26.73 function 50: A = 26 | 73 << 5.
    {"sirc20", "SIRC20", "3A 09 00 00", "32 00 00 00", "Sony20 D=26 S=73 F=50", true},
    // Checked on a real file against a code list's entry for the same key (IR-FORMATS.md).
    {"kaseikyo_panasonic", "Kaseikyo", "90 02 20 00", "D0 03 00 00", "Panasonic D=144 S=0 F=61",
     true},
    // Other vendors: the row whose frame is the six bytes Flipper sends.
    {"kaseikyo_denon", "Kaseikyo", "41 54 32 00", "05 00 00 00", "Denon-K D=4 S=1 F=5", true},
    {"kaseikyo_jvc", "Kaseikyo", "32 03 01 00", "15 00 00 00", "JVC-48 D=50 S=82 F=1", true},
    {"kaseikyo_other_vendor", "Kaseikyo", "21 11 11 00", "33 00 00 00",
     "Kaseikyo M=17 N=17 D=2 S=49 F=3 E=2", true},
    {"kaseikyo_vendor_no_row_sends", "Kaseikyo", "01 34 12 00", "33 00 00 00",
     "no row of the table sends", false},
    {"rca", "RCA", "0F 00 00 00", "54 00 00 00", "RCA D=15 F=84", true},
    {"pioneer", "Pioneer", "AA 00 00 00", "1C 00 00 00", "Pioneer D=170 F=28", true},
    {"protocol_any_case", "necEXT", "04 FB 00 00", "08 F7 00 00", "NEC1 D=4 S=251 F=8", true},
    {"fewer_bytes", "NEC", "04", "08", "NEC1 D=4 S=251 F=8", true},
    {"nec_address_too_wide", "NEC", "00 01 00 00", "08 00 00 00",
     "NEC address 0x100 is more than 8", false},
    // Only the low 6 bits are sent: bit 6 of a 7-bit command changes nothing.
    {"rc5x_7_bit_command", "RC5X", "01 00 00 00", "44 00 00 00", "RC5 D=1 F=68", true},
    {"rc5x_command_too_wide", "RC5X", "01 00 00 00", "80 00 00 00", "more than 7 bits", false},
    {"unknown_protocol", "Sharp", "01 00 00 00", "01 00 00 00", "'Sharp' is not one", false},
    {"bad_bytes", "NEC", "04 FB 0", "08 00 00 00", "address is not", false},
    {"five_bytes", "NEC", "04 00 00 00", "08 00 00 00 00", "command is not", false},
};

class FlipperParsedRead : public testing::TestWithParam<ParsedCase> {};

TEST_P(FlipperParsedRead, MapsToTheTablesProtocol) {
  const ParsedCase& c = GetParam();
  const Collected seen = read_flipper(parsed_signal(c.protocol, c.address, c.command));
  if (c.converts) {
    // An ASSERT, since a refused signal leaves codes empty and codes[0] would then be out of
    // range; the problems are printed to show why.
    ASSERT_EQ(seen.codes.size(), 1u) << describe(seen.problems);
    EXPECT_EQ(describe(*seen.codes[0]), c.expected);
  } else {
    // A refused signal must give exactly one problem and no code beside it.
    ASSERT_EQ(seen.problems.size(), 1u);
    EXPECT_TRUE(seen.codes.empty());
    EXPECT_NE(seen.problems[0].reason.find(c.expected), std::string::npos)
        << seen.problems[0].reason;
    EXPECT_EQ(seen.problems[0].name, "K");
    EXPECT_EQ(seen.problems[0].line, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FlipperParsedRead, testing::ValuesIn(kParsedCases),
                         [](const testing::TestParamInfo<ParsedCase>& info) {
                           // The label becomes part of the test's name, so it must be unique in
                           // the table and hold only letters, digits and underscores, as
                           // GoogleTest requires.
                           return std::string(info.param.label);
                         });

// A file as files are found: BOM, CRLF, no Filetype line, comments and
// blank lines between signals, both duty cycle spellings, no final newline.
const char kMixedFile[] =
    "\xEF\xBB\xBFVersion: 1\r\n"
    "# made by hand\r\n"
    "name: Power On\r\n"
    "type: parsed\r\n"
    "protocol: NECext\r\n"
    "address: 04 FB 00 00\r\n"
    "command: 08 F7 00 00\r\n"
    "#\r\n"
    "name: Vol_up\r\n"
    "type: raw\r\n"
    "frequency: 38000\r\n"
    "duty_cycle: 0.330000\r\n"
    "data: 9024 4512 564 564 564 1692\r\n"
    "\r\n"
    "name: Broken\r\n"
    "type: parsed\r\n"
    "protocol: NEC\r\n"
    "address: 04 00 00 00\r\n"
    "#\r\n"
    "name: Mark last\r\n"
    "type: raw\r\n"
    "frequency: 36000\r\n"
    "duty_cycle: 0.33\r\n"
    "data: 889 889 1778\r\n"
    "name: Zero\r\n"
    "type: raw\r\n"
    "data: 100 0 100\r\n"
    "name: Untyped\r\n"
    "name: Odd type\r\n"
    "type: learned\r\n"
    "name: Last\r\n"
    "type: parsed\r\n"
    "protocol: RC5\r\n"
    "address: 01 00 00 00\r\n"
    "command: 02 00 00 00";

TEST(FlipperFile, ReadsEverySignalAndReportsEachBadOneWhateverTheChunks) {
  // Chunks of 1 and 3 bytes cut CRLF pairs and keys in two, and 1 also cuts the BOM; the result
  // must be the same as for the text fed at once, which is what 0 asks for.
  for (std::size_t chunk : {0, 1, 3, 64}) {
    const Collected seen = read_flipper(kMixedFile, chunk);
    ASSERT_EQ(seen.codes.size(), 4u) << describe(seen.problems);
    EXPECT_STREQ(seen.codes[0]->name, "Power On");
    EXPECT_EQ(seen.codes[0]->line, 3);
    EXPECT_EQ(describe(*seen.codes[0]), "NEC1 D=4 S=251 F=8");
    EXPECT_STREQ(seen.codes[1]->name, "Vol_up");
    // A raw signal has no once part, so its durations all stand after the '|'. The file gives them
    // unsigned; the reader takes them as mark, space, mark and so on, which describe() shows by
    // the minus signs.
    EXPECT_EQ(describe(*seen.codes[1]), "38000Hz | 9024 -4512 564 -564 564 -1692");
    EXPECT_EQ(seen.codes[1]->flags, 0u);
    // Three values end on a mark, so the reader adds a closing space of 100000 us and sets the
    // flag for it. The six values of Vol_up end on a space already and leave the flags at 0.
    EXPECT_EQ(describe(*seen.codes[2]), "36000Hz | 889 -889 1778 -100000");
    EXPECT_EQ(seen.codes[2]->flags, kCodeFinalGapAdded);
    EXPECT_EQ(describe(*seen.codes[3]), "RC5 D=1 F=2");
    // The line of a code is that of its name, here 31, with the comments, the blank line and the
    // refused signals before it counted.
    EXPECT_EQ(seen.codes[3]->line, 31);
    ASSERT_EQ(seen.problems.size(), 4u);
    EXPECT_EQ(seen.problems[0].name, "Broken");
    // The '#' after Broken's address does not stand in for the missing command; the signal is
    // reported at its name line, and reading goes on with the next one.
    EXPECT_EQ(seen.problems[0].line, 15);
    EXPECT_NE(seen.problems[0].reason.find("without 'command:'"), std::string::npos);
    EXPECT_EQ(seen.problems[1].name, "Zero");
    // Values are numbered from 1 in the reason: in "100 0 100" the zero is value 2.
    EXPECT_NE(seen.problems[1].reason.find("value 2 is 0"), std::string::npos);
    EXPECT_EQ(seen.problems[2].name, "Untyped");
    // Untyped is followed at once by another name line, which starts a new signal and leaves this
    // one without a type.
    EXPECT_NE(seen.problems[2].reason.find("no 'type:'"), std::string::npos);
    EXPECT_EQ(seen.problems[3].name, "Odd type");
  }
}

// Keys in any case are the keys; a key of the same length and first
// letter as one is not it.
TEST(FlipperFile, KeysAreReadInAnyCaseAndNoOtherKeyIsTakenForOne) {
  // Look-alike keys such as tYpo, nome, dat@ and the longer data2 sit between real ones. Taken for
  // keys they would change the type, the name or the durations compared below. The value PARSED
  // shows that the type is read in any case too.
  const Collected seen = read_flipper(
      "NAME: Power\nType: PARSED\ntYpo: raw\nProtoCol: NECext\nADDRESS: 04 FB 00 00\n"
      "nome: x\ncommanD: 08 F7 00 00\n"
      "Name: Vol\nTYPE: raw\nFREQUENCY: 36000\ndatA: 500 500\ndat@: 1 1\ndata2: 9 9\n");
  ASSERT_EQ(seen.codes.size(), 2u) << describe(seen.problems);
  EXPECT_STREQ(seen.codes[0]->name, "Power");
  EXPECT_EQ(describe(*seen.codes[0]), "NEC1 D=4 S=251 F=8");
  EXPECT_STREQ(seen.codes[1]->name, "Vol");
  EXPECT_EQ(describe(*seen.codes[1]), "36000Hz | 500 -500");
  // Unknown keys are passed over without a problem, so they do not cost the signal they stand in.
  EXPECT_TRUE(seen.problems.empty()) << describe(seen.problems);
}

TEST(FlipperFile, RawWithoutFrequencyLeavesItToTheTool) {
  const Collected seen = read_flipper("name: A\ntype: raw\ndata: 500 500\n");
  ASSERT_EQ(seen.codes.size(), 1u);
  // 0 means that the file gave no frequency; the reader does not put a default in its place.
  EXPECT_EQ(seen.codes[0]->frequency_hz, 0);
}

TEST(FlipperFile, NamesAreSingleLineAndTabFree) {
  // The literal is split after \x01 because a hex escape takes in as many hex digits as follow:
  // written together, \x01c would be the single byte 0x1C and the letter c would be lost.
  const Collected seen = read_flipper(
      "name: a\tb\x01"
      "c\ntype: parsed\nprotocol: NEC\n"
      "address: 01 00 00 00\ncommand: 02 00 00 00\n");
  ASSERT_EQ(seen.codes.size(), 1u);
  // The tab and the control byte each become one space, and the flag records that the name is no
  // longer as written.
  EXPECT_STREQ(seen.codes[0]->name, "a b c");
  EXPECT_EQ(seen.codes[0]->flags, kCodeNameCleaned);
}

// Returns a pointer to one static code, which callers go on to change. The next call clears and
// refills the same object, so an earlier result must not be used after it, and the caller does not
// free it.
NamedCode* make_protocol_code(const char* protocol,
                              std::initializer_list<std::pair<const char*, int>> parameters) {
  static NamedCode code;
  // Wipes what the last caller left, durations and frequency included, before the new name,
  // protocol and parameters go in.
  code_clear(&code, 1);
  code_set_name(&code, "Key 1", 5);
  code_set_protocol(&code, protocol);
  for (const auto& p : parameters) code_add_parameter(&code, p.first, p.second);
  return &code;
}

struct WriteCase {
  const char* label;
  const char* protocol;
  // Copying a WriteCase copies only the view, not the pairs behind it. That holds for the copies
  // ValuesIn makes because the pairs belong to kWriteCases and live as long as the program.
  std::initializer_list<std::pair<const char*, int>> parameters;
  const char* flipper;  // the Flipper protocol written, "" for none
  // Compared only when flipper is not empty, as a signal written raw reads back as durations and
  // not as a protocol.
  const char* read_back;
};

// The parameters choose the protocol as well as the name. NEC1 goes out as NEC when S is missing
// or is 255 - D, as 251 is for 4, and as NECext for D=0 S=127. NECx2 fits Samsung32 with S equal
// to D. RC5 with F=68 needs RC5X, which sends 68 - 64 = 4, and RC5 with T=1 has no parsed form,
// while T=0 has one. Rows with an empty flipper must fall back to raw.
const WriteCase kWriteCases[] = {
    {"nec", "NEC1", {{"D", 4}, {"S", 251}, {"F", 8}}, "NEC", "NEC1 D=4 S=251 F=8"},
    {"nec_s_left_out", "nec1", {{"D", 4}, {"F", 8}}, "NEC", "NEC1 D=4 S=251 F=8"},
    {"nec_16_bit_address",
     "NEC1",
     {{"D", 0}, {"S", 127}, {"F", 21}},
     "NECext",
     "NEC1 D=0 S=127 F=21"},
    {"nec_f16",
     "NEC1-f16",
     {{"D", 4}, {"S", 251}, {"F", 8}, {"E", 0}},
     "NECext",
     "NEC1-f16 D=4 S=251 F=8 E=0"},
    {"aiwa", "Aiwa", {{"D", 28}, {"S", 3}, {"F", 5}}, "NEC42", "Aiwa D=28 S=3 F=5"},
    {"necx2", "NECx2", {{"D", 7}, {"S", 7}, {"F", 2}}, "Samsung32", "NECx2 D=7 S=7 F=2"},
    {"necx2_other_s", "NECx2", {{"D", 7}, {"S", 8}, {"F", 2}}, "", ""},
    {"rc5", "RC5", {{"D", 3}, {"F", 4}, {"T", 0}}, "RC5", "RC5 D=3 F=4"},
    {"rc5_high_function", "RC5", {{"D", 3}, {"F", 68}}, "RC5X", "RC5 D=3 F=68"},
    {"rc5_second_press", "RC5", {{"D", 3}, {"F", 4}, {"T", 1}}, "", ""},
    {"rc6", "RC6", {{"D", 0}, {"F", 12}}, "RC6", "RC6 D=0 F=12"},
    {"sony12", "Sony12", {{"D", 1}, {"F", 21}}, "SIRC", "Sony12 D=1 F=21"},
    {"sony15", "Sony15", {{"D", 84}, {"F", 46}}, "SIRC15", "Sony15 D=84 F=46"},
    {"sony20", "Sony20", {{"D", 26}, {"S", 73}, {"F", 50}}, "SIRC20", "Sony20 D=26 S=73 F=50"},
    {"panasonic",
     "Panasonic",
     {{"D", 144}, {"S", 0}, {"F", 61}},
     "Kaseikyo",
     "Panasonic D=144 S=0 F=61"},
    {"panasonic_low_d", "Panasonic", {{"D", 145}, {"S", 0}, {"F", 61}}, "", ""},
    {"denon_k", "Denon-K", {{"D", 4}, {"S", 1}, {"F", 4005}}, "Kaseikyo", "Denon-K D=4 S=1 F=4005"},
    {"jvc_48", "JVC-48", {{"D", 50}, {"S", 82}, {"F", 1}}, "Kaseikyo", "JVC-48 D=50 S=82 F=1"},
    // JVC-48's D whose low half is not the one Flipper works out.
    {"jvc_48_other_d", "JVC-48", {{"D", 48}, {"S", 82}, {"F", 1}}, "", ""},
    {"kaseikyo",
     "Kaseikyo",
     {{"M", 17}, {"N", 17}, {"D", 2}, {"S", 49}, {"F", 3}, {"E", 2}},
     "Kaseikyo",
     "Kaseikyo M=17 N=17 D=2 S=49 F=3 E=2"},
    // Flipper's last byte would be another than Kaseikyo's.
    {"kaseikyo_other_e",
     "Kaseikyo",
     {{"M", 17}, {"N", 17}, {"D", 2}, {"S", 49}, {"F", 3}, {"E", 0}},
     "",
     ""},
    {"rca", "RCA", {{"D", 15}, {"F", 84}}, "RCA", "RCA D=15 F=84"},
    {"pioneer", "Pioneer", {{"D", 170}, {"F", 28}}, "Pioneer", "Pioneer D=170 F=28"},
    {"no_flipper_protocol", "JVC", {{"D", 1}, {"F", 2}}, "", ""},
};

class FlipperWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(FlipperWrite, WritesParsedWhereFlipperHasTheProtocolElseRaw) {
  const WriteCase& c = GetParam();
  NamedCode* code = make_protocol_code(c.protocol, c.parameters);
  // The durations the tool renders, for the raw fallback.
  const double durations[] = {9000, 4500, 560, 40000};
  // Durations are set even for codes that have a parsed form, so the test also shows that the
  // writer prefers the parsed form when both are possible. The count set next must match the four
  // values copied.
  std::memcpy(code->durations, durations, sizeof durations);
  code->duration_count = 4;
  // Differs from the 38000 that the writer gives a code without a frequency, so the raw text below
  // shows that the code's own value is used.
  code->frequency_hz = 38400;
  static FlipperWriter writer;
  std::string text;
  TextSink sink{[](void* context, const char* bytes, std::size_t length) {
                  static_cast<std::string*>(context)->append(bytes, length);
                },
                &text};
  flipper_write_begin(&writer, sink);
  char why[kCodeReasonRoom];
  ASSERT_TRUE(flipper_write_code(&writer, *code, why, sizeof why)) << why;
  flipper_write_end(&writer);
  const Collected seen = read_flipper(text);
  ASSERT_EQ(seen.codes.size(), 1u) << text << describe(seen.problems);
  EXPECT_STREQ(seen.codes[0]->name, "Key 1");
  if (c.flipper[0] != '\0') {
    // The newline in the search matters: without it "protocol: NEC" would also be found in NECext
    // and NEC42.
    EXPECT_NE(text.find(std::string("protocol: ") + c.flipper + "\n"), std::string::npos) << text;
    EXPECT_EQ(describe(*seen.codes[0]), c.read_back);
  } else {
    EXPECT_NE(text.find("type: raw\nfrequency: 38400\nduty_cycle: 0.330000\n"
                        "data: 9000 4500 560 40000\n"),
              std::string::npos)
        << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FlipperWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           return std::string(info.param.label);
                         });

// Takes one writer through a success, two refusals and another success, then compares the whole
// text, so that anything a refused code left behind would show.
TEST(FlipperWrite, WritesTheWholeFileItsReaderTakesBack) {
  std::string text;
  TextSink sink{[](void* context, const char* bytes, std::size_t length) {
                  static_cast<std::string*>(context)->append(bytes, length);
                },
                &text};
  static FlipperWriter writer;
  flipper_write_begin(&writer, sink);
  char why[kCodeReasonRoom];
  NamedCode* code = make_protocol_code("NEC1", {{"D", 4}, {"F", 8}});
  ASSERT_TRUE(flipper_write_code(&writer, *code, why, sizeof why));
  // Turns the code into one with no name, protocol, parameters or durations. With neither a parsed
  // form nor anything to send raw, the writer must refuse it.
  code_set_name(code, "", 0);
  code_set_protocol(code, "");
  code->parameter_count = 0;
  ASSERT_FALSE(flipper_write_code(&writer, *code, why, sizeof why));
  EXPECT_NE(std::string(why).find("no durations"), std::string::npos) << why;
  // Two over the limit and not one, so the count stays even, the code still ends on a space, and
  // its length is what gets it refused.
  code->duration_count = kFlipperMaxRaw + 2;
  for (std::size_t i = 0; i < code->duration_count; ++i) code->durations[i] = 500;
  ASSERT_FALSE(flipper_write_code(&writer, *code, why, sizeof why));
  // The first two durations are still 500 from the loop above, so lowering the count is enough to
  // make the code writable again.
  code->duration_count = 2;
  ASSERT_TRUE(flipper_write_code(&writer, *code, why, sizeof why));
  flipper_write_end(&writer);
  // The header appears once, and neither refusal leaves so much as its '#' line. An empty name is
  // written as Unnamed, and a code without a frequency as 38000.
  EXPECT_EQ(text,
            "Filetype: IR signals file\nVersion: 1\n"
            "#\nname: Key 1\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n"
            "command: 08 00 00 00\n"
            "#\nname: Unnamed\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\n"
            "data: 500 500\n");
}

}  // namespace
