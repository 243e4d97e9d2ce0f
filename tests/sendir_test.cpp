// SPDX-License-Identifier: MIT
#include "ircode/sendir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `count` words: the given head, then "0001" fill words.
std::string ccf_words(std::size_t count, std::string head = "0000 006D 0001 0000") {
  std::string line = std::move(head);
  std::size_t have = (line.size() + 1) / 5;
  for (; have < count; ++have) line += " 0001";
  return line;
}

std::string build(const std::string& line, const char* module = "2", const char* connector = "1",
                  std::int32_t number = 1) {
  char command[kMaxCommandLength + 1];
  const std::size_t length =
      build_sendir_command(line.c_str(), module, connector, number, command, sizeof command);
  EXPECT_EQ(length, std::string(command).size());
  return command;
}

TEST(CcfCheck, Shapes) {
  const std::string six = "0000 006D 0001 0000 0155 00AA";
  struct Case {
    std::string line;
    bool valid;
  };
  const std::vector<Case> cases = {
      {six, true},
      {"0000 006D 0001 0000 0155", false},  // five words
      {"0000 006d 0001 0000 0155 00aA", true},
      {"0000 0000 0000 0000 0000 0000", true},
      {"fFfF ABCD abcd 0123 4567 89ef", true},
      {ccf_words(260), true},
      {ccf_words(261), false},
      {ccf_words(300), false},
      {six + " ", false},
      {" " + six, false},
      {"0000  006D 0001 0000 0155 00AA", false},
      {"0000\t006D 0001 0000 0155 00AA", false},
      {"0000 06D 0001 0000 0155 00AA", false},
      {"0000 0006D 0001 0000 0155 00AA", false},
      {"0000 006G 0001 0000 0155 00AA", false},
      {"0x00 006D 0001 0000 0155 00AA", false},
      {"0000 006D 0001 0000 0155 00AA\r", false},
      {"0000 006D\r0001 0000 0155 00AA", false},
      {"+000 006D 0001 0000 0155 00AA", false},
      {"0000,006D 0001 0000 0155 00AA", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60) + " (" + std::to_string(c.line.size()) + " chars)");
    EXPECT_EQ(is_valid_ccf(c.line.c_str()), c.valid);
  }
}

// The 261st word is announced by the 1300th character; the scan must stop
// there and not read on, whatever follows.
TEST(CcfCheck, NeverReadsPast1300Characters) {
  std::string line = ccf_words(260) + " ";
  ASSERT_EQ(line.size(), 1300u);
  // No terminator after the blank: anything read past it is out of bounds
  // for a sanitizer build.
  std::vector<char> exact(line.begin(), line.end());
  EXPECT_FALSE(is_valid_ccf(exact.data()));
}

TEST(CcfWord, Values) {
  EXPECT_EQ(ccf_word_value("0000"), 0u);
  EXPECT_EQ(ccf_word_value("006D"), 109u);
  EXPECT_EQ(ccf_word_value("00aa"), 170u);
  EXPECT_EQ(ccf_word_value("FfFf"), 65535u);
  EXPECT_EQ(ccf_word_value("1234"), 0x1234u);
}

TEST(SendirBuilder, Commands) {
  struct Case {
    std::string line;
    const char* module;
    const char* connector;
    std::int32_t number;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"0000 006D 0001 0000 0155 00AA", "2", "1", 1, "sendir,2:1,1,38000,3,3,341,170\r"},
      {"0000 006D 0001 0000 0155 00AA", "1", "3", 1, "sendir,1:3,1,38000,3,3,341,170\r"},
      {"0000 006d 0001 0000 0155 00aa", "2", "1", 1, "sendir,2:1,1,38000,3,3,341,170\r"},
      {"0000 FFFF 0000 0000 0001 0002", "2", "1", 1, "sendir,2:1,1,0,3,1,1,2\r"},
      {"0000 0001 0000 0000 0001 0002", "2", "1", 1, "sendir,2:1,1,4145000,3,1,1,2\r"},
      {"0000 006C 0000 0000 0001 0002", "2", "1", 1, "sendir,2:1,1,38000,3,1,1,2\r"},
      {"0000 0068 0000 0000 0001 0002", "2", "1", 1, "sendir,2:1,1,40000,3,1,1,2\r"},
      {"0000 0073 0000 0000 0001 0002", "2", "1", 1, "sendir,2:1,1,36000,3,1,1,2\r"},
      {"0000 006D FFFF 0000 0001 0002", "2", "1", 1, "sendir,2:1,1,38000,3,131071,1,2\r"},
      {"0000 006D 0022 0000 0001 0002", "2", "1", 1, "sendir,2:1,1,38000,3,69,1,2\r"},
      {"ABCD 006D 0000 FFFF 0000 FFFF", "2", "1", 1, "sendir,2:1,1,38000,3,1,0,65535\r"},
      {"0000 006D 0001 0000 0155 00AA", "2", "1", 2147483647,
       "sendir,2:1,2147483647,38000,3,3,341,170\r"},
      {"0000 006D 0001 0000 0155 00AA 0016", "12", "", 7, "sendir,12:,7,38000,3,3,341,170,22\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(build(c.line, c.module, c.connector, c.number), c.command);
  }
}

std::string hex_word(unsigned value) {
  char word[16];
  std::snprintf(word, sizeof word, "%04X", value & 0xFFFFu);
  return word;
}

// Builds into a buffer of exactly the command's size as well, where the
// builder writes each number with its careful, checked path.
void expect_both_paths(const std::string& line, const std::string& command) {
  EXPECT_EQ(build(line), command);
  std::vector<char> exact(command.size() + 1);
  EXPECT_EQ(build_sendir_command(line.c_str(), "2", "1", 1, exact.data(), exact.size()),
            command.size());
  EXPECT_EQ(std::string(exact.data()), command);
}

// Every place where a number gains a digit, in burst and offset fields.
TEST(SendirBuilder, NumbersAtEveryDigitCountBoundary) {
  for (const unsigned burst :
       {0u, 9u, 10u, 99u, 100u, 999u, 1000u, 1001u, 1050u, 1099u, 1100u, 9999u, 10000u, 65535u}) {
    SCOPED_TRACE("burst " + std::to_string(burst));
    expect_both_paths(
        "0000 006D 0000 0000 " + hex_word(burst) + " " + hex_word(burst),
        "sendir,2:1,1,38000,3,1," + std::to_string(burst) + "," + std::to_string(burst) + "\r");
  }
  // The offset field is 2 * word + 1: odd values up to 131071.
  for (const unsigned offset : {1u, 9u, 11u, 99u, 101u, 999u, 1001u, 1049u, 1099u, 1101u, 9999u,
                                10001u, 99999u, 100001u, 131071u}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    expect_both_paths("0000 006D " + hex_word((offset - 1) / 2) + " 0000 0001 0002",
                      "sendir,2:1,1,38000,3," + std::to_string(offset) + ",1,2\r");
  }
}

// 41450 / word is the carrier in hundreds of hertz, rounded half up to
// whole kilohertz; the words here land on a 5 and on each digit count.
TEST(SendirBuilder, FrequencyRoundsHalfUp) {
  struct Case {
    unsigned word;
    const char* field;
  };
  const std::vector<Case> cases = {
      {0x005D, "45000"},   {0x0078, "35000"},   {0x000A, "415000"}, {0x0002, "2073000"},
      {0x0001, "4145000"}, {0x0004, "1036000"}, {0x0029, "101000"}, {0x002A, "99000"},
      {0x019F, "10000"},   {0x01CD, "9000"},    {0x2061, "1000"},   {0x2063, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("word " + hex_word(c.word));
    expect_both_paths("0000 " + hex_word(c.word) + " 0000 0000 0001 0002",
                      std::string("sendir,2:1,1,") + c.field + ",3,1,1,2\r");
  }
}

TEST(SendirBuilder, LongestCodeGivesEveryBurstInOrder) {
  std::string line = "0000 0001 FFFF 0000";
  std::string expected = "sendir,2:1,2147483647,4145000,3,131071";
  for (int i = 0; i < 256; ++i) {
    const unsigned value = (i % 2 == 0) ? 65535u : static_cast<unsigned>(i);
    char word[6];
    std::snprintf(word, sizeof word, " %04X", value);
    line += word;
    expected += "," + std::to_string(value);
  }
  expected += "\r";
  ASSERT_TRUE(is_valid_ccf(line.c_str()));
  const std::string command = build(line, "2", "1", 2147483647);
  EXPECT_EQ(command, expected);
  EXPECT_LE(command.size(), 1575u);
}

TEST(SendirBuilder, LongestCommandIs1573PlusTheAddress) {
  std::string all_max = "0000 0001 FFFF 0000";
  for (int i = 0; i < 256; ++i) all_max += " FFFF";
  EXPECT_EQ(build(all_max, "", "", 2147483647).size(), kLongestCommandWithoutAddress);
  EXPECT_EQ(kLongestCommandWithoutAddress + kMaxAddressLength, kMaxCommandLength);
  const std::string module(kMaxAddressLength - 1, '7');
  EXPECT_EQ(build(all_max, module.c_str(), "3", 2147483647).size(), kMaxCommandLength);
  EXPECT_TRUE(sendir_address_fits(module.c_str(), "3"));
  EXPECT_FALSE(sendir_address_fits(module.c_str(), "34"));
}

// Faults the builder must refuse rather than commit: a carrier of 0 would
// divide by zero, and an address too long would overrun the command.
TEST(SendirBuilder, RefusesZeroFrequencyAndWhatDoesNotFit) {
  char command[kMaxCommandLength + 1];
  EXPECT_EQ(
      build_sendir_command("0000 0000 0001 0000 0155 00AA", "2", "1", 1, command, sizeof command),
      0u);
  EXPECT_STREQ(command, "");

  std::string all_max = "0000 0001 FFFF 0000";
  for (int i = 0; i < 256; ++i) all_max += " FFFF";
  const std::string module(kMaxAddressLength, '7');
  EXPECT_EQ(build_sendir_command(all_max.c_str(), module.c_str(), "3", 2147483647, command,
                                 sizeof command),
            0u);
  EXPECT_STREQ(command, "");

  // A small buffer: the builder stops at its end, whatever the line.
  char small[16];
  const std::string huge(5000, 'x');
  small[15] = '#';
  EXPECT_EQ(build_sendir_command("0000 006D 0001 0000 0155 00AA", huge.c_str(), "1", 1, small,
                                 sizeof small - 1),
            0u);
  EXPECT_EQ(small[15], '#');
  char one_short[31];
  EXPECT_EQ(build_sendir_command("0000 006D 0001 0000 0155 00AA", "2", "1", 1, one_short,
                                 sizeof one_short),
            0u);
  char exact[32];
  EXPECT_EQ(build_sendir_command("0000 006D 0001 0000 0155 00AA", "2", "1", 1, exact, 32), 31u);
}

// The promise behind every caller's buffer: the whole command and its
// terminator, or 0 and an empty text, and never a byte past the room given.
// Every room from none to one past the exact fit, for lines whose bursts
// take all six characters a field may have and for shorter ones.
TEST(SendirBuilder, FitsWholeOrReturnsZeroInAnyRoom) {
  std::string widest = "0000 0001 FFFF 0000";
  std::string mixed = "0000 006D 0022 0002";
  for (int i = 0; i < 256; ++i) {
    widest += " FFFF";
    mixed += i % 3 == 0 ? " 0015" : i % 3 == 1 ? " 0041" : " 2710";
  }
  const std::string long_module(700, '7');
  struct Case {
    std::string line;
    std::string module;
    std::int32_t number;
  };
  const std::vector<Case> cases = {
      {widest, long_module, 2147483647},  // more than 2048 bytes
      {widest, "2", 1},
      {mixed, long_module, 12345},
      {"0000 006D 0001 0000 0155 00AA", "2", 1},
  };
  constexpr std::size_t kGuard = 1024;  // past the widest overrun a room check could let by
  for (const Case& c : cases) {
    char full[4096];
    const std::size_t length =
        build_sendir_command(c.line.c_str(), c.module.c_str(), "1", c.number, full, sizeof full);
    ASSERT_GT(length, 0u);
    for (std::size_t room = 0; room <= length + 2; ++room) {
      SCOPED_TRACE(c.line.substr(0, 24) + ", module of " + std::to_string(c.module.size()) +
                   ", room " + std::to_string(room) + " for " + std::to_string(length));
      std::vector<char> buffer(room + kGuard, '#');
      const std::size_t built = build_sendir_command(c.line.c_str(), c.module.c_str(), "1",
                                                     c.number, buffer.data(), room);
      ASSERT_EQ(built, room > length ? length : 0u);
      if (room > 0) {
        EXPECT_EQ(std::string(buffer.data()), built > 0 ? full : "");
      }
      ASSERT_EQ(std::string(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end()),
                std::string(kGuard, '#'));
    }
  }
}

}  // namespace
