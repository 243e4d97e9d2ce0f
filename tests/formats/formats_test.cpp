// SPDX-License-Identifier: MIT
#include "formats/formats.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "formats/format_test_support.h"

namespace {

// Tests the layer that treats the file formats alike: guessing a format from text, looking it up
// by name, reading through one entry point and writing through another. Sniff rows pair a text
// with the format it should be taken for. The read tests compare whole and bytewise input, and the
// round trip writes the same four codes in each format, sniffs the result and reads it back.
// Reader and writer objects are static and shared between calls, which therefore run one after
// another.
struct SniffCase {
  const char* label;
  std::string text;
  bool fits;
  Format format;
};

// Rows where 'fits' is false still have to name a format, but the test does not look at it.
const SniffCase kSniffCases[] = {
    {"flipper", "Filetype: IR signals file\nVersion: 1\n", true, Format::kFlipper},
    {"flipper_without_filetype", "\xEF\xBB\xBF# made by hand\r\nname: Power\r\ntype: raw\r\n", true,
     Format::kFlipper},
    {"lirc", "#\n# made by irrecord\n#\n\nbegin remote\n  name tv\n", true, Format::kLirc},
    {"broadlink_json", "  {\"commands\": {}}", true, Format::kBroadlink},
    {"broadlink_json_array", "[\"JgAMAAAB\"]", true, Format::kBroadlink},
    {"broadlink_lines", "power JgAMAAABKJQSEhI4EgANBQ==\n", true, Format::kBroadlink},
    {"broadlink_hex", "26000c00000128941212123812000d05\n", true, Format::kBroadlink},
    {"csv_header", "functionname,protocol,device,subdevice,function\nA,NEC1,1,-1,2\n", true,
     Format::kCsv},
    {"csv_without_header", "\"SP-A, FRONT\",Denon,2,-1,238\n", true, Format::kCsv},
    {"raw_c_array", "// dump\nuint16_t rawData[3] = {9000, 4500, 560};\n", true, Format::kRaw},
    {"raw_signed", "[9000, -4500, 560, -560, 9000, -2250]\n", true, Format::kRaw},
    {"raw_irsend", "IRSend 38000,9000,4500\n", true, Format::kRaw},
    {"raw_decoded", "Protocol=NEC Address=0x4 Command=0x8\n", true, Format::kRaw},
    {"pronto", "# codes\n0000 006D 0000 0001 0156 00AB\n", true, Format::kPronto},
    {"pronto_named", "Power: 900A 006D 0000 0001 04FB 08F7\n", true, Format::kPronto},
    {"pronto_without_blanks", "5000000000000001000D000D", true, Format::kPronto},
    {"nothing", "", false, Format::kPronto},
    {"comments_only", "# one\n// two\n\n", false, Format::kPronto},
    {"prose", "These are my remote codes.\n", false, Format::kPronto},
};

class Sniff : public testing::TestWithParam<SniffCase> {};

TEST_P(Sniff, RecognisesTheFormatFromTheFirstBytes) {
  const SniffCase& c = GetParam();
  Format format = Format::kRaw;
  ASSERT_EQ(sniff_format(c.text.data(), c.text.size(), &format), c.fits);
  if (c.fits) {
    // Names are compared in place of the enum values so that a failure prints which formats were
    // mixed up.
    EXPECT_STREQ(format_info(format).name, format_info(c.format).name);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Sniff, testing::ValuesIn(kSniffCases),
                         [](const testing::TestParamInfo<SniffCase>& info) {
                           return std::string(info.param.label);
                         });

TEST(FormatTable, NamesEachFormatOnce) {
  ASSERT_EQ(format_count(), 6u);
  for (std::size_t i = 0; i < format_count(); ++i) {
    const FormatInfo& info = format_at(i);
    const std::string upper = [&] {
      std::string name = info.name;
      // The cast to unsigned char comes first because toupper is undefined for a negative char
      // value.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return name;
    }();
    // The lookup gets the name in capitals and must still find the entry, so it has to ignore
    // case.
    const FormatInfo* found = find_format(upper.data(), upper.size());
    ASSERT_NE(found, nullptr) << info.name;
    EXPECT_EQ(found->format, info.format);
    // Comparing addresses shows that lookup by format and by index lead to the same table entry
    // and not to an equal copy.
    EXPECT_EQ(&format_info(info.format), &info);
  }
  // A name that is merely the start of a format's name must not match.
  EXPECT_EQ(find_format("pront", 5), nullptr);
}

Collected read_all(Format format, const std::string& text, std::size_t chunk,
                   const ReadOptions& options = ReadOptions()) {
  static FormatReader reader;
  Collected seen;
  // The source refers to this local buffer and to the caller's text, so both have to last until
  // the read returns.
  BufferSource buffer{text.data(), text.size(), chunk};
  read_codes(&reader, format, options, buffer_source(&buffer), seen.sink());
  return seen;
}

TEST(ReadCodes, EveryFormatWholeOrByteByByte) {
  struct Case {
    Format format;
    std::string text;
    std::size_t codes, problems;
  };
  const Case cases[] = {
      {Format::kPronto, "A: 900A 006D 0000 0001 04FB 08F7\nbad\n", 1, 1},
      {Format::kFlipper, fixture("flipper/remote.ir"), 3, 1},
      {Format::kCsv, fixture("csv/device.csv"), 4, 1},
      {Format::kLirc, fixture("lirc/several.conf"), 2, 1},
      {Format::kBroadlink, fixture("broadlink/device.json"), 3, 1},
      {Format::kBroadlink, "off JgAMAAABKJQSEhI4EgANBQ==\n", 1, 0},
      {Format::kRaw, fixture("raw/dump.txt"), 4, 1},
  };
  for (const Case& c : cases) {
    // A fixture that cannot be opened comes back empty, and this stops the test before it compares
    // counts for no text.
    ASSERT_FALSE(c.text.empty());
    Format sniffed = Format::kRaw;
    ASSERT_TRUE(sniff_format(c.text.data(), c.text.size(), &sniffed));
    EXPECT_EQ(sniffed, c.format) << c.text;
    const Collected whole = read_all(c.format, c.text, 0);
    EXPECT_EQ(whole.codes.size(), c.codes) << c.text << describe(whole.problems);
    EXPECT_EQ(whole.problems.size(), c.problems) << describe(whole.problems);
    const Collected bytes = read_all(c.format, c.text, 1);
    // The loop indexes both lists by the same number, so their sizes must agree before it starts.
    ASSERT_EQ(bytes.codes.size(), whole.codes.size());
    for (std::size_t i = 0; i < whole.codes.size(); ++i) {
      EXPECT_EQ(describe(*bytes.codes[i]), describe(*whole.codes[i]));
      EXPECT_STREQ(bytes.codes[i]->name, whole.codes[i]->name);
      EXPECT_EQ(bytes.codes[i]->line, whole.codes[i]->line);
    }
  }
}

TEST(ReadCodes, ALineTooLongIsOneProblemAndTheRestReads) {
  const std::string text =
      "A,NEC1,1,-1,2\n" + std::string(kFormatLineRoom + 10, 'x') + "\nB,NEC1,1,-1,3\n";
  const Collected seen = read_all(Format::kCsv, text, 5000);
  ASSERT_EQ(seen.codes.size(), 2u);
  EXPECT_EQ(seen.codes[1]->line, 3);
  ASSERT_EQ(seen.problems.size(), 1u);
  EXPECT_EQ(seen.problems[0].line, 2);
  EXPECT_NE(seen.problems[0].reason.find("longer than"), std::string::npos);
}

// Codes of every kind through every writer and back through its reader:
// the same protocol, or the same durations within a unit of the format.
TEST(RoundTrip, EveryWriterGivesBackWhatItsReaderReads) {
  static NamedCode nec, rc5, learned, odd_name;
  code_clear(&nec, 1);
  code_set_name(&nec, "Power", 5);
  code_set_protocol(&nec, "NEC1");
  code_add_parameter(&nec, "D", 4);
  code_add_parameter(&nec, "S", 251);
  code_add_parameter(&nec, "F", 8);
  code_clear(&rc5, 1);
  code_set_name(&rc5, "Mute", 4);
  code_set_protocol(&rc5, "RC5");
  code_add_parameter(&rc5, "D", 3);
  code_add_parameter(&rc5, "F", 4);
  const double durations[] = {9024, 4512, 564, 564, 564, 1692, 564, 39756};
  for (NamedCode* code : {&nec, &rc5, &learned, &odd_name}) {
    // The two codes above already hold a protocol and parameters, which a clear would wipe; the
    // other two are cleared here and stay without a protocol.
    if (code == &learned || code == &odd_name) code_clear(code, 1);
    std::memcpy(code->durations, durations, sizeof durations);
    code->duration_count = 8;
    code->repeat_from = 0;
    code->frequency_hz = 38000;
  }
  code_set_name(&learned, "Vol_up", 6);
  // The slash and the blank make this a name that not each format can carry unchanged;
  // 'keeps_names' says which formats must.
  code_set_name(&odd_name, "cool/auto 24", 12);
  struct Case {
    Format format;
    // Half of this is allowed as error on a duration. One carrier period at 38000 Hz is about 26.3
    // us, so Pronto may be off by about 13. CSV's 0 plays no part, as its codes come back with a
    // protocol and skip the duration check.
    double unit;        // the format's rounding of a duration, us
    bool keeps_names;   // exactly
    bool decoded_only;  // CSV: codes without a protocol are refused
  };
  const Case cases[] = {
      {Format::kPronto, 1e6 / 38000, true, false},
      {Format::kFlipper, 1, true, false},
      {Format::kCsv, 0, true, true},
      {Format::kLirc, 1, false, false},
      {Format::kBroadlink, kBroadlinkTickUs, true, false},
      {Format::kRaw, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(format_info(c.format).name);
    std::string text;
    TextSink sink{[](void* context, const char* bytes, std::size_t length) {
                    static_cast<std::string*>(context)->append(bytes, length);
                  },
                  &text};
    static FormatWriter writer;
    write_begin(&writer, c.format, WriteOptions(), sink);
    char why[kCodeReasonRoom];
    std::vector<const NamedCode*> written;
    for (const NamedCode* code : {&nec, &rc5, &learned, &odd_name}) {
      const bool wrote = write_code(&writer, *code, why, sizeof why);
      EXPECT_EQ(wrote, !c.decoded_only || code->protocol[0] != '\0') << why;
      // Refused codes are left out of this list, which keeps its indexes in step with what is read
      // back.
      if (wrote) written.push_back(code);
    }
    write_end(&writer);
    Format sniffed = Format::kRaw;
    ASSERT_TRUE(sniff_format(text.data(), text.size(), &sniffed)) << text;
    EXPECT_EQ(sniffed, c.format) << text;
    // Three-byte chunks put breaks inside words and numbers of the written text.
    const Collected back = read_all(c.format, text, 3);
    ASSERT_EQ(back.codes.size(), written.size()) << text << describe(back.problems);
    for (std::size_t i = 0; i < written.size(); ++i) {
      const NamedCode& want = *written[i];
      const NamedCode& got = *back.codes[i];
      if (c.keeps_names) {
        EXPECT_STREQ(got.name, want.name);
      }
      // A format that kept the protocol is judged by protocol and parameters. One that returned
      // durations alone is judged by those below, even for a code that had a protocol when it was
      // written.
      if (got.protocol[0] != '\0') {
        EXPECT_EQ(describe(got), describe(want)) << text;
        continue;
      }
      // Durations: one press's worth, in order, whatever the parts.
      ASSERT_GE(got.duration_count, want.duration_count) << describe(got) << "\n" << text;
      for (std::size_t k = 0; k < want.duration_count; ++k) {
        // Pronto's carrier word is rounded too: a small share of a long duration.
        const double slack = c.format == Format::kPronto ? want.durations[k] * 1e-3 : 0;
        // For Pronto the 9024 us mark may differ by 13.2 + 0.5 + 9.0, about 22.7 us. For a format
        // with a unit of 1 the limit is 1 us.
        EXPECT_NEAR(got.durations[k], want.durations[k], c.unit / 2 + 0.5 + slack)
            << k << " " << text;
      }
    }
  }
}

}  // namespace
