// SPDX-License-Identifier: MIT
// quillet-ccf import run as a shell runs it, on files of every format the
// tests write themselves: what each signal becomes, one message per bad
// signal, notes said once, --name, and the short Pronto forms every
// command now reads. Decodes are checked with the IRP decoder directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ccf_code_support.h"
#include "sim_process.h"

namespace {

constexpr double kBroadlinkTick = 8192.0 / 269.0;  // us

// Flipper's raw data for an NEC frame of four bytes, ending on its stop mark.
std::string nec_raw_data(const std::vector<int>& bytes) {
  std::string data = "9024 4512";
  for (int byte : bytes) {
    for (int bit = 0; bit < 8; ++bit) data += (byte >> bit & 1) ? " 564 1692" : " 564 564";
  }
  return data + " 564";
}

const std::string kFlipper =
    "Filetype: IR signals file\n"
    "Version: 1\n"
    "#\n"
    "name: Power\n"
    "type: parsed\n"
    "protocol: NECext\n"
    "address: 04 FB 00 00\n"
    "command: 08 F7 00 00\n"
    "#\n"
    "name: Input\n"
    "type: parsed\n"
    "protocol: NECext\n"
    "address: 04 FB 00 00\n"
    "command: 08 12 00 00\n"
    "#\n"
    "name: Vol up\n"
    "type: parsed\n"
    "protocol: RC5\n"
    "address: 03 00 00 00\n"
    "command: 04 00 00 00\n"
    "#\n"
    "name: Mute\n"
    "type: parsed\n"
    "protocol: SIRC\n"
    "address: 01 00 00 00\n"
    "command: 15 00 00 00\n"
    "#\n"
    "name: Learned\n"
    "type: raw\n"
    "frequency: 38000\n"
    "duty_cycle: 0.330000\n"
    "data: " +
    nec_raw_data({4, 251, 8, 247}) + "\n";

const std::string kCsv =
    "functionname,protocol,device,subdevice,function\n"
    "POWER,NEC1,4,-1,8\n"
    "\"SP-A, FRONT\",NEC,4,251,9\n"
    "VOL+,RC5,3,,4\n"
    "MUTE,Sony12,1,-1,21\n"
    ",nec1-y2,4,-1,8\n";

const std::string kLirc =
    "begin remote\n"
    "  name  tv\n"
    "  bits           16\n"
    "  flags SPACE_ENC|CONST_LENGTH\n"
    "  header       9000  4500\n"
    "  one           560  1690\n"
    "  zero          560   560\n"
    "  ptrail        560\n"
    "  repeat       9000  2250\n"
    "  pre_data_bits   16\n"
    "  pre_data       0x20DF\n"
    "  gap          108000\n"
    "  begin codes\n"
    "      KEY_POWER                0x10EF\n"
    "      KEY_MUTE                 0x906F   # F=9\n"
    "  end codes\n"
    "end remote\n";

const std::string kPronto =
    "Power: 900A 006D 0000 0001 04FB 08F7\n"
    "Vol: 5000 0073 0000 0001 0003 0004\n"
    "RC6 6000 0000 0000 0001 0030 00D1\n";

const std::string kRaw =
    "NEC: address=0xFB04, command=0xF708\n"
    "IRSend 36000,889,889,1778,889\n";

const std::string kBroadlink = "lead JgAIAAABJ5QSAA0F\n";

struct Expected {
  std::string name;
  std::string decode;
};

struct FormatCase {
  const char* label;
  std::string file;
  std::vector<Expected> codes;
};

class CcfImportEachFormat : public testing::TestWithParam<FormatCase> {};

// Each format's signals, recognised from the content and with --format,
// become the codes their protocol and values name.
TEST_P(CcfImportEachFormat, GivesTheCodesItsSignalsName) {
  const FormatCase& c = GetParam();
  Scratch scratch;
  const std::string file = scratch.write(std::string("codes.") + c.label, c.file);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import", file},
        std::vector<std::string>{"import", "--format", c.label, file}}) {
    const ToolRun run = ccf(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<NamedLine> lines = named_lines(run.out);
    ASSERT_EQ(lines.size(), c.codes.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].name, c.codes[i].name);
      EXPECT_EQ(decoded(lines[i].ccf), c.codes[i].decode) << lines[i].ccf;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CcfImportEachFormat,
    testing::Values(FormatCase{"flipper",
                               kFlipper,
                               {{"Power", "NEC1 D=4 S=251 F=8"},
                                {"Input", "NEC1-f16 D=4 S=251 F=8 E=18"},
                                {"Vol up", "RC5 D=3 F=4 T=0"},
                                {"Mute", "Sony12 D=1 F=21"},
                                {"Learned", "NEC2 D=4 S=251 F=8"}}},
                    FormatCase{"csv",
                               kCsv,
                               {{"POWER", "NEC1 D=4 S=251 F=8"},
                                {"SP-A, FRONT", "NEC1 D=4 S=251 F=9"},
                                {"VOL+", "RC5 D=3 F=4 T=0"},
                                {"MUTE", "Sony12 D=1 F=21"},
                                {"", "NEC1-Yamaha D=4 S=251 F=8 Y=2"}}},
                    FormatCase{
                        "lirc",
                        kLirc,
                        {{"KEY_POWER", "NEC1 D=4 S=251 F=8"}, {"KEY_MUTE", "NEC1 D=4 S=251 F=9"}}},
                    FormatCase{"pronto",
                               kPronto,
                               {{"Power", "NEC1 D=4 S=251 F=8"},
                                {"Vol", "RC5 D=3 F=4 T=0"},
                                {"RC6", "RC6 D=48 F=209 T=0"}}},
                    FormatCase{"raw", kRaw, {{"", "NEC1 D=4 S=251 F=8"}, {"", "unknown"}}},
                    FormatCase{"broadlink", kBroadlink, {{"lead", "unknown"}}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.label); });

// The same key in every format that can name it is one code: the row
// rendered. A Flipper NECext whose high command byte is 255-F is NEC1.
TEST(CcfImport, AParsedSignalIsTheRowRendered) {
  Scratch scratch;
  const std::vector<std::string> files = {
      scratch.write("a.ir",
                    "Filetype: IR signals file\nVersion: 1\n#\nname: k\ntype: parsed\n"
                    "protocol: NECext\naddress: 04 FB 00 00\ncommand: 08 F7 00 00\n"),
      scratch.write("b.ir",
                    "Filetype: IR signals file\nVersion: 1\n#\nname: k\ntype: parsed\n"
                    "protocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n"),
      scratch.write("c.csv", "k,NEC1,4,-1,8\n"),
      scratch.write("d.csv", "k,nec,4,251,8\n"),
      scratch.write("e.ccf", "k 900A 006D 0000 0001 04FB 08F7\n"),
      scratch.write("f.txt", "k: Protocol=NEC Address=0xFB04 Command=0xF708\n"),
  };
  std::string first;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const ToolRun run = ccf({"import", file});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<NamedLine> lines = named_lines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    if (first.empty()) first = lines[0].ccf;
    EXPECT_EQ(lines[0].ccf, first);
  }
  EXPECT_EQ(decoded(first), "NEC1 D=4 S=251 F=8");
}

// Codes that come again, among others of the same row and values that
// differ in one parameter, each come out as that code alone: more codes
// than a list of codes kept could hold apart.
TEST(CcfImport, ACodeThatComesAgainIsTheSameCode) {
  Scratch scratch;
  std::string list;
  std::vector<std::string> want;
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < 600; ++n) {
      const int d = pass == 0 ? n % 3 : 2 - n % 3, f = n / 3;
      const bool nec2 = f % 7 == 3, s_given = f % 5 == 1;
      const int s = s_given ? 250 - d : 255 - d;
      list += "k," + std::string(nec2 ? "NEC2," : "NEC1,") + std::to_string(d) + "," +
              (s_given ? std::to_string(s) : "-1") + "," + std::to_string(f) + "\n";
      want.push_back(std::string(nec2 ? "NEC2" : "NEC1") + " D=" + std::to_string(d) +
                     " S=" + std::to_string(s) + " F=" + std::to_string(f));
    }
  }
  const ToolRun run = ccf({"import", scratch.write("list.csv", list)});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<NamedLine> lines = named_lines(run.out);
  ASSERT_EQ(lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(decoded(lines[i].ccf), want[i]) << i;
}

// Raw durations keep their values, at the carrier the file gives, the
// user's (--frequency) where it gives none, the carrier of the protocol
// they decode as, or 38 kHz, said once.
TEST(CcfImport, RawDurationsKeepTheirCarrier) {
  struct Case {
    std::string file;
    std::vector<std::string> options;
    double carrier;
    std::string note;  // after "quillet-ccf: FILE:1: note: "; "" for none
  };
  const std::string no_carrier =
      "the format stores no carrier: this code and any other such that decodes as no protocol "
      "are sent at 38000 Hz (--frequency HZ sets another)";
  const std::vector<Case> cases = {
      {"IRSend 36000,889,889,1778,889\n", {}, 36000, ""},
      {"IRSend 36000,889,889,1778,889\n", {"--frequency", "40000"}, 36000, ""},
      {"[889, -889, 1778, -889]\n", {}, 38000, no_carrier},
      {"[889, -889, 1778, -889]\n", {"--frequency", "40000"}, 40000, ""},
      {"a JgAIAAABJ5QSAA0F\nb JgAIAAABJ5QSAA0F\n", {}, 38000, no_carrier},
      {"a JgAIAAABJ5QSAA0F\n", {"--frequency", "56000"}, 56000, ""},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    const std::string file = scratch.write("codes", c.file);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file);
    SCOPED_TRACE(c.file);
    const ToolRun run = ccf(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.note.empty() ? "" : "quillet-ccf: " + file + ":1: note: " + c.note + "\n");
    for (const NamedLine& line : named_lines(run.out)) {
      // Word 1 is rounded: the carrier within one step of it.
      EXPECT_NEAR(carrier_of(line.ccf), c.carrier, c.carrier * c.carrier * 0.241246e-6);
      const std::vector<double> us = durations_of(line.ccf);
      ASSERT_GE(us.size(), 2u);
      EXPECT_NEAR(us[0], c.file[0] == 'a' ? 295 * kBroadlinkTick : 889, 1e6 / c.carrier);
    }
  }
}

// Durations that decode take the carrier of their protocol: at 38 kHz
// these would decode as nothing. The ones that do not decode stay at 38 kHz.
TEST(CcfImport, DurationsWithNoCarrierTakeTheirProtocols) {
  for (const char* protocol : {"Mitsubishi D=1 F=2", "Panasonic_Old D=1 F=2", "Blaupunkt D=1 F=2",
                               "Dish_Network D=1 S=2 F=2", "NEC1 D=4 F=8"}) {
    SCOPED_TRACE(protocol);
    std::vector<std::string> args = {"render"};
    for (std::string rest = protocol; !rest.empty();) {
      const std::size_t blank = rest.find(' ');
      args.push_back(rest.substr(0, blank));
      rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
    }
    const ToolRun render = ccf(args);
    ASSERT_EQ(render.status, 0) << render.err;
    const std::string ccf_line = render.out.substr(0, render.out.find('\n'));
    std::string list = "[";
    const std::vector<double> us = durations_of(ccf_line);
    for (std::size_t i = 0; i < us.size(); ++i) {
      list +=
          (i > 0 ? ", " : "") + std::string(i % 2 ? "-" : "") + std::to_string(std::lround(us[i]));
    }
    Scratch scratch;
    const ToolRun run = ccf({"import", scratch.write("codes", list + "]\n")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<NamedLine> lines = named_lines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(decoded(lines[0].ccf), decoded(ccf_line));
    EXPECT_NEAR(carrier_of(lines[0].ccf), carrier_of(ccf_line), carrier_of(ccf_line) * 0.01);
  }
}

// A raw signal ending on a mark gets a 100 ms final gap, said once; the
// durations before it stay as they were.
TEST(CcfImport, ASignalEndingOnAMarkGetsAFinalGap) {
  Scratch scratch;
  const std::string file = scratch.write(
      "marks.ir",
      "Filetype: IR signals file\nVersion: 1\n"
      "name: a\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\ndata: 9000 4500 560\n"
      "name: b\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\ndata: 9000 2250 560\n"
      "name: c\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\ndata: 9000 2250 560 20000\n");
  const ToolRun run = ccf({"import", file});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "quillet-ccf: " + file +
                         ":3: note: the signal ends on a mark: it and any other that does get a "
                         "100 ms final gap\n");
  const std::vector<NamedLine> lines = named_lines(run.out);
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<double> last_gaps = {100000, 100000, 20000};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<double> us = durations_of(lines[i].ccf);
    ASSERT_EQ(us.size(), 4u) << lines[i].ccf;
    // Half a period, and word 1's rounding of the carrier on long ones.
    EXPECT_NEAR(us[0], 9000, 14 + 9000 * 1e-3);
    EXPECT_NEAR(us[3], last_gaps[i], 14 + last_gaps[i] * 1e-3);
  }
}

// Each signal or line that cannot be converted is one line on standard
// error, FILE:LINE first (line N for standard input); the others convert
// and the status says something failed.
TEST(CcfImport, EachBadSignalIsOneMessageAndTheRestConvert) {
  struct Case {
    const char* label;
    std::string file;
    std::vector<std::string> names;   // of the codes still written
    std::vector<std::string> errors;  // after "quillet-ccf: FILE:"
  };
  const std::vector<Case> cases = {
      {"csv",
       "functionname,protocol,device,subdevice,function\n"
       "a,NEC1,4,-1,8\n"
       "b,NOPE,1,-1,2\n"
       "c,NEC1,300,-1,1\n"
       "d,RC5,1,-1,1\n",
       {"a", "d"},
       {"3: b: unknown protocol 'NOPE'; 'quillet-ccf help' lists the known ones",
        "4: c: D=300 is out of range 0..255 for NEC1"}},
      {"flipper",
       "Filetype: IR signals file\nVersion: 1\n#\n"
       "name: a\ntype: parsed\nprotocol: Bogus\naddress: 01 00 00 00\ncommand: 02 00 00 00\n#\n"
       "name: b\ntype: parsed\nprotocol: NEC\naddress: FF 01 00 00\ncommand: 02 00 00 00\n#\n"
       "name: c\ntype: parsed\nprotocol: NEC\naddress: 01 00 00 00\ncommand: 02 00 00 00\n",
       {"c"},
       {"4: Flipper protocol 'Bogus' is not one this reads",
        "10: NEC address 0x1FF is more than 8 bits"}},
      {"lirc",
       "begin remote\n  name  box\n  driver  devinput\n  bits 16\n  begin codes\n"
       "    KEY_OK 0x1\n  end codes\nend remote\n" +
           kLirc,
       {"tv/KEY_POWER", "tv/KEY_MUTE"},
       {"1: remote box has no timings: driver devinput decodes in hardware, so its codes cannot "
        "be converted"}},
      {"broadlink", "a JgAIAAABJ5QSAA0F\nb JgAIAAAB\nc JgAIAAABJ5QSAA0F\n", {"a", "c"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch scratch;
    const std::string file = scratch.write("bad", c.file);
    const ToolRun run = ccf({"import", "--format", c.label, "--frequency", "38000", file});
    std::vector<std::string> names;
    for (const NamedLine& line : named_lines(run.out)) names.push_back(line.name);
    EXPECT_EQ(names, c.names);
    const std::vector<std::string> errors = lines_of(run.err);
    if (c.errors.empty()) {
      // The reader's own words; one line for the one bad packet.
      ASSERT_EQ(errors.size(), 1u) << run.err;
      EXPECT_EQ(errors[0].rfind("quillet-ccf: " + file + ":2: ", 0), 0u) << run.err;
    } else {
      std::vector<std::string> expected;
      for (const std::string& e : c.errors) expected.push_back("quillet-ccf: " + file + ":" + e);
      EXPECT_EQ(errors, expected);
    }
    EXPECT_EQ(run.status, 1);
  }
  // Standard input has no name: its messages say the line.
  const ToolRun piped = ccf({"import"}, "a,NEC1,4,-1,8\nb,NOPE,1,-1,2\n");
  EXPECT_EQ(piped.err,
            "quillet-ccf: line 2: b: unknown protocol 'NOPE'; 'quillet-ccf help' lists the known "
            "ones\n");
  EXPECT_EQ(piped.status, 1);
}

// A code list's conventions: a value for a name the IRP defines is taken
// when it is the definition's; -1 is "none" for any protocol; the header
// names the columns; --set gives what a row leaves out; unmodulated
// protocols are named as such.
TEST(CcfImport, ReadsACodeListByItsConventions) {
  struct Case {
    const char* label;
    std::string rows;               // after the header, unless they bring their own
    std::vector<std::string> sets;  // --set options
    std::string decode;             // of the one code written; "" for none
    std::string error;              // after "quillet-ccf: FILE:2: k: "; "" for none
  };
  const std::string header = "functionname,protocol,device,subdevice,function\n";
  const std::vector<Case> cases = {
      {"apple_s_as_defined",
       header + "k,Apple,238,135,1\n",
       {"PairID=7"},
       "Apple D=238 F=1 PairID=7",
       ""},
      {"apple_other_s",
       header + "k,Apple,238,134,1\n",
       {"PairID=7"},
       "",
       "S=134: Apple defines S as 135"},
      {"no_device", header + "k,Bose,-1,-1,14\n", {}, "Bose F=14", ""},
      {"no_device_needed",
       header + "k,NEC1,-1,-1,14\n",
       {},
       "",
       "NEC1 needs D (0..255), which the code leaves out; import --set D=VALUE gives it"},
      {"reordered_header",
       "function,protocol,device,subdevice,function\n   k,nec1,128,-1,1\n",
       {},
       "NEC1 D=128 S=127 F=1",
       ""},
      {"columns_by_name",
       "protocol,function,device,functionname\nNEC1,8,4,k\n",
       {},
       "NEC1 D=4 S=251 F=8",
       ""},
      {"missing_parameter",
       header + "k,Nokia32,1,2,3\n",
       {},
       "",
       "Nokia32 needs X (0..127), which the code leaves out; import --set X=VALUE gives it"},
      {"set_supplies_it",
       header + "k,Nokia32,1,2,3\n",
       {"E=5", "X=38"},
       "Nokia32 D=1 S=2 F=3 T=0 X=38",
       ""},
      {"set_leaves_given_values",
       header + "k,Samsung36,1,2,3\n",
       {"D=9", "E=4"},
       "Samsung36 D=1 S=2 F=3 E=4",
       ""},
      {"barco",
       header + "k,Barco,1,-1,2\n",
       {},
       "",
       "Barco is sent without a carrier (unmodulated): a gateway sends only modulated IR, so it "
       "cannot send this code"},
      {"jerrold",
       header + "k,jerrold,-1,-1,2\n",
       {},
       "",
       "jerrold is sent without a carrier (unmodulated): a gateway sends only modulated IR, so "
       "it cannot send this code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch scratch;
    const std::string file = scratch.write("list.csv", c.rows);
    std::vector<std::string> args = {"import"};
    for (const std::string& set : c.sets) {
      args.push_back("--set");
      args.push_back(set);
    }
    args.push_back(file);
    const ToolRun run = ccf(args);
    const std::vector<NamedLine> lines = named_lines(run.out);
    if (c.error.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
      EXPECT_EQ(lines[0].name, "k");
      EXPECT_EQ(decoded(lines[0].ccf), c.decode);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(lines.empty()) << run.out;
      EXPECT_EQ(run.err, "quillet-ccf: " + file + ":2: k: " + c.error + "\n");
    }
  }
  for (const char* bad : {"X", "=3", "X=", "X=3a", "3X=1", "LONGNAME=1"}) {
    const ToolRun run = ccf({"import", "--set", bad, "/dev/null"});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("is not NAME=VALUE"), std::string::npos) << run.err;
  }
}

// The six bytes of Flipper's Kaseikyo frame, from its address and command:
// vendor low and high, parity nibble and genre1, genre2 and the command's
// low 4 bits, id and its high 6, the XOR of the three before.
std::vector<int> flipper_kaseikyo_bytes(unsigned address, unsigned command) {
  const unsigned vendor = address >> 8 & 0xFFFF, x = (vendor ^ vendor >> 8) & 255;
  std::vector<int> b(6);
  b[0] = static_cast<int>(vendor & 255);
  b[1] = static_cast<int>(vendor >> 8);
  b[2] = static_cast<int>(((x ^ x >> 4) & 15) | (address >> 4 & 15) << 4);
  b[3] = static_cast<int>((address & 15) | (command & 15) << 4);
  b[4] = static_cast<int>(((address >> 24) << 6 | command >> 4) & 255);
  b[5] = b[2] ^ b[3] ^ b[4];
  return b;
}

// The bytes a Kaseikyo-shaped code sends: after the lead-in, 48 bits as
// one-unit marks, the space 1 or 3 units long, each byte lowest bit first.
std::vector<int> sent_bytes(const std::string& ccf) {
  const std::vector<double> d = durations_of(ccf);
  std::vector<int> bytes;
  if (d.size() < 2 + 96) return bytes;
  for (int byte = 0; byte < 6; ++byte) {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const double space = d[2 + 2 * (byte * 8 + bit) + 1];
      if (space > 2 * 432) value |= 1 << bit;
    }
    bytes.push_back(value);
  }
  return bytes;
}

// Flipper's Kaseikyo keys are the table's row that sends the same six
// bytes; exported again, they are the same key.
TEST(CcfImport, FlipperKaseikyoSendsTheBytesFlipperDoes) {
  struct Case {
    const char* address;
    const char* command;
    const char* decode;
  };
  const Case cases[] = {
      {"90 02 20 00", "D0 03 00 00", "Panasonic D=144 S=0 F=61"},
      {"41 54 32 00", "05 00 00 00", "Denon-K D=4 S=1 F=5"},
      {"32 03 01 02", "F5 03 00 00", "JVC-48 D=50 S=82 F=191"},
      {"21 11 11 00", "33 00 00 00", "Kaseikyo D=2 S=49 F=3 E=2 M=17 N=17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decode);
    Scratch scratch;
    const std::string text = std::string("Filetype: IR signals file\nVersion: 1\n#\nname: k\n") +
                             "type: parsed\nprotocol: Kaseikyo\naddress: " + c.address +
                             "\ncommand: " + c.command + "\n";
    const std::string file = scratch.write("k.ir", text);
    const ToolRun run = ccf({"import", file});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<NamedLine> lines = named_lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    const unsigned address = static_cast<unsigned>(
        std::stoul(std::string(c.address).substr(9, 2) + std::string(c.address).substr(6, 2) +
                       std::string(c.address).substr(3, 2) + std::string(c.address).substr(0, 2),
                   nullptr, 16));
    const unsigned command = static_cast<unsigned>(std::stoul(
        std::string(c.command).substr(3, 2) + std::string(c.command).substr(0, 2), nullptr, 16));
    EXPECT_EQ(sent_bytes(lines[0].ccf), flipper_kaseikyo_bytes(address, command));
    EXPECT_EQ(decoded(lines[0].ccf), c.decode);
    const ToolRun back = ccf({"export", "--format", "flipper"}, run.out);
    EXPECT_NE(back.out.find(std::string("protocol: Kaseikyo\naddress: ") + c.address +
                            "\ncommand: " + c.command + "\n"),
              std::string::npos)
        << back.out << back.err;
  }
}

// RC5X sends a 7-bit command's low 6 bits, the missing second start bit
// standing for bit 6: with bit 6 set or not, the same RC5 code.
TEST(CcfImport, FlipperRc5xIsRc5WithBit6) {
  Scratch scratch;
  const std::string head = "Filetype: IR signals file\nVersion: 1\n#\n";
  const std::string file =
      scratch.write("k.ir", head +
                                "name: a\ntype: parsed\nprotocol: RC5X\naddress: 05 00 00 00\n"
                                "command: 4B 00 00 00\n#\n"
                                "name: b\ntype: parsed\nprotocol: RC5X\naddress: 05 00 00 00\n"
                                "command: 0B 00 00 00\n");
  const ToolRun run = ccf({"import", file});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<NamedLine> lines = named_lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(decoded(lines[0].ccf), "RC5 D=5 F=75 T=0");
  EXPECT_EQ(lines[1].ccf, lines[0].ccf);
  const ToolRun back = ccf({"export", "--format", "flipper"}, run.out);
  EXPECT_NE(back.out.find("protocol: RC5X\naddress: 05 00 00 00\ncommand: 0B 00 00 00\n"),
            std::string::npos)
      << back.out;
}

// An input that is no code file, or cannot be read, is one message naming
// it; the other inputs are still read. A wrong command line is status 2.
TEST(CcfImport, SaysWhichInputItCannotRead) {
  Scratch scratch;
  const std::string junk = scratch.write("junk", "hello\nworld\n");
  const std::string empty = scratch.write("empty", "\n  \n");
  const std::string good = scratch.write("good.csv", "a,NEC1,4,-1,8\n");
  const std::string missing = scratch.path + "/missing";
  const std::string known =
      "not a code file of a known format (pronto, flipper, csv, lirc, broadlink, raw); --format "
      "names one";
  const ToolRun run = ccf({"import", junk, empty, missing, good});
  EXPECT_EQ(run.err, "quillet-ccf: " + junk + ": " + known + "\nquillet-ccf: " + empty +
                         ": no codes in it\nquillet-ccf: " + missing +
                         ": cannot open it: No such file or directory\n");
  EXPECT_EQ(named_lines(run.out).size(), 1u);
  EXPECT_EQ(run.status, 1);

  const ToolRun piped = ccf({"import"}, "hello\n");
  EXPECT_EQ(piped.err, "quillet-ccf: standard input: " + known + "\n");
  EXPECT_EQ(piped.status, 1);

  struct Wrong {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Wrong> wrong = {
      {{"import", "--format", "xml"},
       "--format xml is not one of pronto, flipper, csv, lirc, broadlink, raw"},
      {{"import", "--format"}, "--format needs a value"},
      {{"import", "--name"}, "--name needs a value"},
      {{"import", "--hex"}, "import takes no option --hex"},
      {{"import", "--frequency", "10"}, "--frequency 10 is not a carrier of 1000..1000000 Hz"},
      {{"info", "--format", "csv"}, "info takes no option --format"},
  };
  for (const Wrong& w : wrong) {
    const ToolRun r = ccf(w.args);
    EXPECT_EQ(r.err, "quillet-ccf: " + w.err + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
}

// Input that holds no code, or a code read wrongly, is one message naming
// the file and line, and a failure; never a silent success.
TEST(CcfImport, BadInputIsNamedAndFails) {
  std::string random(4096, '\0');
  unsigned seed = 12345;
  for (char& c : random) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  // kLirc with one line replaced.
  const auto lirc_with = [](const std::string& from, const std::string& to) {
    std::string text = kLirc;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string flipper_header = "Filetype: IR signals file\nVersion: 1\n";
  const std::string csv_header = "functionname,protocol,device,subdevice,function\n";
  struct Bad {
    const char* label;
    std::vector<std::string> options;
    std::string text;
    std::string err;  // after "quillet-ccf: FILE"
  };
  const std::string bits_line = "  bits           16\n";
  const std::vector<Bad> cases = {
      {"lirc_of_flipper", {"--format", "lirc"}, kFlipper, ": no codes in it, read as lirc\n"},
      {"lirc_of_random", {"--format", "lirc"}, random, ": no codes in it, read as lirc\n"},
      {"lirc_of_empty", {"--format", "lirc"}, "", ": no codes in it, read as lirc\n"},
      {"flipper_header_only", {}, flipper_header, ": no codes in it, read as flipper\n"},
      {"csv_header_only", {}, csv_header, ": no codes in it, read as csv\n"},
      {"raw_of_csv",
       {"--format", "raw"},
       csv_header + "name: [4]_TIMER,NEC1,4,-1,8\n",
       ":1: not a raw list or a decoded code\nquillet-ccf: FILE:2: '_TIMER,NEC1,4,-1,8' after "
       "the list: not a raw list\nquillet-ccf: FILE: no codes in it that could be read, read as "
       "raw\n"},
      {"csv_row_too_long",
       {},
       csv_header + "POWER,NEC1,4,-1,8,1,2,3\n",
       ":2: more than 5 fields; a row has 5\nquillet-ccf: FILE: no codes in it that could be "
       "read, read as csv\n"},
  };
  struct Number {
    const char* label;
    std::string from, to;
    std::string err;  // after "quillet-ccf: FILE:"
  };
  const std::vector<Number> numbers = {
      {"frequency_word", bits_line, "  frequency abc\n",
       "3: frequency 'abc' is not a carrier in Hz, 0 or 1000..1000000"},
      {"frequency_kilo", bits_line, "  frequency 38k\n",
       "3: frequency '38k' is not a carrier in Hz, 0 or 1000..1000000"},
      {"frequency_negative", bits_line, "  frequency -38000\n",
       "3: frequency '-38000' is not a carrier in Hz, 0 or 1000..1000000"},
      {"frequency_huge", bits_line, "  frequency 99999999999999\n",
       "3: frequency '99999999999999' is not a carrier in Hz, 0 or 1000..1000000"},
      {"bits_negative", bits_line, "  bits -1\n", "3: bits '-1' is not a bit count 0..64"},
      {"bits_huge", bits_line, "  bits 1000\n", "3: bits '1000' is not a bit count 0..64"},
      {"one_negative", "one           560", "one          -560",
       "6: one '-560  1690' is not two durations of 0..1000000 us"},
      {"gap_huge", "108000", "99999999999",
       "12: gap '99999999999' is not a duration of 0..10000000 us"},
  };
  std::vector<Bad> all = cases;
  for (const Number& n : numbers) {
    all.push_back(
        {n.label,
         {},
         lirc_with(n.from, n.to),
         ":" + n.err + "\nquillet-ccf: FILE: no codes in it that could be read, read as lirc\n"});
  }
  Scratch scratch;
  for (const Bad& c : all) {
    SCOPED_TRACE(c.label);
    const std::string file = scratch.write(c.label, c.text);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file);
    const ToolRun run = ccf(args);
    std::string err = "quillet-ccf: " + file + c.err;
    for (std::size_t at = err.find("FILE"); at != std::string::npos; at = err.find("FILE", at)) {
      err.replace(at, 4, file);
    }
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

// "-" among the files is standard input, for import and export alike.
TEST(CcfImport, ADashIsStandardInput) {
  Scratch scratch;
  const std::string file = scratch.write("codes.csv", "b,NEC1,4,-1,9\n");
  const ToolRun run = ccf({"import", "-", file}, "a,NEC1,4,-1,8\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<NamedLine> lines = named_lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "a");
  EXPECT_EQ(lines[1].name, "b");
  const ToolRun exported = ccf({"export", "--format", "csv", "-"}, run.out);
  EXPECT_EQ(exported.out,
            "functionname,protocol,device,subdevice,function\na,NEC1,4,-1,8\n"
            "b,NEC1,4,-1,9\n");
  const ToolRun empty = ccf({"import", "-"}, "");
  EXPECT_EQ(empty.err, "quillet-ccf: standard input: no codes in it\n");
  EXPECT_EQ(empty.status, 1);
}

// Old Mac files end lines with a lone CR: each is a line, in every format.
TEST(CcfImport, ALoneCarriageReturnEndsALine) {
  for (const std::string& text : {kPronto, kCsv, kFlipper, kLirc}) {
    std::string mac = text;
    for (char& c : mac) {
      if (c == '\n') c = '\r';
    }
    const ToolRun unix_run = ccf({"import"}, text);
    const ToolRun mac_run = ccf({"import"}, mac);
    EXPECT_EQ(mac_run.out, unix_run.out) << text;
    EXPECT_EQ(mac_run.err, unix_run.err);
    EXPECT_EQ(mac_run.status, unix_run.status);
    EXPECT_GE(named_lines(mac_run.out).size(), 2u);
  }
  // A CR LF split across the reader's 16 KiB chunks is one line end, not
  // two: the first line puts a CR at byte 16383.
  std::string lines = "#abcde\n";
  while (lines.size() < 40000) lines += "Power: 900A 006D 0000 0001 04FB 08F7\r\n";
  const std::size_t count = lines.size() / 38;
  lines += "Bad: 900A 006D\r\n";  // its line number shows the count of line ends
  const ToolRun run = ccf({"import", "--format", "pronto"}, lines);
  EXPECT_EQ(lines.substr(16383, 2), "\r\n");
  EXPECT_EQ(named_lines(run.out).size(), count);
  EXPECT_EQ(run.err.rfind("quillet-ccf: line " + std::to_string(count + 2) + ": ", 0), 0u)
      << run.err;
}

// --name picks codes in any case, in the order asked, as bare CCF lines
// for the client; a name asked twice is written twice.
TEST(CcfImport, NamePicksCodesInTheOrderAsked) {
  Scratch scratch;
  const std::string file = scratch.write("tv.ir", kFlipper);
  const ToolRun all = ccf({"import", file});
  std::vector<std::string> by_name[2];
  for (const NamedLine& line : named_lines(all.out)) {
    by_name[0].push_back(line.name);
    by_name[1].push_back(line.ccf);
  }
  const auto ccf_of = [&](const std::string& name) {
    for (std::size_t i = 0; i < by_name[0].size(); ++i) {
      if (by_name[0][i] == name) return by_name[1][i];
    }
    return std::string();
  };
  const ToolRun run = ccf(
      {"import", file, "--name", "mute", "--name", "POWER", "--name", "Vol up", "--name", "Mute"});
  EXPECT_EQ(run.out, ccf_of("Mute") + "\n" + ccf_of("Power") + "\n" + ccf_of("Vol up") + "\n" +
                         ccf_of("Mute") + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  // From a pipe too, and only the code asked for is converted: a bad one
  // elsewhere is not this run's business.
  const ToolRun piped = ccf({"import", "--name", "a"}, "a,NEC1,4,-1,8\nb,NOPE,1,-1,2\n");
  EXPECT_EQ(named_lines(piped.out).size(), 1u);
  EXPECT_EQ(decoded(piped.out.substr(0, piped.out.size() - 1)), "NEC1 D=4 S=251 F=8");
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.status, 0);

  // Of two codes with one name, the first.
  const ToolRun twice = ccf({"import", "--name", "a"}, "a,NEC1,4,-1,8\na,NEC1,4,-1,9\n");
  EXPECT_EQ(decoded(twice.out.substr(0, twice.out.size() - 1)), "NEC1 D=4 S=251 F=8");
  EXPECT_EQ(twice.err,
            "quillet-ccf: line 2: note: another code named 'a' came first: it is the one used\n");
}

// A name not in the input is an error naming it and the names there are,
// as many as fit a line; what could be read is still written.
TEST(CcfImport, AMissingNameListsTheNamesThere) {
  Scratch scratch;
  const std::string file = scratch.write("tv.ir", kFlipper);
  const ToolRun run = ccf({"import", file, "--name", "Power", "--name", "Pwr"});
  EXPECT_EQ(named_lines(run.out).size(), 1u);
  EXPECT_EQ(run.err, "quillet-ccf: " + file +
                         ": no code named 'Pwr'; the codes are named Power, Input, Vol up, Mute, "
                         "Learned\n");
  EXPECT_EQ(run.status, 1);

  std::string many;
  for (int i = 0; i < 100; ++i)
    many += "Button " + std::to_string(i) + ",NEC1,4,-1," + std::to_string(i) + "\n";
  const ToolRun long_list = ccf({"import", "--name", "Button 100"}, many);
  const std::string prefix =
      "quillet-ccf: no code named 'Button 100'; the codes are named Button 0, Button 1, ";
  EXPECT_EQ(long_list.err.rfind(prefix, 0), 0u) << long_list.err;
  EXPECT_EQ(long_list.err.substr(long_list.err.size() - 6), ", ...\n") << long_list.err;
  EXPECT_LT(long_list.err.size(), 300u);

  // A code that could not be read may be the one: the message says so.
  const ToolRun unread = ccf({"import", "--name", "x"}, "a,NEC1,4,-1,8\n,1,2\nb,NEC1,5,-1,1\n");
  EXPECT_EQ(unread.err,
            "quillet-ccf: no code named 'x'; the codes are named a, b; 1 code or line could not "
            "be read, the first at line 2\n");
  EXPECT_EQ(ccf({"import", "--name", "x"}, "\n# none\n").err,
            "quillet-ccf: standard input: no codes in it\n"
            "quillet-ccf: no code named 'x': there are none\n");
}

// A LIRC file of several remotes names its codes REMOTE/NAME, from a file
// and from a pipe alike; one remote's codes keep their own names.
TEST(CcfImport, CodesOfSeveralRemotesAreNamedRemoteSlashName) {
  std::string other = kLirc;
  other.replace(other.find("name  tv"), 8, "name  amp");
  // Far apart, so that a reader peeking at the start sees one remote only.
  const std::string padding = "# " + std::string(100, '-') + "\n";
  std::string apart = kLirc;
  for (int i = 0; i < 1000; ++i) apart += padding;
  apart += other;
  Scratch scratch;
  const std::string one = scratch.write("one.conf", kLirc);
  const std::string two = scratch.write("two.conf", kLirc + other);
  const std::string far = scratch.write("far.conf", apart);
  const std::vector<std::string> both = {"tv/KEY_POWER", "tv/KEY_MUTE", "amp/KEY_POWER",
                                         "amp/KEY_MUTE"};
  const auto names = [](const ToolRun& run) {
    std::vector<std::string> result;
    for (const NamedLine& line : named_lines(run.out)) result.push_back(line.name);
    return result;
  };
  EXPECT_EQ(names(ccf({"import", one})), (std::vector<std::string>{"KEY_POWER", "KEY_MUTE"}));
  EXPECT_EQ(names(ccf({"import", two})), both);
  EXPECT_EQ(names(ccf({"import", far})), both);
  EXPECT_EQ(names(ccf({"import"}, kLirc + other)), both);
  EXPECT_EQ(names(ccf({"import", "--name", "amp/key_mute", far})), std::vector<std::string>{""});
}

// ---- short Pronto forms, wherever a code is read ----

struct ShortCase {
  std::string code;
  std::string same_as;  // the code's protocol in CSV, as import renders it
  std::string form;
};

const std::vector<ShortCase> kShortForms = {
    {"5000 0073 0000 0001 0003 0004", "RC5,3,-1,4", "5000 (RC5)"},
    {"5000000000000001000D000D", "RC5,13,-1,13", "5000 (RC5)"},
    {"6000 0000 0000 0001 0030 00D1", "RC6,48,-1,209", "6000 (RC6)"},
    {"900A 006D 0000 0001 04FB 08F7", "NEC1,4,251,8", "900A (NEC1)"},
    {"5001 0073 0000 0002 0003 0010 0004 0000", "RC5x,3,16,4", "5001 (RC5x)"},
};

std::string rendered(const std::string& csv_row) {
  const ToolRun run = ccf({"import"}, "x," + csv_row + "\n");
  const std::vector<NamedLine> lines = named_lines(run.out);
  return lines.empty() ? "" : lines[0].ccf;
}

// A short form reads as the learned code it stands for: each command
// gives what it gives for that code.
TEST(CcfShortPronto, EveryCommandReadsTheCodeItStandsFor) {
  for (const ShortCase& c : kShortForms) {
    SCOPED_TRACE(c.code);
    const std::string learned = rendered(c.same_as);
    ASSERT_FALSE(learned.empty());
    for (const char* command : {"decode", "to-raw", "to-sendir", "plot"}) {
      const ToolRun short_form = ccf({command}, c.code + "\n");
      const ToolRun as_learned = ccf({command}, learned + "\n");
      EXPECT_EQ(short_form.out, as_learned.out) << command;
      EXPECT_EQ(short_form.err, as_learned.err) << command;
      EXPECT_EQ(short_form.status, as_learned.status) << command;
    }
    const ToolRun info = ccf({"info", c.code});
    EXPECT_EQ(
        info.out.rfind(
            "pronto    " + c.form + ", a short form: shown as the learned code it stands for\n", 0),
        0u)
        << info.out;
    // All but the last line, which says the client sends the words themselves.
    const ToolRun learned_info = ccf({"info", learned});
    const std::string client = "client    sends it\n";
    ASSERT_GE(learned_info.out.size(), client.size());
    const std::string shown = info.out.substr(info.out.find('\n') + 1);
    EXPECT_EQ(shown.substr(0, shown.rfind("client    ")),
              learned_info.out.substr(0, learned_info.out.size() - client.size()));
    EXPECT_NE(shown.find("; to send the code, convert it: echo '" + c.code +
                         "' | quillet-ccf import | cut -f 2\n"),
              std::string::npos)
        << shown;
    const ToolRun json = ccf({"info", "--json", c.code});
    EXPECT_NE(json.out.find("{\"line\":null,\"pronto_form\":\"" + c.form + "\",\"accepted\":true"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(ccf({"info", "--json", learned}).out.find("pronto_form"), std::string::npos);
  }
}

// Forms no gateway can send, and short forms whose words are wrong, are
// refused with the reason, as a line that is no code.
TEST(CcfShortPronto, FormsThatCannotBeSentAreRefused) {
  struct Case {
    std::string code;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"0100 006D 0001 0000 0155 00AA",
       "0100 is unmodulated: no carrier, so no gateway can send it"},
      {"6001 0000 0000 0001 0030 00D1", "6001 (RC6A) has no known definition"},
      {"900A 006D 0000 0001 04FB 0800",
       "900A word 0800: its low byte is not 255 minus its high byte"},
      {"5000 0073 0000 0001 0020 0004", "RC5 D=32 F=4 is out of range (D 0..31, F 0..127)"},
      {"5000 0073 0000 0002 0003 0004",
       "a 5000 code needs words 2 and 3 to be 0000 0001, not 0000 0002"},
      {"6000 0000 0000 0001 0030", "a 6000 code has 1 words after its header, not 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (const char* command : {"info", "decode", "to-raw", "to-sendir", "plot"}) {
      const ToolRun run = ccf({command}, "\n" + c.code + "\n");
      EXPECT_EQ(run.err, "quillet-ccf: line 2: " + c.why + "\n") << command;
      EXPECT_EQ(run.status, 1) << command;
      EXPECT_EQ(run.out, std::string(command) == "decode" ? "unknown\n" : "") << command;
    }
  }
}

// ---- into the client ----

// The gateway owner's path: a file's code picked by name, piped into the
// client, sent to the simulator, whose log names the protocol.
TEST(CcfImport, APickedCodeGoesThroughTheClient) {
  Scratch scratch;
  const std::string file = scratch.write("tv.ir", kFlipper);
  const ToolRun picked = ccf({"import", file, "--name", "Power", "--name", "Vol up"});
  ASSERT_EQ(picked.status, 0);
  SimProcess sim = start_sim({"--max-commands", "2", "--exit-after", "20"});
  ASSERT_GT(sim.port, 0) << sim.out;
  const ToolRun client = run_tool(
      QUILLET_SEND_PATH, {"-n", "127.0.0.1", "-e", std::to_string(sim.port), "-m", "1", "-c", "1"},
      picked.out);
  EXPECT_EQ(client.status, 0) << client.err;
  finish_sim(&sim);
  EXPECT_NE(sim.out.find("NEC1 D=4 S=251 F=8"), std::string::npos) << sim.out;
  EXPECT_NE(sim.out.find("RC5 D=3 F=4"), std::string::npos) << sim.out;
}

// A capture of a held NEC1 key as long as a learner takes it, 964 words
// in CCF: the frame and 223 repeats, each a little off as captures are.
std::string held_nec1_capture() {
  std::string data = "9024 4512";
  const unsigned bits = 0x04u | 0xFBu << 8 | 0x08u << 16 | 0xF7u << 24;
  for (int i = 0; i < 32; ++i) data += (bits >> i & 1) ? " 564 1692" : " 564 564";
  data += " 564 39756";
  for (int i = 0; i < 223; ++i) {
    data += " " + std::to_string(9024 + i % 3 * 20) + " 2256 " + std::to_string(564 - i % 2 * 30) +
            (i == 222 ? " 100000" : " 96156");
  }
  return data;
}

// Past the client's 260 words: a capture that repeats is folded, its frame
// the repeat part, and goes through the client with the codes after it;
// one that neither repeats nor decodes is refused, the others still come.
TEST(CcfImport, ACodeTooLongForTheClientIsFoldedOrRefused) {
  std::string noise = "1000";
  for (int i = 0; i < 299; ++i) noise += " " + std::to_string(300 + (i * 7919) % 2000);
  const std::string file_text =
      "Filetype: IR signals file\nVersion: 1\n#\nname: Held\ntype: raw\nfrequency: 38000\n"
      "duty_cycle: 0.330000\ndata: " +
      held_nec1_capture() +
      "\n#\nname: Noise\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\ndata: " + noise +
      " 50000\n#\nname: Next\ntype: parsed\nprotocol: RC5\naddress: 03 00 00 00\n"
      "command: 04 00 00 00\n";
  Scratch scratch;
  const std::string file = scratch.write("long.ir", file_text);
  const ToolRun run = ccf({"import", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "quillet-ccf: " + file +
                ":4: note: 'Held' and any other code longer than the "
                "client's 260 words that repeats a frame: the frame is written once as the repeat "
                "part, what comes before it as the once part\n"
                "quillet-ccf: " +
                file +
                ":10: Noise: 306 words, more than the 260 the client sends, "
                "with no repeated frame to fold into a repeat part\n");
  const std::vector<NamedLine> lines = named_lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].name, "Held");
  EXPECT_EQ(decoded(lines[0].ccf), "NEC1 D=4 S=251 F=8");
  IrSignal folded;
  ASSERT_TRUE(signal_of(lines[0].ccf, &folded));
  EXPECT_EQ(folded.once_length, 68u);
  EXPECT_EQ(folded.repeat_length, 4u);
  EXPECT_NEAR(folded.durations[0], 9024, 30);

  SimProcess sim = start_sim({"--max-commands", "2", "--exit-after", "20"});
  ASSERT_GT(sim.port, 0) << sim.out;
  const ToolRun client = run_tool(
      QUILLET_SEND_PATH, {"-n", "127.0.0.1", "-e", std::to_string(sim.port), "-m", "1", "-c", "1"},
      lines[0].ccf + "\n" + lines[1].ccf + "\n");
  EXPECT_EQ(client.status, 0) << client.err;
  finish_sim(&sim);
  EXPECT_NE(sim.out.find("NEC1 D=4 S=251 F=8"), std::string::npos) << sim.out;
  EXPECT_NE(sim.out.find("RC5 D=3 F=4"), std::string::npos) << sim.out;
}

// A held key of a row whose last frame is its ending, of the same shape
// (F12x: frames 7 ms apart): folded as any held key, and the folded code
// sent held reads as the capture did.
TEST(CcfImport, AHeldKeyWhoseLastFrameIsTheEndingIsFolded) {
  const unsigned bits = 3u | 1u << 3 | 5u << 4;  // D=3 S=1 F=5, the lowest bit first
  std::string frame;
  for (int i = 0; i < 12; ++i) {
    const bool one = (bits >> i & 1) != 0;
    const int space = (one ? 422 : 1266) + (i == 11 ? 16 * 422 : 0);
    frame += " " + std::to_string(one ? 1266 : 422) + " " + std::to_string(space);
  }
  std::string data;
  for (int copy = 0; copy < 20; ++copy) data += frame;
  const std::string file_text =
      "Filetype: IR signals file\nVersion: 1\n#\nname: Held\ntype: raw\nfrequency: 37900\n"
      "duty_cycle: 0.330000\ndata:" +
      data + "\n";
  Scratch scratch;
  const std::string file = scratch.write("held.ir", file_text);
  const ToolRun run = ccf({"import", file});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<NamedLine> lines = named_lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  IrSignal folded;
  ASSERT_TRUE(signal_of(lines[0].ccf, &folded));
  EXPECT_EQ(folded.once_length, 0u);
  EXPECT_EQ(folded.repeat_length, 24u);
  // Sent held, the repeat again and again: the capture's code.
  std::string held = lines[0].ccf.substr(0, 10) + "0000 0018";
  const std::string repeat = lines[0].ccf.substr(20);
  held += " " + repeat + " " + repeat;
  EXPECT_EQ(decoded(held), "F12x D=3 S=1 F=5 E=5");
}

// Commands that make one code refuse one the client would not send.
TEST(CcfCommands, ACodeTooLongForTheClientIsRefused) {
  std::string pairs, bursts;
  for (int i = 0; i < 2048; ++i) pairs += " +" + std::to_string(500 + i % 7) + " -500";
  for (int i = 0; i < 20000; ++i) bursts += ",20";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"render", "--irp", "{38k,564}<1,-1|1,-3>(16,-8,(A:8)16,1,-78)*", "A=1"},
       "",
       "quillet-ccf: the code is 264 words, more than the 260 the client sends: it is not "
       "written\n"},
      {{"from-raw"},
       pairs + "\n",
       "quillet-ccf: line 1: the code is 4100 words, more than the 260 the client sends: it is "
       "not written\n"},
      {{"from-sendir"},
       "sendir,1:1,1,38000,1,1" + bursts + "\n",
       "quillet-ccf: line 1: the code is over 4100 words, more than the 260 the client sends: it "
       "is not written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ToolRun run = ccf(c.args, c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace

namespace {

// ---- memory and output ----

bool have_valgrind() { return run_tool("/usr/bin/env", {"valgrind", "--version"}).status == 0; }

ToolRun under_valgrind(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {"valgrind", "--quiet", "--leak-check=full",
                                   "--error-exitcode=99", QUILLET_CCF_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_tool("/usr/bin/env", argv, input, 60000);
}

// Every reader, the --name room, the renders and every writer, with good
// and bad input: nothing read or written out of bounds, nothing left.
TEST(CcfImportMemcheck, ImportAndExportAreCleanOnEveryFormat) {
#ifdef QUILLET_SANITIZED
  GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
  if (!have_valgrind()) GTEST_SKIP() << "valgrind is not installed";
  Scratch scratch;
  std::vector<std::string> files;
  for (const std::string& text : {kFlipper, kCsv, kLirc, kPronto, kRaw, kBroadlink}) {
    files.push_back(scratch.write("f" + std::to_string(files.size()), text));
  }
  std::vector<std::string> all = {"import"};
  all.insert(all.end(), files.begin(), files.end());
  const ToolRun imported = under_valgrind(all, "");
  EXPECT_EQ(imported.status, 0) << imported.err;
  const ToolRun named = under_valgrind({"import", "--name", "KEY_MUTE", "--name", "x"}, kLirc);
  EXPECT_EQ(named.status, 1);  // x is not there; valgrind found nothing
  EXPECT_EQ(named.err.find("=="), std::string::npos) << named.err;
  const ToolRun bad = under_valgrind({"import"}, "a,NOPE,1,-1,2\n\x01\xfe\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.find("=="), std::string::npos) << bad.err;
  const std::string codes = imported.out + "0000 006D 0001 0000 0155 00AG\n";
  for (const char* format : {"pronto", "flipper", "csv", "lirc", "broadlink", "raw"}) {
    SCOPED_TRACE(format);
    const ToolRun run = under_valgrind({"export", "--format", format}, codes);
    EXPECT_EQ(run.status, 1);  // the last line is no code
    EXPECT_EQ(run.err.find("=="), std::string::npos) << run.err;
  }
}

// A full disk is a failure; a reader that stops early is not.
TEST(CcfImport, AnOutputThatCannotBeWrittenIsAFailure) {
  Scratch scratch;
  const std::string file = scratch.write("tv.ir", kFlipper);
  for (const std::string& command :
       {"import " + file, "import --name Mute " + file, "export --format flipper " + file}) {
    SCOPED_TRACE(command);
    const ToolRun run =
        run_tool("/bin/sh",
                 {"-c", std::string("exec \"$0\" ") + command + " > /dev/full", QUILLET_CCF_PATH});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("quillet-ccf: cannot write the output: "), std::string::npos) << run.err;
  }
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "k" + std::to_string(i) + ",NEC1,4,-1,8\n";
  const ToolRun imported = ccf({"import"}, many);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import"},
        std::vector<std::string>{"export", "--format", "lirc"}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun early = run_tool_closing_early(QUILLET_CCF_PATH, args,
                                                 args[0] == "import" ? many : imported.out, 100);
    EXPECT_FALSE(early.timed_out);
    EXPECT_EQ(early.signal, 0);
    EXPECT_EQ(early.status, 0);
    EXPECT_EQ(early.err, "");
  }
}

}  // namespace

namespace {

// However many codes a file holds, the heap is used as for one: the --name
// room once, nothing per code.
TEST(CcfImportMemory, NoHeapAllocationPerCode) {
#ifdef QUILLET_SANITIZED
  GTEST_SKIP() << "the sanitizers keep their own heap";
#endif
  Scratch scratch;
  const std::string log = scratch.will_hold("allocations");
  const auto allocations = [&](const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv = {std::string("LD_PRELOAD=") + QUILLET_COUNT_ALLOCATIONS_PATH,
                                     "QS_ALLOCATION_LOG=" + log, QUILLET_CCF_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const ToolRun run = run_tool("/usr/bin/env", argv, input);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string count = read_text(log);
    return count.empty() ? -1L : std::stol(count);
  };
  // A row is compiled at its first use: `one` uses both rows once.
  std::string one = "functionname,protocol,device,subdevice,function\nk0,NEC1,4,-1,8\n";
  std::string many = one;
  one += "k1,RC5,1,-1,1\n";
  for (int i = 1; i < 2000; ++i)
    many += "k" + std::to_string(i) + ",RC5,1,-1," + std::to_string(i % 128) + "\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import"}, std::vector<std::string>{"import", "--name", "k0"}}) {
    SCOPED_TRACE(args.size());
    const long for_one = allocations(args, one);
    EXPECT_GE(for_one, 0);
    EXPECT_EQ(allocations(args, many), for_one);
  }
  const std::string codes = ccf({"import"}, many).out;
  // A decode makes each row it looks at once: the first 200 codes have
  // made every row the other 1,800 look at.
  std::size_t end = 0;
  for (int line = 0; line < 200; ++line) end = codes.find('\n', end) + 1;
  const std::string first = codes.substr(0, end);
  for (const char* format : {"flipper", "csv", "lirc", "broadlink"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(allocations({"export", "--format", format}, codes),
              allocations({"export", "--format", format}, first));
  }
}

}  // namespace
