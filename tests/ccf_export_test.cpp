// SPDX-License-Identifier: MIT
// quillet-ccf export run as a shell runs it: what each format holds of a
// code, one message per code it cannot, import of an export giving the
// codes back, and LIRC's own irsimsend reading the LIRC files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ccf_code_support.h"

namespace {

constexpr double kBroadlinkTick = 8192.0 / 269.0;  // us

// The code import renders for one CSV row's protocol and values.
std::string rendered(const std::string& csv_row) {
  const ToolRun run = ccf({"import"}, "x," + csv_row + "\n");
  const std::vector<NamedLine> lines = named_lines(run.out);
  return lines.empty() ? "" : lines[0].ccf;
}

// From samples/real-codes.ccf (shared/REAL-CODES.md): a code list's RC5,
// device 3, function 4, as posted.
const std::string kRealRc5 =
    "0000 0073 0000 000B 0020 0020 0040 0020 0020 0020 0020 0020 0020 0040 0020 0020 0040 0020 "
    "0020 0020 0020 0040 0040 0020 0020 0CC5";

// An NEC1 frame cut across the parts, its first ten pairs the once part: no
// frame straddles them, so it decodes as nothing; in one part it is NEC2's.
std::string split_frame() {
  const std::string whole = rendered("NEC1,4,-1,8");
  return "0000 006D 000A 0018" + whole.substr(19, 68 * 5);
}

// A learned code no protocol reads: bursts of no known shape.
const std::string kNoProtocol = "0000 006D 0000 0003 0100 0080 0020 0300 0010 0500";

// Learned codes whose repeat part is another than the once part: one LIRC
// sends as a lead frame then ditto repeats, one it cannot send.
const std::string kHeldCapture =
    "0000 006D 0004 0002 0100 0080 0020 0030 0020 0060 0020 0500 0100 0040 0020 0600";
const std::string kLostCapture =
    "0000 006D 0005 0002 0100 0080 0020 0030 0030 0040 0040 0050 0010 0500 0040 0040 0020 0500";

struct Code {
  std::string name;
  std::string ccf;
  std::string row;                     // the CSV row of its decode; "" when none decodes
  std::vector<std::string> parsed_in;  // formats that write it as its protocol
};

const std::vector<Code>& codes() {
  static const std::vector<Code> table = {
      {"Power", rendered("NEC1,4,-1,8"), "NEC1,4,-1,8", {"flipper", "csv", "pronto"}},
      {"Vol up", rendered("RC5,3,-1,4"), "RC5,3,-1,4", {"flipper", "csv", "pronto"}},
      {"Mute", rendered("Sony12,1,-1,21"), "Sony12,1,-1,21", {"flipper", "csv"}},
      {"Menu", rendered("RC6,48,-1,209"), "RC6,48,-1,209", {"flipper", "csv", "pronto"}},
      {"Source", rendered("NECx2,7,-1,2"), "NECx2,7,-1,2", {"flipper", "csv"}},
      {"Input", rendered("NEC1,4,17,8"), "NEC1,4,17,8", {"flipper", "csv", "pronto"}},
      {"Real RC5", kRealRc5, "RC5,3,-1,4", {"flipper", "csv", "pronto"}},
      {"Odd", kNoProtocol, "", {}},
  };
  return table;
}

std::string as_input(const std::vector<Code>& list) {
  std::string text;
  for (const Code& code : list) text += code.name + "\t" + code.ccf + "\n";
  return text;
}

std::string joined(const std::vector<double>& us, const char* between) {
  std::string text;
  for (double d : us) text += (text.empty() ? "" : between) + std::to_string(std::lround(d));
  return text;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The durations a format that keeps raw timings gives back: the whole
// code, or (LIRC) its first part, once.
std::vector<double> first_part(const std::string& ccf) {
  IrSignal signal;
  if (!signal_of(ccf, &signal)) return {};
  // An empty once part: the repeat part starts where it would have.
  const std::size_t count = signal.once_length > 0 ? signal.once_length : signal.repeat_length;
  return std::vector<double>(signal.durations, signal.durations + count);
}

// Within the rounding of each side: half a period at each carrier, a
// Broadlink tick, and word 1's rounding of the carrier (under 0.5%).
void expect_same_durations(const std::vector<double>& back, const std::vector<double>& given,
                           double given_hz, double back_hz, bool ticks) {
  ASSERT_EQ(back.size(), given.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    const double slack =
        0.5e6 / given_hz + 0.5e6 / back_hz + (ticks ? kBroadlinkTick : 0) + given[i] * 0.005;
    EXPECT_NEAR(back[i], given[i], slack) << "duration " << i + 1;
  }
}

struct TripCase {
  const char* format;
  std::vector<std::string> options;
  bool keeps_carrier;
  bool once_only;  // LIRC: raw codes hold one part, sent again as the repeat
};

class CcfRoundTrip : public testing::TestWithParam<TripCase> {};

// Import of an export gives back each code: a parsed one as its protocol
// renders it, a raw one within a duration's rounding; and the same decode.
TEST_P(CcfRoundTrip, ImportOfAnExportGivesTheCodesBack) {
  const TripCase& c = GetParam();
  std::vector<Code> kept;
  for (const Code& code : codes()) {
    // A code list holds protocols only.
    if (std::string(c.format) != "csv" || !code.row.empty()) kept.push_back(code);
  }
  std::vector<std::string> args = {"export", "--format", c.format};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ToolRun out = ccf(args, as_input(kept));
  ASSERT_EQ(out.status, 0) << out.err;
  Scratch scratch;
  const std::string file = scratch.write("exported", out.out);
  const ToolRun back = ccf({"import", file});
  EXPECT_EQ(back.status, 0) << back.err;
  const std::vector<NamedLine> lines = named_lines(back.out);
  ASSERT_EQ(lines.size(), kept.size()) << out.out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Code& code = kept[i];
    SCOPED_TRACE(code.name);
    const std::string& got = lines[i].ccf;
    if (contains(code.parsed_in, c.format)) {
      EXPECT_EQ(got, rendered(code.row));
    } else if (c.once_only) {
      expect_same_durations(first_part(got), first_part(code.ccf), carrier_of(code.ccf),
                            carrier_of(got), false);
    } else {
      expect_same_durations(durations_of(got), durations_of(code.ccf), carrier_of(code.ccf),
                            carrier_of(got), std::string(c.format) == "broadlink");
    }
    if (c.keeps_carrier) {
      EXPECT_NEAR(carrier_of(got), carrier_of(code.ccf), 1);
    }
    EXPECT_EQ(decoded(got), decoded(code.ccf));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CcfRoundTrip,
    testing::Values(TripCase{"pronto", {}, true, false}, TripCase{"flipper", {}, true, false},
                    TripCase{"csv", {}, true, false}, TripCase{"lirc", {}, true, true},
                    TripCase{"broadlink", {}, false, false},
                    TripCase{"broadlink", {"--hex"}, false, false},
                    TripCase{"raw", {}, false, false}),
    [](const testing::TestParamInfo<TripCase>& info) {
      return std::string(info.param.format) + (info.param.options.empty() ? "" : "_hex");
    });

// Each format with codes whose protocol it names in a form that would read
// back as another code (NEC2 as NEC1, 40 kHz Pioneer as NEC1 at 38 kHz,
// NECx1 as NECx2, a toggle dropped): what comes back is the same code, or
// the code is refused with the reason. Known losses are listed.
TEST(CcfExport, WhatComesBackIsTheSameCode) {
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"NEC1", rendered("NEC1,4,-1,8")},
      {"NEC2", rendered("NEC2,4,-1,8")},
      {"NECx1", rendered("NECx1,4,5,8")},
      {"Pioneer", rendered("Pioneer,4,-1,8")},
      {"PioneerS", rendered("Pioneer,4,7,8")},
      {"RC5T1", ccf({"render", "RC5", "D=1", "F=2", "T=1"}).out},
      {"Denon", rendered("Denon,1,-1,2")},
      {"Mitsubishi", rendered("Mitsubishi,1,-1,2")},
      {"Odd", kNoProtocol},
      {"Lost", kLostCapture},
      {"JVC2", rendered("JVC{2},3,-1,5")},
      {"Split", split_frame()},
  };
  struct Case {
    const char* format;
    std::vector<std::string> refused;  // with a message, exit 1
    std::vector<std::string> changed;  // known to come back otherwise (LIRC says so)
  };
  const std::vector<Case> cases = {
      {"pronto", {}, {}},
      // A raw signal keeps no once part: JVC{2}'s frames come back as JVC's repeat.
      {"flipper", {}, {"JVC2", "Split"}},
      {"csv", {"RC5T1", "Odd", "Lost", "Split"}, {}},
      // LIRC keeps the once part of what it cannot repeat (Lost, Split), and says so.
      {"lirc", {}, {}},
      // No carrier stored: 40 kHz Pioneer is NEC2's durations.
      {"broadlink", {}, {"Pioneer", "PioneerS", "JVC2", "Split"}},
      {"raw", {}, {"Pioneer", "PioneerS", "JVC2", "Split"}},
  };
  std::string input;
  for (const auto& kind : kinds) {
    input += kind.first + "\t" + kind.second.substr(0, kind.second.find('\n')) + "\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const ToolRun out = ccf({"export", "--format", c.format}, input);
    EXPECT_EQ(out.status, c.refused.empty() ? 0 : 1) << out.err;
    for (const std::string& name : c.refused) {
      const bool raw = name == "Odd" || name == "Lost" || name == "Split";
      EXPECT_NE(out.err.find(raw ? "no protocol decodes" : "'" + name + "'"), std::string::npos)
          << out.err;
    }
    // What comes back otherwise is said, once and with a count.
    if (!c.changed.empty()) {
      EXPECT_NE(out.err.find("note: '" + c.changed[0] + "' is "), std::string::npos) << out.err;
      const bool flipper = std::string(c.format) == "flipper";
      const std::string count = "note: " + std::to_string(c.changed.size()) + " codes ";
      EXPECT_NE(out.err.find(count + (flipper ? "written as raw Flipper signals read back as "
                                                "other codes"
                                              : "read back as other codes without their carrier "
                                                "and parts")),
                std::string::npos)
          << out.err;
      if (flipper) {
        EXPECT_NE(out.err.find("keeps no once part: read back, it and any other such is another "
                               "code (this one JVC D=3 F=5)"),
                  std::string::npos)
            << out.err;
      }
    }
    if (std::string(c.format) == "lirc") {
      EXPECT_EQ(out.err,
                "quillet-ccf: line 10: note: 2 codes have a repeat part LIRC cannot send after "
                "the once part (it sends a raw code whole again, an encoded one's frame or one "
                "short repeat frame): only the once part is written\n");
    }
    Scratch scratch;
    const ToolRun back = ccf({"import", "--format", c.format, scratch.write("codes", out.out)});
    std::map<std::string, std::string> got;
    // A LIRC file of several remotes names its codes REMOTE/NAME.
    for (const NamedLine& line : named_lines(back.out)) {
      got[line.name.substr(line.name.rfind('/') + 1)] = line.ccf;
    }
    for (const auto& kind : kinds) {
      SCOPED_TRACE(kind.first);
      if (contains(c.refused, kind.first)) {
        EXPECT_EQ(got.count(kind.first), 0u);
        continue;
      }
      ASSERT_EQ(got.count(kind.first), 1u) << out.out;
      const std::string& code = kind.second;
      if (contains(c.changed, kind.first)) {
        EXPECT_NE(decoded(got[kind.first]), decoded(code));
      } else if (decoded(code) == "unknown") {
        // LIRC sends the first part again as the repeat.
        const bool lirc = std::string(c.format) == "lirc";
        expect_same_durations(lirc ? first_part(got[kind.first]) : durations_of(got[kind.first]),
                              lirc ? first_part(code) : durations_of(code), carrier_of(code),
                              carrier_of(got[kind.first]), std::string(c.format) == "broadlink");
      } else {
        EXPECT_EQ(decoded(got[kind.first]), decoded(code));
      }
    }
  }
}

// What each format writes of a code that decodes, of one that does not,
// and of one whose toggle is not a first press.
TEST(CcfExport, EachFormatHoldsWhatItCan) {
  struct Case {
    const char* format;
    std::string code;
    std::string wanted;  // a piece of the output
  };
  // kNoProtocol's durations in whole microseconds: all, and less the last space.
  const std::vector<double> us = durations_of(kNoProtocol);
  const std::vector<double> frame(us.begin(), us.end() - 1);
  const std::string gap = std::to_string(std::lround(us.back()));
  const std::vector<Case> cases = {
      {"flipper", rendered("NEC1,4,-1,8"),
       "type: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n"},
      {"flipper", rendered("NEC1,4,17,8"),
       "type: parsed\nprotocol: NECext\naddress: 04 11 00 00\ncommand: 08 F7 00 00\n"},
      {"flipper", rendered("NECx2,7,-1,2"),
       "type: parsed\nprotocol: Samsung32\naddress: 07 00 00 00\ncommand: 02 00 00 00\n"},
      {"flipper", kNoProtocol, "type: raw\nfrequency: 38029\nduty_cycle: 0.330000\ndata: "},
      {"csv", rendered("NEC1,4,-1,8"),
       "functionname,protocol,device,subdevice,function\nk,NEC1,4,-1,8\n"},
      {"csv", rendered("NEC1,4,17,8"), "k,NEC1,4,17,8\n"},
      {"csv", rendered("Sony12,1,-1,21"), "k,Sony12,1,-1,21\n"},
      // Its best decode is Apple, a row neither format names; NEC1 fits too.
      {"csv", rendered("NEC1,32,135,42"), "k,NEC1,32,135,42\n"},
      {"flipper", rendered("NEC1,32,135,42"),
       "type: parsed\nprotocol: NECext\naddress: 20 87 00 00\ncommand: 2A D5 00 00\n"},
      {"pronto", rendered("NEC1,4,-1,8"), "k: 900A 006D 0000 0001 04FB 08F7\n"},
      {"pronto", rendered("RC5,3,-1,4"), "k: 5000 0073 0000 0001 0003 0004\n"},
      {"pronto", kNoProtocol, "k: " + kNoProtocol + "\n"},
      {"broadlink", kNoProtocol, "{\n  \"commands\": {\n    \"k\": \"JgA"},
      {"raw", kNoProtocol, "k[6] = {" + joined(us, ", ") + "};"},
      {"lirc", kNoProtocol,
       "  frequency 38029\n  gap " + gap + "\n  begin raw_codes\n    name k\n      " +
           joined(frame, " ") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.code);
    const ToolRun run = ccf({"export", "--format", c.format}, "k\t" + c.code + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.wanted), std::string::npos) << run.out;
  }
  // Broadlink in hex: the packet's own bytes, 0x26 first.
  const ToolRun hex = ccf({"export", "--format", "broadlink", "--hex"}, "k\t" + kNoProtocol + "\n");
  EXPECT_NE(hex.out.find("\"k\": \"26000"), std::string::npos) << hex.out;
  // Lines without a name get one each: files look codes up by name.
  const ToolRun unnamed =
      ccf({"export", "--format", "lirc"}, kNoProtocol + "\n" + kNoProtocol + "\n");
  EXPECT_NE(unnamed.out.find("name code_1\n"), std::string::npos) << unnamed.out;
  EXPECT_NE(unnamed.out.find("name code_2\n"), std::string::npos) << unnamed.out;
}

// A line or code the format cannot hold is one message, FILE:LINE first;
// the rest are written.
TEST(CcfExport, EachCodeItCannotWriteIsOneMessage) {
  struct Case {
    const char* format;
    std::string line;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"csv", kNoProtocol, "no protocol decodes from it, and a code list holds only protocols"},
      {"pronto", "0000 006D 0001 0000 0155 00AG", "not a CCF code: word 5 is not four hex digits"},
      {"raw", "0000 0000 0001 0000 0155 00AA",
       "no carrier (frequency word 0000): no durations to write"},
      {"flipper", "0000 006D 0001 0000 0155 00AA 0015",
       "the repeat part has 1 bursts, not whole on and off pairs"},
      {"lirc", "0100 006D 0001 0000 0155 00AA",
       "0100 is unmodulated: no carrier, so no gateway can send it"},
      {"broadlink", "k\t6001 0000 0000 0001 0030 00D1", "6001 (RC6A) has no known definition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Scratch scratch;
    const std::string good = rendered("RC5,3,-1,4");
    const std::string file =
        scratch.write("codes", "a\t" + good + "\n\n" + c.line + "\nb\t" + good + "\n");
    const ToolRun run = ccf({"export", "--format", c.format, file});
    EXPECT_EQ(run.err, "quillet-ccf: " + file + ":3: " + c.why + "\n");
    EXPECT_EQ(run.status, 1);
    const ToolRun back = ccf({"import", "--format", c.format, "--frequency", "38000"}, run.out);
    EXPECT_EQ(named_lines(back.out).size(), 2u) << run.out;
  }
  // A short form is read as the code it stands for.
  const ToolRun short_form = ccf({"export", "--format", "csv"}, "900A 006D 0000 0001 04FB 08F7\n");
  EXPECT_EQ(short_form.out,
            "functionname,protocol,device,subdevice,function\ncode_1,NEC1,4,-1,8\n");
  EXPECT_EQ(short_form.status, 0);
}

// Names as collections spell them: one a comment would swallow, blanks,
// and ones that are C keywords or become the same C name.
TEST(CcfExport, EveryNameComesBack) {
  const std::vector<std::string> names = {"#Power", "\\Input", "# 2",    "a b",
                                          "a_b",    "int",     "9lives", "Power"};
  std::string flipper = "Filetype: IR signals file\nVersion: 1\n";
  for (const std::string& name : names) {
    flipper += "#\nname: " + name + "\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\n" +
               "command: 08 00 00 00\n";
  }
  const std::string stream = ccf({"import"}, flipper).out;
  ASSERT_EQ(named_lines(stream).size(), names.size()) << stream;
  for (const char* format : {"pronto", "flipper", "csv", "broadlink"}) {
    SCOPED_TRACE(format);
    const ToolRun exported = ccf({"export", "--format", format}, stream);
    EXPECT_EQ(exported.status, 0) << exported.err;
    const ToolRun back = ccf({"import", "--format", format, "--frequency", "38000"}, exported.out);
    const std::vector<NamedLine> lines = named_lines(back.out);
    ASSERT_EQ(lines.size(), names.size()) << back.out << back.err;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The stream escapes a leading '#' or '\\' with a backslash.
      const std::string& read = lines[i].name;
      const bool escaped = names[i][0] == '#' || names[i][0] == '\\';
      EXPECT_EQ(read, escaped ? "\\" + names[i] : names[i]);
    }
    // And --name finds a '#' name as the file spells it.
    EXPECT_EQ(ccf({"import", "--format", format, "--name", "#power"}, exported.out).status, 0);
  }

  // LIRC names are one word: the rewrite is said once.
  const ToolRun lirc = ccf({"export", "--format", "lirc"}, stream);
  EXPECT_EQ(lirc.status, 0);
  const std::string lirc_note = "quillet-ccf: line 1: note: '#Power' is not its LIRC name";
  EXPECT_EQ(lirc.err.rfind(lirc_note, 0), 0u) << lirc.err;
  EXPECT_EQ(lirc.err.find("LIRC name", lirc_note.size()), std::string::npos) << lirc.err;
  EXPECT_NE(lirc.out.find("\n    a_b 0x"), std::string::npos) << lirc.out;

  // C arrays: valid names, none a keyword, none twice, and each kind of
  // rewrite said once.
  const ToolRun raw = ccf({"export", "--format", "raw"}, stream);
  EXPECT_EQ(raw.status, 0);
  std::vector<std::string> arrays;
  for (const std::string& line : lines_of(raw.out)) {
    const std::size_t blank = line.find(' '), bracket = line.find('[');
    arrays.push_back(line.substr(blank + 1, bracket - blank - 1));
  }
  EXPECT_EQ(arrays, (std::vector<std::string>{"raw_Power", "raw_Input", "raw__2", "a_b", "a_b_2",
                                              "int_code", "raw9lives", "Power"}));
  EXPECT_EQ(raw.err,
            "quillet-ccf: line 1: note: '#Power' is not its array's name: bytes a C name may not "
            "hold become '_'\n"
            "quillet-ccf: line 1: note: '#Power' is not its array's name: a name that is empty, "
            "starts with other than a letter or is a C keyword or type gets more\n"
            "quillet-ccf: line 5: note: 'a_b' is not its array's name: a name an earlier array "
            "has gets _2, _3 and so on\n");
  const ToolRun compiled =
      run_tool(QUILLET_CXX_COMPILER, {"-x", "c++", "-fsyntax-only", "-Wall", "-Werror", "-"},
               "#include <stdint.h>\n" + raw.out);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  const ToolRun back = ccf({"import", "--format", "raw", "--frequency", "38000"}, raw.out);
  EXPECT_EQ(named_lines(back.out).size(), names.size()) << back.err;
}

TEST(CcfExport, WrongUsesAreCommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"export"}, "export needs --format, one of pronto, flipper, csv, lirc, broadlink, raw"},
      {{"export", "--format", "csv", "--hex"}, "--hex is for --format broadlink"},
      {{"export", "--format", "json"},
       "--format json is not one of pronto, flipper, csv, lirc, broadlink, raw"},
      {{"export", "--format", "csv", "--name", "a"}, "export takes no option --name"},
      {{"export", "--format", "csv", "--frequency", "38000"}, "export takes no option --frequency"},
  };
  for (const Case& c : cases) {
    const ToolRun run = ccf(c.args);
    EXPECT_EQ(run.err, "quillet-ccf: " + c.err + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
  }
}

// A code whose repeat part LIRC cannot send after its once part keeps the
// once part, and export says so once for all such codes.
TEST(CcfExport, LircSaysOnceWhatItDoesNotKeep) {
  const ToolRun run = ccf({"export", "--format", "lirc"},
                          as_input(codes()) + "Lost\t" + kLostCapture + "\nHeld\t" + kHeldCapture +
                              "\nLost again\t" + kLostCapture + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.err,
      "quillet-ccf: line 2: note: 'Vol up' is not its LIRC name: a name is one word, so "
      "blanks and a leading '#' become '_' (an empty one is 'unnamed')\n"
      "quillet-ccf: line 9: note: 2 codes have a repeat part LIRC cannot send after the "
      "once part (it sends a raw code whole again, an encoded one's frame or one short "
      "repeat frame): only the once part is written\n");  // What is kept of it shares the remote of
                                                          // a raw code of its gap and carrier.
  const ToolRun shared =
      ccf({"export", "--format", "lirc"}, "Odd\t" + kNoProtocol + "\nLost\t" + kLostCapture + "\n");
  EXPECT_EQ(shared.out.find("begin remote"), shared.out.rfind("begin remote")) << shared.out;
}

// ---- LIRC itself reads the files back ----

bool have_irsimsend() {
  const ToolRun run = run_tool("sh", {"-c", "command -v irsimsend"});
  return run.status == 0;
}

struct Sent {
  bool pulse;
  double us;
};

// irsimsend holding each key for three frames sends the code as it is
// sent held: the once part, then the repeat part again and again (a code
// of one part, that part each time), within a period of the code's carrier.
TEST(CcfLircPeer, IrsimsendSendsTheExportedCodeHeld) {
  if (!have_irsimsend()) GTEST_SKIP() << "irsimsend (Debian's lirc) is not installed";
  std::vector<std::pair<std::string, std::string>> held;
  for (const Code& code : codes()) held.push_back({code.name, code.ccf});
  held.push_back({"NECx1", rendered("NECx1,4,5,8")});   // its repeat frame carries the header
  held.push_back({"Denon", rendered("Denon,1,-1,2")});  // two frames that take turns
  held.push_back({"Held capture", kHeldCapture});
  for (const auto& code : held) {
    SCOPED_TRACE(code.first);
    Scratch scratch;
    const std::string key = "KEY_" + std::to_string(&code - held.data());
    const ToolRun out = ccf({"export", "--format", "lirc"}, key + "\t" + code.second + "\n");
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    const std::string conf = scratch.write("codes.conf", out.out);
    const std::string written = scratch.will_hold("simsend.out");
    const ToolRun sent = run_tool("sh", {"-c", "cd \"$1\" && exec irsimsend -k \"$2\" -c 3 \"$3\"",
                                         "sh", scratch.path, key, conf});
    ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
    std::vector<Sent> durations;
    std::istringstream file(read_text(written));
    std::string kind;
    double us = 0;
    while (file >> kind >> us) durations.push_back({kind == "pulse", us});
    IrSignal signal;
    ASSERT_TRUE(signal_of(code.second, &signal));
    const std::size_t once = signal.once_length, repeat = signal.repeat_length;
    ASSERT_GE(durations.size(), once + repeat) << out.out;
    const double period = 1e6 / carrier_of(code.second);
    for (std::size_t i = 0; i < durations.size(); ++i) {
      const std::size_t at = i < once ? i : once + (i - once) % repeat;
      EXPECT_EQ(durations[i].pulse, i % 2 == 0) << i;
      EXPECT_NEAR(durations[i].us, signal.durations[at], period) << i << "\n" << out.out;
    }
  }
}

}  // namespace
