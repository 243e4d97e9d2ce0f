// SPDX-License-Identifier: MIT
#include "ircode/signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ircode/sendir.h"

namespace {

// The records are large; the tests keep them off the stack.
struct Parsed {
  // Both records are on the heap, so a Parsed can be returned by moving two pointers, and `signal`
  // stays valid after parse() returns.
  std::unique_ptr<CcfWords> words = std::make_unique<CcfWords>();
  std::unique_ptr<IrSignal> signal = std::make_unique<IrSignal>();
  bool timed = false;
};

// Runs both stages whatever the first one found: parse_ccf fills the words, then ccf_to_signal
// turns them into durations. `timed` keeps the second stage's answer, so tests can check that an
// unreadable line yields no timings.
Parsed parse(const std::string& text) {
  Parsed parsed;
  // An exact-size copy: a read past the end is out of bounds under ASan.
  std::vector<char> exact(text.begin(), text.end());
  // The length is passed explicitly because `exact` has no terminator; this also lets a line
  // contain a NUL byte.
  parse_ccf(exact.data(), exact.size(), parsed.words.get());
  parsed.timed = ccf_to_signal(*parsed.words, parsed.signal.get());
  return parsed;
}

// `count` words: the given head, then "0001" fill words.
std::string ccf_words(std::size_t count, std::string head = "0000 006D 0001 0000") {
  std::string line = std::move(head);
  for (std::size_t have = (line.size() + 1) / 5; have < count; ++have) line += " 0001";
  return line;
}

// The baseline that other cases alter: six words, the fewest the client accepts, with word 2
// announcing one pair and exactly two bursts following.
const std::string kSix = "0000 006D 0001 0000 0155 00AA";

// Readable and accepted are separate answers. Five words, or a tab between words, can still be
// read although the client refuses them; three words cannot, and neither can a word that is not
// four hex digits.
TEST(CcfWords, SaysWhyTheClientRefusesALine) {
  struct Case {
    std::string line;
    bool readable;
    const char* refusal;
  };
  // Words are numbered from 0 in the messages. The last case gives its length, 15, so that the
  // string keeps its NUL; the NUL then counts as a bad character right after word 1, not as the
  // end of the line.
  const std::vector<Case> cases = {
      {kSix, true, ""},
      {"0000 006d 0001 0000 0155 00aA", true, ""},
      {"0000 006D 0001 0000 0155", true, "5 words; a code has at least 6"},
      {"0000 006D 0000", false, "3 words; a code has at least 6"},
      {ccf_words(260), true, ""},
      {ccf_words(261), true, "261 words; the client takes at most 260"},
      {"0000 0000 0001 0000 0155 00AA", true, "frequency word is 0000"},
      {"0000 006D 0001 0000 0155 00AA 0G00", false, "word 6 is not four hex digits"},
      {"0000 06D 0001 0000 0155 00AA", false, "word 1 is not four hex digits"},
      {"0000 0006D 0001 0000 0155 00AA", false, "word 1 is not four hex digits"},
      {"0x00 006D 0001 0000 0155 00AA", false, "word 0 is not four hex digits"},
      {"0000,006D 0001 0000 0155 00AA", false, "word 0 is not four hex digits"},
      {"0000  006D 0001 0000 0155 00AA", true,
       "more than one blank between words 0 and 1; the client takes one blank"},
      {"0000 006D 0001\t0000 0155 00AA", true,
       "a tab between words 2 and 3; the client takes one blank"},
      {"0000 006D 0001 0000 0155 \t00AA", true,
       "a tab between words 4 and 5; the client takes one blank"},
      {kSix + " ", true, "the line ends with a blank"},
      {kSix + "  ", true, "the line ends with blanks"},
      {kSix + "\r", true, "the line ends with a carriage return"},
      {" " + kSix, true, "the line starts with white space"},
      {"", false, "the line has no words"},
      {"   ", false, "the line has no words"},
      {std::string("0000 006D\0 0001", 15), false, "word 1 is not four hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    const Parsed parsed = parse(c.line);
    EXPECT_EQ(parsed.words->readable, c.readable);
    EXPECT_STREQ(parsed.words->refusal, c.refusal);
    // An empty refusal text and client_accepts must say the same thing, so the expected flag is
    // derived from the text.
    EXPECT_EQ(parsed.words->client_accepts, c.refusal[0] == '\0');
  }
}

// Warnings are independent of refusals: a line the client accepts may carry one. Words 2 and 3
// count pairs, so 0011 and 0000 announce 2 * (17 + 0) = 34 bursts. Two warnings are joined by a
// semicolon, as the last case shows.
TEST(CcfWords, WarnsOfWhatIsOddButReadable) {
  struct Case {
    std::string line;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {kSix, ""},
      {"0100 006D 0001 0000 0155 00AA", "format word 0100 is not a learned code"},
      {"0000 006D 0011 0000 0155 00AA", "words 2 and 3 announce 34 bursts but 2 follow"},
      {"0000 006D 0001 0000 0155 00AA 0001", "words 2 and 3 announce 2 bursts but 3 follow"},
      {"0000 006D 0000 0000 0155 00AA", "words 2 and 3 announce 0 bursts but 2 follow"},
      {"0000 006D 0001 0000 0155", "words 2 and 3 announce 2 bursts but 1 follows"},
      {"5000 006D 0001 0001 0155 00AA",
       "format word 5000 is not a learned code; words 2 and 3 announce 4 bursts but 2 follow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Parsed parsed = parse(c.line);
    EXPECT_TRUE(parsed.words->readable);
    EXPECT_STREQ(parsed.words->warning, c.warning);
  }
}

// The client's check and this parse must agree on every line; a mismatch
// would have `info` promise what the client then refuses.
TEST(CcfWords, AcceptsExactlyWhatTheClientAccepts) {
  // The edits below start from the first two lines only, one at each end of the accepted length,
  // where a single edit can tip the word count over. The other two are compared as they stand.
  std::vector<std::string> lines = {kSix, ccf_words(260), ccf_words(261),
                                    "0000 0000 0001 0000 0155 00AA"};
  // The blank appears twice to make it twice as likely. There is no NUL here: is_valid_ccf would
  // stop at it, while parse() goes by length, and the two would be judging different lines.
  const char alphabet[] = {'0', '1', 'a', 'F', 'g', ' ', ' ', '\t', '\r', 'x'};
  // A fixed seed gives the same 3000 lines on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after short cycles, and the uses below take
    // small remainders, so the upper bits are used.
    return seed >> 16;
  };
  for (int i = 0; i < 3000; ++i) {
    // A copy, because push_back below may move the vector's strings, and the starting lines must
    // stay unedited.
    std::string line = lines[next() % 2];
    const int edits = 1 + static_cast<int>(next() % 3);
    for (int e = 0; e < edits; ++e) {
      // The line cannot become empty here: the shorter start has 29 characters and at most three
      // are erased.
      const std::size_t at = next() % line.size();
      switch (next() % 3) {
        case 0: line[at] = alphabet[next() % sizeof alphabet]; break;
        case 1: line.erase(at, 1); break;
        default: line.insert(at, 1, alphabet[next() % sizeof alphabet]); break;
      }
    }
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 80));
    // is_valid_ccf lets a frequency word of 0000 through, so that is tested apart. The order
    // matters: reading four digits at offset 5 is sound only once the shape has been checked.
    const bool client = is_valid_ccf(line.c_str()) && ccf_word_value(line.c_str() + 5) != 0;
    EXPECT_EQ(parse(line).words->client_accepts, client);
  }
}

TEST(CcfWords, LongAndHostileInputsAreSafe) {
  // 10,000 words: all counted, the first 4096 bursts kept.
  std::string many = ccf_words(10000, "0000 006D 0000 0001 0002 0003");
  // Four of the 10000 words are the head, which leaves 9996 bursts. Word 2 is 0, so nothing
  // belongs to the once part and the 4096 bursts kept all fall in the repeat part.
  Parsed parsed = parse(many);
  EXPECT_EQ(parsed.words->word_count, 10000u);
  EXPECT_EQ(parsed.words->burst_count, kMaxCcfBursts);
  EXPECT_EQ(parsed.words->bursts[0], 2u);
  EXPECT_EQ(parsed.words->bursts[kMaxCcfBursts - 1], 1u);
  EXPECT_STREQ(parsed.words->refusal, "10000 words; the client takes at most 260");
  EXPECT_STREQ(parsed.words->warning,
               "words 2 and 3 announce 2 bursts but 9996 follow; only the first 4096 bursts are "
               "read");
  EXPECT_TRUE(parsed.timed);
  EXPECT_EQ(parsed.signal->once_length + parsed.signal->repeat_length, kMaxCcfBursts);

  // A 1 MiB line of one word repeated, and 1 MiB of every byte value.
  std::string mib;
  while (mib.size() < (1u << 20)) mib += "0000 ";
  // Drops the last blank, so the word count is again the number of full five-character groups plus
  // one.
  mib.pop_back();
  EXPECT_EQ(parse(mib).words->word_count, mib.size() / 5 + 1);
  std::string bytes(1u << 20, '\0');
  // 7 is odd, so each run of 256 bytes holds every value once; i / 256 shifts the order from one
  // run to the next.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  EXPECT_FALSE(parse(bytes).words->readable);
  // One endless word is refused without reading it all.
  EXPECT_STREQ(parse(std::string(1u << 20, 'A')).words->refusal, "word 0 is not four hex digits");
}

// The exact carrier is 1000000 / (word * 0.241246): for 006D, or 109, about 38029 Hz. The client's
// figure is in whole kilohertz, 38000 for the same word.
TEST(Carrier, ExactAndAsTheClientRoundsIt) {
  EXPECT_NEAR(ccf_carrier_hz(0x6D), 38029, 1);
  EXPECT_NEAR(ccf_carrier_hz(0x73), 36044, 1);
  EXPECT_NEAR(ccf_carrier_hz(0x67), 40244, 1);
  EXPECT_EQ(ccf_carrier_hz(0), 0);
  EXPECT_EQ(ccf_frequency_word(38000), 0x6Du);
  EXPECT_EQ(ccf_frequency_word(36000), 0x73u);
  EXPECT_EQ(ccf_frequency_word(38400), 0x6Cu);
  // The lowest carrier a word can express, about 63 Hz. At 50 Hz the word would exceed FFFF, and
  // at 100 MHz it would round to 0, so both give 0, the same answer as for input that is no
  // carrier.
  EXPECT_EQ(ccf_frequency_word(1e6 / (0xFFFF * 0.241246)), 0xFFFFu);
  EXPECT_EQ(ccf_frequency_word(50), 0u);
  EXPECT_EQ(ccf_frequency_word(1e8), 0u);
  EXPECT_EQ(ccf_frequency_word(0), 0u);
  EXPECT_EQ(ccf_frequency_word(-38000), 0u);
  EXPECT_EQ(ccf_frequency_word(std::nan("")), 0u);
  // Every word read as a carrier gives the word back.
  for (unsigned word = 1; word <= 0xFFFF; ++word) {
    ASSERT_EQ(ccf_frequency_word(ccf_carrier_hz(word)), word);
  }
  EXPECT_EQ(ccf_client_carrier_hz(0), 0u);
  // The same number the client's command carries, for every word.
  for (unsigned word = 1; word <= 0xFFFF; ++word) {
    char line[40];
    std::snprintf(line, sizeof line, "0000 %04X 0000 0001 0001 0001", word);
    char command[kMaxCommandLength + 1];
    ASSERT_NE(build_sendir_command(line, "2", "1", 1, command, sizeof command), 0u);
    const std::string field = std::to_string(ccf_client_carrier_hz(word));
    // rfind with position 0 tests for a prefix. The comma after the field matters: without it,
    // 38000 would also match a longer number that starts with the same digits.
    ASSERT_EQ(std::string(command).rfind("sendir,2:1,1," + field + ",3,", 0), 0u) << line;
  }
}

TEST(Timings, PartsSplitAsTheGatewayReadsThem) {
  struct Case {
    std::string line;
    std::size_t once;
    std::size_t repeat;
  };
  // The once part is the smaller of 2 * word 2 and the bursts present, and the repeat part is
  // whatever remains. With word 2 at 0009, 18 are asked for but 4 exist, giving 4 and 0.
  const std::vector<Case> cases = {
      {"0000 006D 0001 0001 0001 0002 0003 0004", 2, 2},
      {"0000 006D 0000 0002 0001 0002 0003 0004", 0, 4},
      {"0000 006D 0002 0000 0001 0002 0003 0004", 4, 0},
      // Word 3 is only a count; what follows the once part repeats.
      {"0000 006D 0001 0000 0001 0002 0003 0004", 2, 2},
      {"0000 006D 0001 0005 0001 0002 0003 0004", 2, 2},
      // The once part is cut short when the bursts run out.
      {"0000 006D 0009 0000 0001 0002 0003 0004", 4, 0},
      // An odd count leaves the last part ending in a mark.
      {"0000 006D 0001 0001 0001 0002 0003", 2, 1},
      {"0000 006D 0001 0001", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Parsed parsed = parse(c.line);
    ASSERT_TRUE(parsed.timed);
    EXPECT_EQ(parsed.signal->once_length, c.once);
    EXPECT_EQ(parsed.signal->repeat_length, c.repeat);
  }
  const Parsed nec = parse("0000 006D 0000 0002 0156 0055 0015 0E48");
  // One carrier period in microseconds, 109 * 0.241246 or about 26.3. A burst word counts such
  // periods, so 0156, or 342, lasts about 8993 us.
  const double period = 0x6D * 0.241246;
  EXPECT_DOUBLE_EQ(nec.signal->durations[0], 0x156 * period);
  EXPECT_DOUBLE_EQ(nec.signal->durations[3], 0xE48 * period);
  EXPECT_FALSE(parse("0000 0000 0001 0000 0155 00AA").timed);
  EXPECT_FALSE(parse("0000 006D 0001 0000 0155 00XA").timed);
}

// `repeat_from` is the index of the first duration of the repeat part; 0 means there is no once
// part. Each call also checks that the length returned matches the text, and that a reason is
// given exactly when the length is 0.
std::string to_ccf(const std::vector<double>& us, std::size_t repeat_from, double hz,
                   std::string* error = nullptr) {
  char line[kMaxCcfText];
  char why[kMaxProblemText];
  const std::size_t length =
      timings_to_ccf(us.data(), us.size(), repeat_from, hz, line, sizeof line, why, sizeof why);
  EXPECT_EQ(length, std::string(line).size());
  EXPECT_EQ(length == 0, why[0] != '\0');
  if (error != nullptr) *error = why;
  return line;
}

TEST(Timings, WrittenAsACcfLine) {
  // The ditto: 9 ms on, 2.25 ms off, 560 us on, the rest of 108 ms off.
  EXPECT_EQ(to_ccf({9000, 2250, 560, 96190}, 0, 38000), "0000 006D 0000 0002 0156 0056 0015 0E47");
  // Repeating from index 2 puts one pair in each part, hence 0001 0001. Bursts count periods of
  // the frequency asked for, not of the rounded word's carrier: 4500 us at 38000 Hz is 171
  // periods, 00AB.
  EXPECT_EQ(to_ccf({9000, 4500, 560, 560}, 2, 38000), "0000 006D 0001 0001 0156 00AB 0015 0015");
  // Rounded to periods, and never below one.
  EXPECT_EQ(to_ccf({10, 1}, 0, 36000), "0000 0073 0000 0001 0001 0001");
  // The first duration is exactly FFFF periods long, the largest value that fits without being
  // cut; 100 us is 3.8 periods and rounds to 4.
  EXPECT_EQ(to_ccf({1000000.0 * 0xFFFF / 38000, 100}, 0, 38000), "0000 006D 0000 0001 FFFF 0004");
  // Longer is held to FFFF periods.
  EXPECT_EQ(to_ccf({560, 2000000}, 0, 38000), "0000 006D 0000 0001 0015 FFFF");

  struct Refusal {
    std::vector<double> us;
    std::size_t repeat_from;
    double hz;
    const char* error;
  };
  // In the second case both parts are odd, with 1 and 3 durations, and the once part is the one
  // reported. Messages quote the offending number, so the texts also pin how infinity, nan and
  // large values are printed.
  const std::vector<Refusal> refusals = {
      {{100, 100, 100},
       2,
       38000,
       "the repeat part has 1 durations; a part is whole mark and space pairs"},
      {{100, 100, 100, 100},
       1,
       38000,
       "the once part has 1 durations; a part is whole mark and space pairs"},
      {{100, 100}, 3, 38000, "the repeat part starts at 3 of 2 durations"},
      {{}, 0, 38000, "no durations"},
      {{100, std::numeric_limits<double>::infinity()},
       0,
       38000,
       "duration 1 (inf us) is not finite"},
      {{100, 0}, 0, 38000, "duration 1 (0 us) is not positive"},
      {{-5, 100}, 0, 38000, "duration 0 (-5 us) is not positive"},
      {{100, 100}, 0, 0, "frequency 0 Hz is not a carrier"},
      {{100, 100}, 0, 50, "frequency 50 Hz is out of reach of a frequency word"},
      {{100, 100}, 0, 1e8, "frequency 100000000 Hz is out of reach of a frequency word"},
      {{100, 100}, 0, std::nan(""), "frequency nan Hz is not a carrier"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.error);
    std::string error;
    EXPECT_EQ(to_ccf(r.us, r.repeat_from, r.hz, &error), "");
    EXPECT_EQ(error, r.error);
  }
  // Six words take 6 * 4 digits and 5 blanks, 29 characters, plus the terminator. 29 bytes are
  // therefore one too few, and 30 fit exactly.
  char small[29];
  char why[kMaxProblemText];
  const double two[] = {100, 100};
  EXPECT_EQ(timings_to_ccf(two, 2, 0, 38000, small, sizeof small, why, sizeof why), 0u);
  EXPECT_STREQ(why, "no room for 6 words");
  char exact[30];
  EXPECT_EQ(timings_to_ccf(two, 2, 0, 38000, exact, sizeof exact, why, sizeof why), 29u);
}

// Reading a code as timings and writing it back gives the same words, for
// the carriers and burst values codes use.
TEST(Timings, CcfThroughTimingsAndBack) {
  // The last two lines use the lowest and highest frequency words, each with the shortest and
  // longest burst, where rounding in either direction would show first.
  const std::vector<std::string> lines = {
      "0000 006D 0022 0002 0156 00AB 0015 0015 0015 0040 0015 0602 0156 0055 0015 0E48",
      "0000 0073 0000 000B 0020 0020 0040 0020 0020 0020 0020 0020 0020 0040 0020 0020 0040 "
      "0020 0020 0020 0020 0040 0040 0020 0020 0CC5",
      "0000 0066 0001 0001 0061 0018 0030 FFFF",
      "0000 0001 0001 0000 0001 FFFF",
      "0000 FFFF 0001 0000 0001 FFFF",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Parsed parsed = parse(line);
    ASSERT_TRUE(parsed.timed);
    char text[kMaxCcfText];
    char why[kMaxProblemText];
    // Word 2 of the first line announces more than follows; written back,
    // it says what the parts hold.
    std::string expected = line;
    if (parsed.words->once_pairs * 2 != parsed.signal->once_length ||
        parsed.words->repeat_pairs * 2 != parsed.signal->repeat_length) {
      char counts[40];
      std::snprintf(counts, sizeof counts, "%04zX %04zX", parsed.signal->once_length / 2,
                    parsed.signal->repeat_length / 2);
      // Words 2 and 3 with the blank between them are the nine characters from offset 10.
      expected.replace(10, 9, counts);
    }
    ASSERT_NE(signal_to_ccf(*parsed.signal, text, sizeof text, why, sizeof why), 0u) << why;
    EXPECT_EQ(text, expected);
  }
}

}  // namespace
