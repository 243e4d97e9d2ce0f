// SPDX-License-Identifier: MIT
#include "formats/lirc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "formats/format_test_support.h"

namespace {

// Checks the LIRC config reader and writer in two ways. The first tests compare what read_lirc
// collects from fixtures and short inline configs with results worked out by hand. The rest, left
// out on Windows, take LIRC's irsimsend as the reference: expect_lirc_agrees splits a config into
// remotes, has the tool send the keys of each, and expect_agree compares that with the code's
// durations laid out by as_sent. The write test sends its own output through the same comparison.
// A static LircReader serves the calls to read_lirc, so lirc_begin must come before the lines and
// lirc_end after them.
Collected read_lirc(const std::string& text, bool prefix_remote = false, std::size_t chunk = 0) {
  static LircReader reader;
  Collected seen;
  lirc_begin(&reader, seen.sink(), prefix_remote);
  feed_lines(&reader, lirc_line, text, chunk);
  lirc_end(&reader);
  return seen;
}

// Returns the first code of that name, or null when there is none. The pointer belongs to seen and
// dies with it.
const NamedCode* find(const Collected& seen, const char* name) {
  for (const auto& code : seen.codes) {
    if (std::strcmp(code->name, name) == 0) return code.get();
  }
  return nullptr;
}

// ---- What the reader gives, checked by hand ----

TEST(LircRead, NecFrameAndDittoRepeat) {
  const Collected seen = read_lirc(fixture("lirc/nec.conf"));
  ASSERT_EQ(seen.codes.size(), 6u) << describe(seen.problems);
  const NamedCode* power = find(seen, "KEY_POWER");
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->frequency_hz, 38000);
  EXPECT_EQ(power->flags, 0u);
  // 0x20DF10EF, most significant bit first; CONST_LENGTH makes 108 ms.
  std::string once = "38000Hz 9000 -4500";
  const std::uint32_t value = 0x20DF10EF;
  // Starts with what every frame here has besides its bits: the header's mark and space and the
  // closing mark of 560.
  double total = 9000 + 4500 + 560;
  for (int i = 31; i >= 0; --i) {
    const bool one = (value >> i) & 1;
    once += one ? " 560 -1690" : " 560 -560";
    total += 560 + (one ? 1690 : 560);
  }
  // The last space fills the frame up to 108 ms. The value has 16 ones and 16 zeros, so total is
  // 14060 + 16 * 2250 + 16 * 1120 = 67980 and the space is 40020. The repeat frame is filled the
  // same way: 108000 - 9000 - 2250 - 560 = 96190.
  once += " 560 -" + std::to_string(std::lround(108000 - total));
  EXPECT_EQ(describe(*power), once + " | 9000 -2250 560 -96190");
  EXPECT_NE(find(seen, "<<<"), nullptr);
  // A slash inside a key name is kept, although a slash also joins remote and key when the prefix
  // is asked for.
  EXPECT_NE(find(seen, "a/b"), nullptr);
  EXPECT_EQ(power->line, 20);
}

TEST(LircRead, SeveralRemotesOneRefusedWithItsReason) {
  for (std::size_t chunk : {0, 2, 17}) {
    // With the prefix on, names become remote/key. The refused remote costs only itself: codes
    // before and after it still arrive.
    const Collected seen = read_lirc(fixture("lirc/several.conf"), true, chunk);
    ASSERT_EQ(seen.codes.size(), 2u);
    EXPECT_STREQ(seen.codes[0]->name, "first/ONE_A");
    EXPECT_STREQ(seen.codes[1]->name, "third/THREE_A");
    ASSERT_EQ(seen.problems.size(), 1u);
    EXPECT_EQ(seen.problems[0].name, "decoded");
    EXPECT_EQ(seen.problems[0].line, 18);
    EXPECT_NE(seen.problems[0].reason.find("driver irman"), std::string::npos)
        << seen.problems[0].reason;
  }
}

TEST(LircRead, FlagsWhatTheToolSays) {
  const Collected frame = read_lirc(fixture("lirc/frame.conf"));
  ASSERT_FALSE(frame.codes.empty());
  EXPECT_EQ(frame.codes[0]->flags, kCodeDefaultFrequency);
  EXPECT_EQ(frame.codes[0]->frequency_hz, 38000);
  // One send and the two repeats of min_repeat make 3.
  EXPECT_EQ(frame.codes[0]->send_count, 3u);  // min_repeat 2
  const Collected rc5 = read_lirc(fixture("lirc/rc5.conf"));
  ASSERT_FALSE(rc5.codes.empty());
  EXPECT_EQ(rc5.codes[0]->flags, kCodeToggleFirstPress);
  const Collected raw = read_lirc(fixture("lirc/raw_const.conf"));
  const NamedCode* no_gap = find(raw, "G_ONE");
  ASSERT_NE(no_gap, nullptr);
  // The fixture's key ends on a mark and has no gap, so the reader adds 100000 us, in the once
  // part and in the repeat part alike.
  EXPECT_EQ(describe(*no_gap), "38000Hz 3000 -1000 500 -100000 | 3000 -1000 500 -100000");
  // Compared as a whole, so a flag too many fails the test just as a missing one does.
  EXPECT_EQ(no_gap->flags, kCodeFinalGapAdded | kCodeDefaultFrequency);
}

struct RefusalCase {
  const char* label;
  // Null makes the test read the fixture lirc/too_long.conf instead.
  const char* conf;
  const char* reason;  // a fragment
  long line;
};

const RefusalCase kRefusals[] = {
    {"rcmm", "begin remote\nname r\nbits 8\nflags RCMM\none 1 2\nzero 1 1\nbegin codes\nA 1\n",
     "flag RCMM", 1},
    {"two_encodings",
     "begin remote\nname r\nbits 8\nflags SPACE_ENC|RC5\none 1 2\nzero 1 1\nbegin codes\nA 1\n",
     "more than one encoding", 1},
    {"no_timings", "begin remote\nname r\nbits 8\nbegin codes\nA 1\n", "no one/zero timings", 1},
    {"bad_value", "begin remote\nname r\nbits 8\none 1 2\nzero 1 1\nbegin codes\nA zz\n",
     "'zz' is not a code value", 7},
    {"missing_value", "begin remote\nname r\nbits 8\none 1 2\nzero 1 1\nbegin codes\nA # no\n",
     "is not a code value", 7},
    {"raw_ending_on_a_space",
     "begin remote\nname r\nflags RAW_CODES\ngap 9000\nbegin raw_codes\nname A\n100 200\n"
     "end raw_codes\n",
     "ends on a space", 6},
    {"raw_bad_duration",
     "begin remote\nname r\nflags RAW_CODES\nbegin raw_codes\nname A\n100 x 300\n",
     "'x' is not a duration", 5},
    {"raw_without_flag", "begin remote\nname r\none 1 2\nzero 1 1\nbegin raw_codes\nname A\n1\n",
     "without RAW_CODES", 6},
    {"durations_before_name",
     "begin remote\nname r\nflags RAW_CODES\nbegin raw_codes\n100 200 300\n", "before any", 5},
    {"include", "include \"other.conf\"\n", "include", 1},
    {"const_length_too_short", nullptr, "longer than its constant length", 13},
};

class LircRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(LircRefusal, SaysWhyOnTheRightLine) {
  const RefusalCase& c = GetParam();
  const Collected seen = read_lirc(c.conf ? c.conf : fixture("lirc/too_long.conf"));
  EXPECT_TRUE(seen.codes.empty());
  // Exactly one: a refused remote must not add further problems for the keys inside it.
  ASSERT_EQ(seen.problems.size(), 1u);
  EXPECT_NE(seen.problems[0].reason.find(c.reason), std::string::npos) << seen.problems[0].reason;
  EXPECT_EQ(seen.problems[0].line, c.line);
}

INSTANTIATE_TEST_SUITE_P(Table, LircRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.label);
                         });

// ---- LIRC itself as the peer: irsimsend writes what LIRC sends ----

#ifndef _WIN32

bool have_irsimsend() { return std::system("command -v irsimsend >/dev/null 2>&1") == 0; }

// Wraps text in single quotes, where a shell takes every character literally except the quote
// itself. That one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Key names such as <<< would otherwise be read as shell syntax.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A directory for simsend.out, removed with what is in it.
struct TempDirectory {
  // Empty when no directory could be made; the destructor then does nothing, and users must check
  // it before building paths.
  std::string path;
  TempDirectory() {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X's in place.
    char name[] = "/tmp/quillet-lirc-XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~TempDirectory() {
    if (path.empty()) return;
    // rmdir removes only an empty directory, so a test that puts another file here must have it
    // removed here as well.
    std::remove((path + "/simsend.out").c_str());
    std::remove((path + "/written.conf").c_str());
    rmdir(path.c_str());
  }
};

struct Sent {
  bool pulse;
  long us;
};

// What irsimsend writes for `key` pressed and held for `count` frames.
std::vector<Sent> irsimsend(const TempDirectory& directory, const std::string& conf,
                            const std::string& key, int count) {
  const std::string out = directory.path + "/simsend.out";
  // A result left by the key before would otherwise be read as this one's if the tool wrote
  // nothing.
  std::remove(out.c_str());
  // The tool writes simsend.out into its working directory, hence the cd. The timeout keeps a
  // hanging run from blocking the tests.
  const std::string command = "cd " + shell_quoted(directory.path) +
                              " && timeout 10 irsimsend -k " + shell_quoted(key) + " -c " +
                              std::to_string(count) + " " + shell_quoted(conf) + " >/dev/null 2>&1";
  std::vector<Sent> sent;
  // Failure is returned as an empty list, the same as a key that sends nothing. For a key the
  // reader accepted, expect_agree then fails on the differing lengths.
  if (std::system(command.c_str()) != 0) return sent;
  std::ifstream file(out);
  std::string kind;
  long us = 0;
  // Lines are a word and a number; words other than pulse and space are skipped, and the first
  // line of another shape ends the loop.
  while (file >> kind >> us) {
    if (kind == "pulse" || kind == "space") sent.push_back({kind == "pulse", us});
  }
  return sent;
}

// The code's once part, then its repeat part `count - 1` times.
std::vector<Sent> as_sent(const NamedCode& code, int count) {
  std::vector<Sent> sent;
  auto add = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      // Even indexes are pulses, counted from the start of the whole array and not of the part, so
      // a repeat part begins with a pulse only if repeat_from is even.
      sent.push_back({i % 2 == 0, std::lround(code.durations[i])});
    }
  };
  // With repeat_from at 0 this adds nothing and the result has count - 1 frames, not count.
  add(0, code.repeat_from);
  for (int i = 1; i < count; ++i) add(code.repeat_from, code.duration_count);
  return sent;
}

std::string show(const std::vector<Sent>& sent) {
  std::string text;
  for (const Sent& s : sent) text += (s.pulse ? " +" : " -") + std::to_string(s.us);
  return text;
}

// Same kinds in the same order, each duration within one carrier period;
// where LIRC sends no gap (a space of 0) the reader's added gap stands.
void expect_agree(const NamedCode& code, const std::vector<Sent>& lirc, int count) {
  const std::vector<Sent> ours = as_sent(code, count);
  // The carrier's period in microseconds, the tolerance below: about 26.3 at 38000 Hz, so a
  // difference of 26 passes and 27 does not. The frequency must not be 0.
  const double period = 1e6 / code.frequency_hz;
  // The loop indexes both lists together, so they must be equally long. A failure leaves only this
  // function; the caller goes on to the next key.
  ASSERT_EQ(ours.size(), lirc.size())
      << code.name << "\n ours:" << show(ours) << "\n LIRC:" << show(lirc);
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].pulse, lirc[i].pulse) << code.name << " at " << i;
    // Applies only when both hold, a space of 0 from LIRC and the reader's flag; any other space
    // of 0 goes through the normal comparison.
    if (!lirc[i].pulse && lirc[i].us == 0 && (code.flags & kCodeFinalGapAdded)) {
      EXPECT_EQ(ours[i].us, static_cast<long>(kAddedFinalGap));
      continue;
    }
    EXPECT_LE(std::abs(ours[i].us - lirc[i].us), period)
        << code.name << " at " << i << "\n ours:" << show(ours) << "\n LIRC:" << show(lirc);
  }
}

// irsimsend -k finds keys in one remote only: each remote goes to a file of
// its own, and the whole file must read as its remotes one after another.
std::vector<std::string> remotes_of(const std::string& text) {
  std::vector<std::string> remotes;
  std::istringstream lines(text);
  std::string line, remote;
  bool inside = false;
  while (std::getline(lines, line)) {
    // Text outside a remote is dropped, and a remote whose end line never comes is not returned.
    if (lirc_begins_remote(line.data(), line.size())) inside = true;
    if (inside) remote += line + "\n";
    if (inside && line.find("end remote") != std::string::npos) {
      remotes.push_back(remote);
      remote.clear();
      inside = false;
    }
  }
  return remotes;
}

// Every code of every remote of `text` against what irsimsend sends for it
// pressed and held (the first frame, then the repeat part twice); what the
// reader refuses, LIRC does not send either.
void expect_lirc_agrees(const std::string& text) {
  const TempDirectory directory;
  ASSERT_FALSE(directory.path.empty());
  const std::string path = directory.path + "/written.conf";
  std::vector<std::string> whole_names;
  // Names from reading the text in one go, kept to be compared at the end with those from reading
  // it remote by remote.
  for (const auto& code : read_lirc(text).codes) whole_names.push_back(code->name);
  std::vector<std::string> names;
  for (const std::string& remote : remotes_of(text)) {
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before irsimsend opens it.
    std::ofstream(path) << remote;
    const Collected seen = read_lirc(remote);
    for (const auto& code : seen.codes) {
      names.push_back(code->name);
      expect_agree(*code, irsimsend(directory, path, code->name, 3), 3);
    }
    for (const SeenProblem& problem : seen.problems) {
      const std::vector<Sent> sent = irsimsend(directory, path, problem.name, 1);
      // Nothing sent, or output that starts with a space, counts as LIRC not sending the key.
      EXPECT_TRUE(sent.empty() || !sent[0].pulse) << problem.name << show(sent);
    }
  }
  // Catches a remote that was lost or cut wrongly in the split, as well as one that reads
  // differently next to others.
  EXPECT_EQ(names, whole_names);
}

class LircPeer : public testing::TestWithParam<const char*> {};

TEST_P(LircPeer, EveryKeyAgreesWithIrsimsend) {
  if (!have_irsimsend()) GTEST_SKIP() << "irsimsend is missing: install Debian's lirc package";
  const std::string text = fixture(std::string("lirc/") + GetParam());
  // An empty text has no remotes, and the comparison would pass without having checked anything.
  ASSERT_FALSE(text.empty());
  expect_lirc_agrees(text);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LircPeer,
                         testing::Values("nec.conf", "frame.conf", "reverse.conf", "norep.conf",
                                         "repeat_header.conf", "rc5.conf", "shift.conf", "rc6.conf",
                                         "raw.conf", "raw_const.conf", "no_encoding.conf",
                                         "several.conf", "too_long.conf"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // Cuts the extension off, because a dot is not allowed in a GoogleTest
                           // name: raw_const.conf becomes raw_const.
                           return name.substr(0, name.find('.'));
                         });

TEST(LircWrite, RawCodesThatIrsimsendSendsAsTheCodesDurations) {
  if (!have_irsimsend()) GTEST_SKIP() << "irsimsend is missing: install Debian's lirc package";
  // Codes from other fixtures, written again: NEC with its ditto repeat, one
  // code with no once part, and carriers and gaps that change.
  Collected source = read_lirc(fixture("lirc/nec.conf"));
  const Collected more = read_lirc(fixture("lirc/rc6.conf"));
  for (const auto& code : more.codes) source.codes.push_back(std::make_unique<NamedCode>(*code));
  ASSERT_GE(source.codes.size(), 8u);
  NamedCode& repeat_only = *source.codes[1];
  // Drops the once part by moving the repeat part to the front; memmove because the two ranges can
  // overlap. The count must be lowered before repeat_from is zeroed, as it is computed from it. A
  // code shaped like KEY_POWER above, with 68 once and 4 repeat durations, would keep 4.
  std::memmove(repeat_only.durations, repeat_only.durations + repeat_only.repeat_from,
               (repeat_only.duration_count - repeat_only.repeat_from) * sizeof(double));
  repeat_only.duration_count -= repeat_only.repeat_from;
  repeat_only.repeat_from = 0;
  std::string text;
  TextSink sink{[](void* context, const char* bytes, std::size_t length) {
                  static_cast<std::string*>(context)->append(bytes, length);
                },
                &text};
  static LircWriter writer;
  lirc_write_begin(&writer, sink, "exported");
  char why[kCodeReasonRoom];
  for (const auto& code : source.codes) {
    ASSERT_TRUE(lirc_write_code(&writer, *code, why, sizeof why)) << why;
  }
  lirc_write_end(&writer);
  // A ditto repeat is written as LIRC's repeat frame, a code of one frame as raw codes.
  EXPECT_EQ(writer.dropped_repeats, 0u);
  EXPECT_NE(text.find("  repeat 9000 2250\n"), std::string::npos) << text;
  const Collected back = read_lirc(text);
  ASSERT_EQ(back.codes.size(), source.codes.size()) << describe(back.problems) << text;
  for (std::size_t i = 0; i < source.codes.size(); ++i) {
    // Held for three frames: the once part (the repeat part when there is
    // none), then the repeat part twice.
    NamedCode held = *source.codes[i];
    if (held.repeat_from == 0) {
      // Copies the only frame behind itself so that the first serves as the once part: 4 durations
      // become 8 with repeat_from at 4, and as_sent with a count of 3 then gives 12. The array
      // must have room for twice the durations.
      std::memcpy(held.durations + held.duration_count, held.durations,
                  held.duration_count * sizeof(double));
      held.repeat_from = held.duration_count;
      held.duration_count *= 2;
    }
    // Here the code read back takes the place of irsimsend's output, so the round trip is checked
    // by itself before LIRC is asked about the same text.
    expect_agree(held, as_sent(*back.codes[i], 3), 3);
    EXPECT_EQ(back.codes[i]->frequency_hz, held.frequency_hz);
  }
  expect_lirc_agrees(text);
  // Two carriers and several gaps: a remote for each run of them.
  EXPECT_NE(text.find("name  exported-2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("name  exported/"), std::string::npos);
}

#endif  // _WIN32

}  // namespace
