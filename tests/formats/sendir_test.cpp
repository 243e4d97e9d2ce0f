// SPDX-License-Identifier: MIT
#include "formats/sendir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Turns sendir commands into Pronto CCF lines with read_sendir_command and checks the text or the
// exact reason for refusal. The output goes through this callback into a string passed as context,
// so anything written, even before a failure, shows up in the comparison.
void append(void* context, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

struct Case {
  const char* label;
  const char* command;
  // Also decides the expected return value: an empty string means the command must be refused.
  const char* ccf;  // "" when refused
  const char* why;
};

// The offset is the 1-based burst where the repeat starts, so (offset - 1) / 2 pairs go in the
// once part: 3 gives 0001. With 4 bursts, offset 5 puts them all there, but with 2 it is refused.
// The repeat count before it does not reach the CCF. At 10 Hz the frequency word would be about
// 414515, beyond FFFF.
const Case kCases[] = {
    {"once_only", "sendir,1:3,1,38000,3,1,341,170", "0000 006D 0000 0001 0155 00AA\n", ""},
    {"once_then_repeat", "sendir,1:3,1,38000,1,3,341,170,21,21",
     "0000 006D 0001 0001 0155 00AA 0015 0015\n", ""},
    {"carriage_return", "sendir,2:1,7,36000,1,1,32,32\r", "0000 0073 0000 0001 0020 0020\n", ""},
    {"all_once", "sendir,1:1,1,40000,1,5,96,24,48,24", "0000 0068 0002 0000 0060 0018 0030 0018\n",
     ""},
    {"not_sendir", "completeir,1:3,1", "", "not a sendir command"},
    {"no_address", "sendir,13,1,38000,1,1,1,1", "", "the address is not <module>:<connector>"},
    {"bad_number", "sendir,1:3,x,38000,1,1,1,1", "", "the command number is not a number"},
    {"bad_frequency", "sendir,1:3,1,38k,1,1,1,1", "", "the frequency is not a number of Hz"},
    {"frequency_out_of_reach", "sendir,1:3,1,10,1,1,1,1", "",
     "frequency 10 Hz gives no frequency word 0001..FFFF"},
    {"even_offset", "sendir,1:3,1,38000,1,2,1,1", "", "the offset is not an odd number"},
    {"zero_burst", "sendir,1:3,1,38000,1,1,1,0", "", "burst 2 is not a number 1..65535"},
    {"no_bursts", "sendir,1:3,1,38000,1,1", "",
     "no bursts; a command has at least one on and off pair"},
    {"odd_bursts", "sendir,1:3,1,38000,1,1,1,1,1", "",
     "3 bursts; on and off durations come in pairs"},
    {"offset_past_end", "sendir,1:3,1,38000,1,5,1,1", "", "offset 5 is past the last of 2 bursts"},
};

class SendirTest : public testing::TestWithParam<Case> {};

TEST_P(SendirTest, ReadsOrSaysWhy) {
  const Case& c = GetParam();
  std::string out;
  char why[160] = "";
  const bool read = read_sendir_command(c.command, std::strlen(c.command), TextSink{append, &out},
                                        why, sizeof why);
  EXPECT_EQ(read, c.ccf[0] != '\0');
  EXPECT_EQ(out, c.ccf);  // nothing written when refused
  if (!read) {
    // The whole message is compared, so any change of wording must be made in the table too.
    EXPECT_STREQ(why, c.why);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, SendirTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
