// SPDX-License-Identifier: MIT
#include "formats/broadlink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/format_test_support.h"

namespace {

// 9000, 4500, 560, 560, 560, 1690, 560 and the usual 00 0D 05 gap, as ticks
// of 8192/269 us; then four bytes of padding.
const char kPacket[] = "JgAMAAABKJQSEhI4EgANBQAAAAA=";
const char kPacketHex[] = "26000c00000128941212123812000d0500000000";
// Times come back in whole ticks of about 30.45 us, so they differ a little from the nominal ones:
// 9000 us is 295.5 ticks, held as 296, which is 9014 us.
const char kDurations[] = "0Hz | 9014 -4507 548 -548 548 -1705 548 -101502";

struct DecodeCase {
  const char* label;
  const char* text;
  const char* expected;  // describe(), or a fragment of the reason
  bool converts;
};

// A code that ends on a mark gets a closing gap of 100000 us, as ends_on_a_mark shows. Rows that
// fail hold a piece of the reason, with its counts or position, so a change to those messages must
// be carried over here.
const DecodeCase kDecodeCases[] = {
    {"base64", kPacket, kDurations, true},
    {"base64_prefixed", "b64:JgAMAAABKJQSEhI4EgANBQAAAAA=", kDurations, true},
    {"hex", kPacketHex, kDurations, true},
    {"hex_upper_case", "26000C00000128941212123812000D05", kDurations, true},
    {"ends_on_a_mark", "JgADAAoUHg==", "0Hz | 305 -609 914 -100000", true},
    {"empty", "", "empty", false},
    {"radio", "sgACAAUF", "radio", false},
    {"cut_short", "JgAUAAABKJQSEhI4EgANBQ==", "ends after 12 of the 20", false},
    {"not_base64", "JgAM*AAB", "neither base64 nor hex ('*' at 5)", false},
    {"header_only", "JgA=", "shorter than a packet's header", false},
    {"no_durations", "JgAAAA==", "without durations", false},
    {"zero_ticks", "JgADAAAAAA==", "0 ticks", false},
};

class BroadlinkDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(BroadlinkDecode, GivesTheDurationsOrTheReason) {
  const DecodeCase& c = GetParam();
  // One static object serves every row, so code_clear must run first or a row could see what the
  // one before it left.
  static NamedCode code;
  code_clear(&code, 1);
  char why[kCodeReasonRoom] = "";
  ASSERT_EQ(broadlink_decode(c.text, std::strlen(c.text), &code, why, sizeof why), c.converts)
      << why;
  if (c.converts) {
    EXPECT_EQ(describe(code), c.expected);
  } else {
    EXPECT_NE(std::string(why).find(c.expected), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BroadlinkDecode, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                           // The label becomes part of the test's name, so it must be unique and
                           // made of letters, digits and underscores.
                           return std::string(info.param.label);
                         });

TEST(BroadlinkDecode, RepeatByteAndTrailingBytesAreSaid) {
  static NamedCode code;
  char why[kCodeReasonRoom];
  code_clear(&code, 1);
  ASSERT_TRUE(broadlink_decode("JgIMAAABKJQSEhI4EgANBQ==", 24, &code, why, sizeof why));
  EXPECT_EQ(code.send_count, 3u);
  EXPECT_EQ(code.flags, 0u);
  // Clearing in between keeps the first packet's send count and flags out of the second result.
  // The first left the flags at zero, so the flag expected next comes from the second packet
  // alone.
  code_clear(&code, 1);
  ASSERT_TRUE(broadlink_decode("JgACAAoUAAc=", 12, &code, why, sizeof why));
  EXPECT_EQ(code.flags, kCodeTrailingBytes);
}

TEST(BroadlinkLines, NamedAndUnnamedPacketsOneALine) {
  static BroadlinkReader reader;
  Collected seen;
  broadlink_begin(&reader, seen.sink());
  const std::string text = std::string("# codes\npower: ") + kPacket + "\n" + kPacketHex +
                           "\r\nvolume up = b64:JgAMAAABKJQSEhI4EgANBQ==\nbad zzz*\n";
  feed_lines(&reader, broadlink_line, text, 5);
  ASSERT_EQ(seen.codes.size(), 3u) << describe(seen.problems);
  EXPECT_STREQ(seen.codes[0]->name, "power");
  EXPECT_STREQ(seen.codes[1]->name, "");
  EXPECT_STREQ(seen.codes[2]->name, "volume up");
  EXPECT_EQ(seen.codes[2]->line, 4);
  ASSERT_EQ(seen.problems.size(), 1u);
  EXPECT_EQ(seen.problems[0].name, "bad");
  EXPECT_EQ(seen.problems[0].line, 5);
}

Collected read_json(const std::string& text, std::size_t chunk) {
  static BroadlinkJsonReader reader;
  Collected seen;
  BufferSource buffer{text.data(), text.size(), chunk};
  broadlink_read_json(&reader, buffer_source(&buffer), seen.sink());
  return seen;
}

TEST(BroadlinkJson, NestedCommandsNamedByTheirPathBadOnesReported) {
  const std::string text = std::string("\xEF\xBB\xBF{\n") +
                           "  \"manufacturer\": \"Maker\",\n"
                           "  \"supportedModels\": [\"A-1\", \"B-2\"],\n"
                           "  \"minTemperature\": 16.0,\n"
                           "  \"commands\": {\n"
                           "    \"off\": \"" +
                           kPacket +
                           "\",\n"
                           "    \"cool\": {\n"
                           "      \"auto\": {\"24\": \"" +
                           kPacketHex +
                           "\", \"25\": \"\"},\n"
                           "      \"high\": {\"24\": \"not a packet\"}\n"
                           "    },\n"
                           "    \"list\": [\"" +
                           kPacket + "\", null, \"" + kPacket +
                           "\"],\n"
                           "    \"odd \\\"name\\\"\": \"" +
                           kPacket +
                           "\"\n"
                           "  },\n"
                           "  \"extra\": \"" +
                           kPacket +
                           "\"\n"
                           "}\n";
  // Codes, names and line numbers must not depend on how the input is cut up, even where a cut
  // falls inside the byte order mark, an escape or a packet.
  for (std::size_t chunk : {0, 1, 7, 100}) {
    const Collected seen = read_json(text, chunk);
    ASSERT_EQ(seen.codes.size(), 6u) << describe(seen.problems);
    EXPECT_STREQ(seen.codes[0]->name, "off");
    EXPECT_EQ(seen.codes[0]->line, 6);
    EXPECT_EQ(describe(*seen.codes[0]), kDurations);
    EXPECT_STREQ(seen.codes[1]->name, "cool/auto/24");
    EXPECT_STREQ(seen.codes[2]->name, "list/0");
    EXPECT_STREQ(seen.codes[3]->name, "list/2");
    EXPECT_STREQ(seen.codes[4]->name, "odd \"name\"");
    EXPECT_STREQ(seen.codes[5]->name, "extra");  // outside "commands", but a packet
    ASSERT_EQ(seen.problems.size(), 2u);
    EXPECT_EQ(seen.problems[0].name, "cool/auto/25");
    EXPECT_NE(seen.problems[0].reason.find("empty"), std::string::npos);
    EXPECT_EQ(seen.problems[1].name, "cool/high/24");
    EXPECT_EQ(seen.problems[1].line, 9);
  }
}

TEST(BroadlinkJson, MalformedOrHostileJsonEndsWithOneProblem) {
  struct Case {
    const char* label;
    std::string text;
    const char* reason;
    // Codes handed over before the reader met the trouble: in cut_off the complete "off" packet
    // still arrives, so codes are reported as they are read and not held back until the end.
    std::size_t codes_before;
  };
  // Forty brackets pass the limit of 32 levels, and 300 KiB in a single string or number passes
  // the limit on length.
  const Case cases[] = {
      {"cut_off", std::string("{\"commands\": {\"off\": \"") + kPacket + "\", \"on\": ", "not JSON",
       1},
      {"trailing_garbage", "{} x", "not JSON", 0},
      {"too_deep", std::string(40, '[') + std::string(40, ']'), "deeper than 32", 0},
      {"long_string", "{\"commands\": {\"a\": \"" + std::string(300 * 1024, 'A') + "\"}}",
       "longer than", 0},
      {"long_number", "[" + std::string(300 * 1024, '1') + "]", "longer than", 0},
      {"bad_utf8", "{\"commands\": {\"\xff\": \"x\"}}", "not JSON", 0},
  };
  for (const Case& c : cases) {
    const Collected seen = read_json(c.text, 4096);
    EXPECT_EQ(seen.codes.size(), c.codes_before) << c.label;
    ASSERT_EQ(seen.problems.size(), 1u) << c.label << describe(seen.problems);
    EXPECT_NE(seen.problems[0].reason.find(c.reason), std::string::npos)
        << c.label << ": " << seen.problems[0].reason;
  }
}

TEST(BroadlinkWrite, JsonOfPacketsThatReadsBackWithinATick) {
  for (BroadlinkText form : {BroadlinkText::kBase64, BroadlinkText::kHex}) {
    std::string text;
    // The lambda captures nothing and reaches the string through the context pointer, so the
    // string must outlive the writer's last call.
    TextSink sink{[](void* context, const char* bytes, std::size_t length) {
                    static_cast<std::string*>(context)->append(bytes, length);
                  },
                  &text};
    static BroadlinkWriter writer;
    broadlink_write_begin(&writer, sink, form);
    static NamedCode code;
    char why[kCodeReasonRoom];
    const double durations[][5] = {{9000, 4500, 560, 40000, 0}, {100, 200, 300000, 400, 1}};
    const char* names[] = {"cool/auto/24", "a \"quoted\"\\ name\x01\xe9"};
    for (int i = 0; i < 2; ++i) {
      code_clear(&code, 1);
      code_set_name(&code, names[i], std::strlen(names[i]));
      std::memcpy(code.durations, durations[i], sizeof durations[i]);
      code.duration_count = i == 0 ? 4 : 5;
      code.repeat_from = 2;
      code.send_count = i == 0 ? 0 : 2;
      ASSERT_TRUE(broadlink_write_code(&writer, code, why, sizeof why)) << why;
    }
    // A code without durations is refused, and the refusal must leave the JSON whole: reading it
    // back still gives the two codes written before.
    code.duration_count = 0;
    EXPECT_FALSE(broadlink_write_code(&writer, code, why, sizeof why));
    broadlink_write_end(&writer);
    const Collected seen = read_json(text, 0);
    ASSERT_EQ(seen.codes.size(), 2u) << text << describe(seen.problems);
    EXPECT_STREQ(seen.codes[0]->name, "cool/auto/24");
    // The quotes and the backslash survive the round trip; the control byte comes back as a blank
    // and the byte that is not valid UTF-8 as a question mark.
    EXPECT_STREQ(seen.codes[1]->name, "a \"quoted\"\\ name ?");
    EXPECT_EQ(seen.codes[1]->send_count, 2u);
    for (int i = 0; i < 2; ++i) {
      const NamedCode& back = *seen.codes[i];
      ASSERT_EQ(back.duration_count, i == 0 ? 4u : 6u) << describe(back);  // 5 values: a gap added
      for (std::size_t k = 0; k < 4; ++k) {
        // 300 ms is more than a packet's 16 bits of ticks hold: held at the top.
        const double want =
            durations[i][k] > 65535 * kBroadlinkTickUs ? 65535 * kBroadlinkTickUs : durations[i][k];
        // Rounding to the nearest tick is off by at most half a tick, about 15.2 us; the tiny
        // extra allows for floating-point error.
        EXPECT_NEAR(back.durations[k], want, kBroadlinkTickUs / 2 + 1e-9) << i << " " << k;
      }
    }
  }
}

}  // namespace
