// SPDX-License-Identifier: MIT
#include "formats/durations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks how a line of text becomes a list of mark and space lengths, or a written reason for
// refusing it. Table rows go through one parameterised test, which compares the durations, carrier
// and repeat start on success and the exact message on refusal. A separate test covers the limit
// of the caller's array. The caller supplies both that array and the starting settings, which the
// line may override.
struct Case {
  const char* label;
  const char* text;
  std::vector<double> durations;  // empty: refused
  double frequency;               // as the line leaves it (38000 given)
  long repeat_from;               // (0 given)
  const char* why;                // when refused
};

const Case kCases[] = {
    {"signed", "+9024 -4512 +564 -564", {9024, 4512, 564, 564}, 38000, 0, ""},
    {"alternating_from_on", "9024 4512 564 564", {9024, 4512, 564, 564}, 38000, 0, ""},
    {"commas_and_tabs", "9024,4512\t564, 564", {9024, 4512, 564, 564}, 38000, 0, ""},
    {"same_sign_joins", "+9000 +24 -4500 -12 +564 -564", {9024, 4512, 564, 564}, 38000, 0, ""},
    {"fractions", "+889.5 -889.25", {889.5, 889.25}, 38000, 0, ""},
    {"settings_anywhere",
     "frequency=36000 889 889 repeat-from=1 889 889",
     {889, 889, 889, 889},
     36000,
     1,
     ""},
    {"mark_without_space", "+9024", {9024}, 38000, 0, ""},
    {"first_space",
     "-4512 +564",
     {},
     0,
     0,
     "the first duration is a space; a code starts with a mark"},
    {"not_a_number", "+9024 -45x2", {}, 0, 0, "'-45x2' is not a duration in microseconds"},
    {"zero", "+9024 -0", {}, 0, 0, "'-0' is not a duration in microseconds"},
    {"frequency_low",
     "frequency=999 +1 -1",
     {},
     0,
     0,
     "'frequency=999' is not a carrier of 1000..1000000 Hz or a pair number"},
    {"unknown_setting",
     "carrier=38000 +1 -1",
     {},
     0,
     0,
     "'carrier=38000' is not a carrier of 1000..1000000 Hz or a pair number"},
    {"repeat_past_end",
     "repeat-from=2 +1 -1",
     {},
     0,
     0,
     "the repeat part cannot start at pair 2 of 1"},
    {"none", " , \t", {}, 0, 0, "no durations"},
    {"long_word_cut",
     "+1234567890123456789012345678901234567890123456789x",
     {},
     0,
     0,
     "'+123456789012345678901234567890123456789' is not a duration in microseconds"},
};

class DurationListTest : public testing::TestWithParam<Case> {};

TEST_P(DurationListTest, ReadsOrSaysWhy) {
  const Case& c = GetParam();
  double room[8];
  // The carrier and repeat start are set before the read, so a row whose line names neither still
  // expects 38000 and 0.
  DurationList list{38000, 0, room, 8, 0};
  char why[160] = "";
  const bool read = read_duration_list(c.text, std::strlen(c.text), &list, why, sizeof why);
  EXPECT_EQ(read, !c.durations.empty());
  if (!read) {
    EXPECT_STREQ(why, c.why);
    return;
  }
  EXPECT_EQ(std::vector<double>(room, room + list.count), c.durations);
  EXPECT_EQ(list.frequency, c.frequency);
  EXPECT_EQ(list.repeat_from, c.repeat_from);
}

INSTANTIATE_TEST_SUITE_P(Lines, DurationListTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.label);
                         });

// The room is the caller's: one more than it holds is refused, not written.
TEST(DurationList, KeepsToItsRoom) {
  // The array has three places but the list is told of two, so the -1 in the third shows whether a
  // write went past the stated room.
  double room[3] = {0, 0, -1};
  DurationList list{38000, 0, room, 2, 0};
  char why[160];
  EXPECT_FALSE(read_duration_list("1 2 3", 5, &list, why, sizeof why));
  EXPECT_STREQ(why, "more than 2 durations");
  EXPECT_EQ(room[2], -1);
  // The same list goes in again after a refusal without being reset, so what the last read left in
  // it must not count. Here '+3' follows the space 2 as a new mark and makes a third duration,
  // while '-3' below has the sign of that space and adds to it: 2 + 3 = 5.
  EXPECT_FALSE(read_duration_list("1 2 +3", 6, &list, why, sizeof why));
  EXPECT_TRUE(read_duration_list("1 2 -3", 6, &list, why, sizeof why));  // the 3 joins the 2
  EXPECT_EQ(room[1], 5);
}

}  // namespace
