// SPDX-License-Identifier: MIT
// quillet-ccf find over a small collection of its own: one code kept in
// four formats under four spellings, two makers, a key found only under a
// synonym, raw captures that decode as nothing, a file that is no code and
// one that cannot be opened. Run as a shell runs it; the key-name rules
// beside it as functions.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ccf_keys.h"
#include "ircode/signal.h"
#include "irp/decode.h"
#include "run_tool.h"
#include "sim_process.h"

namespace {

namespace fs = std::filesystem;

ToolRun ccf(const std::vector<std::string>& args) { return run_tool(QUILLET_CCF_PATH, args); }

std::string flipper(const std::string& signals) {
  return "Filetype: IR signals file\nVersion: 1\n" + signals;
}

std::string parsed(const std::string& name, const std::string& address,
                   const std::string& command) {
  return "#\nname: " + name + "\ntype: parsed\nprotocol: NEC\naddress: " + address +
         " 00 00 00\ncommand: " + command + " 00 00 00\n";
}

std::string raw(const std::string& name, const std::string& data) {
  return "#\nname: " + name + "\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\ndata: " + data +
         "\n";
}

// Power is NEC1 D=4 F=8 in every format; the Zenix remote calls its power
// key Pwr; the raw captures decode as nothing, two of them within a
// receiver's tolerance of each other.
struct Collection {
  fs::path root;
  Collection() {
    char name[] = "/tmp/quillet-ccf-find-XXXXXX";
    if (::mkdtemp(name) != nullptr) root = name;
    write("TVs/Acme/Acme_T100.ir",
          flipper(parsed("Power", "04", "08") + parsed("Vol_up", "04", "02") +
                  raw("Learned", "5000 1000 500 1500 500 1500 500 40000")));
    write("TVs/Zenix/Zenix_Z1.ir",
          flipper(parsed("Mute", "07", "0F") + parsed("Pwr", "07", "02") +
                  raw("Learned", "5040 980 520 1480 530 1510 490 40000") +
                  raw("Learned again", "5000 1000 1500 500 1500 500 500 40000")));
    write("codes/Acme/TV/4,-1.csv",
          "functionname,protocol,device,subdevice,function\n"
          "POWER,NEC1,4,-1,8\nVOLUME UP,NEC1,4,-1,2\nMUTE,NEC1,4,-1,9\n");
    write("pronto/Acme TV.ccf", "Power On/Off: 900A 006D 0000 0001 04FB 08F7\n");
    write("remotes/acme/T200.lircd.conf",
          "begin remote\n  name acme\n  bits 16\n  flags SPACE_ENC|CONST_LENGTH\n"
          "  header 9000 4500\n  one 560 1690\n  zero 560 560\n  ptrail 560\n  repeat 9000 2250\n"
          "  pre_data_bits 16\n  pre_data 0x20DF\n  gap 108000\n  begin codes\n"
          "    KEY_POWER 0x10EF\n    KEY_MUTE 0x906F\n  end codes\nend remote\n");
    write("TVs/Acme/notes.txt", "bought in 2019\n");
    fs::create_symlink("nowhere.ir", root / "TVs/Acme/gone.ir");
    // A clone's own files are no part of the collection.
    write(".git/stray.ir", flipper(parsed("Power", "04", "08")));
  }
  ~Collection() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << text;
  }
  std::string path() const { return root.string(); }
};

constexpr int kFilesSearched = 7;  // .git left out, the dangling link counted

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string field(const std::string& line, const std::string& key) {
  const std::string quoted = "\"" + key + "\":";
  const std::size_t at = line.find(quoted);
  if (at == std::string::npos) return "";
  std::size_t from = at + quoted.size();
  if (line[from] == '"') {
    const std::size_t end = line.find('"', from + 1);
    return line.substr(from + 1, end - from - 1);
  }
  const std::size_t end = line.find_first_of(",}", from);
  return line.substr(from, end - from);
}

std::string decode_of(const std::string& ccf) {
  CcfWords words;
  parse_ccf(ccf.data(), ccf.size(), &words);
  IrSignal signal;
  if (!ccf_to_signal(words, &signal)) return "not a code";
  IrpDecode decode;
  irp_decode(signal, &decode);
  char text[256];
  irp_format_decode(decode, text, sizeof text);
  return text;
}

// ---- the key names ----

TEST(CcfKeys, SpellingsFoldToOneKey) {
  const struct {
    const char* phrase;
    const char* name;
    KeyMatch match;
  } cases[] = {
      {"power", "POWER", kKeySame},
      {"power", "KEY_POWER", kKeySame},
      {"power", "Pwr", kKeySynonym},
      {"power", "power_on", kKeySynonym},
      {"power", "On/Off", kKeySynonym},
      {"power", "Power_Off", kKeyStarts},
      {"power", "TV Power", kKeyHolds},
      {"power", "Mute", kKeyNone},
      {"volumeup", "vol+", kKeySynonym},
      {"vol+", "KEY_VOLUMEUP", kKeySynonym},
      {"vol-", "Vol -", kKeySame},
      {"vol-", "vol+", kKeyNone},
      {"ch-", "Channel Down", kKeySynonym},
      {"1", "KEY_1", kKeySame},
      {"1", "one", kKeySynonym},
      {"1", "10", kKeyStarts},
      {"on", "Mono", kKeyNone},
      {"input", "Source", kKeySynonym},
  };
  for (const auto& c : cases) {
    char phrase[kKeyRoom], name[kKeyRoom];
    const std::size_t p = key_fold(c.phrase, std::strlen(c.phrase), phrase, sizeof phrase);
    const std::size_t n = key_fold(c.name, std::strlen(c.name), name, sizeof name);
    EXPECT_EQ(key_match(phrase, p, key_row(phrase, p), name, n), c.match)
        << c.phrase << " against " << c.name;
  }
}

// The look through a file's text before it is parsed must find every name
// that folds to the phrase, wherever blanks, '_' and '-' fall in it.
TEST(CcfKeys, TextIsSearchedAsNamesFold) {
  const struct {
    const char* text;
    const char* folded;
    bool holds;
  } cases[] = {
      {"name: Vol_Up\n", "volup", true},      {"name: V-O L_u p\n", "volup", true},
      {"name: VOL+\n", "vol+", true},         {"name: Vol -\n", "vol-", true},
      {"name: Volume\n", "volup", false},     {"name: vo\nlup\n", "volup", false},
      {"KEY_POWER 0x10EF", "keypower", true}, {"", "power", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_holds_folded(c.text, std::strlen(c.text), c.folded, std::strlen(c.folded)),
              c.holds)
        << c.text << " for " << c.folded;
  }
}

// ---- the command ----

// Copies of one code in four formats, under four spellings, are one result
// that counts them and names them.
TEST(CcfFind, CopiesOfOneCodeAreOneResult) {
  Collection collection;
  const ToolRun run = ccf({"find", "--in", collection.path(), "--json", "acme", "power"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(field(lines[0], "decode"), "NEC1 D=4 S=251 F=8");
  EXPECT_EQ(field(lines[0], "protocol"), "NEC1");
  EXPECT_EQ(field(lines[0], "count"), "4");
  EXPECT_EQ(field(lines[0], "match"), "same");
  EXPECT_EQ(field(lines[0], "name"), "TVs/Acme/Acme_T100/Power");
  for (const char* name : {"\"Power\"", "\"POWER\"", "\"Power On/Off\"", "\"KEY_POWER\""}) {
    EXPECT_NE(lines[0].find(name), std::string::npos) << name << " in " << lines[0];
  }
  EXPECT_EQ(lines[0].find("stray"), std::string::npos) << lines[0];
  EXPECT_EQ(decode_of(field(lines[0], "ccf")), "NEC1 D=4 S=251 F=8");
}

// Results rank by how well the words match, then by how many files agree;
// every word must be in the path or the key name.
TEST(CcfFind, RanksByMatchThenByFilesThatAgree) {
  Collection collection;
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> names;  // the results, best first
  } cases[] = {
      // Zenix calls it Pwr: a synonym ranks below the same name.
      {{"power"}, {"TVs/Acme/Acme_T100/Power", "TVs/Zenix/Zenix_Z1/Pwr"}},
      {{"zenix", "power"}, {"TVs/Zenix/Zenix_Z1/Pwr"}},
      // Zenix's Mute is met first, Acme's is in two files.
      {{"mute"}, {"codes/Acme/TV/4,-1/MUTE", "TVs/Zenix/Zenix_Z1/Mute"}},
      {{"acme", "vol+"}, {"TVs/Acme/Acme_T100/Vol_up"}},
      // The same name shows the code rather than a synonym.
      {{"ACME", "Volume", "Up"}, {"codes/Acme/TV/4,-1/VOLUME UP"}},
      // Words the path holds all: the key that answers one ranks first.
      {{"zenix", "tv", "mute"}, {"TVs/Zenix/Zenix_Z1/Mute"}},
      {{"zenix", "tvs"},
       {"TVs/Zenix/Zenix_Z1/Mute", "TVs/Zenix/Zenix_Z1/Pwr", "TVs/Zenix/Zenix_Z1/Learned",
        "TVs/Zenix/Zenix_Z1/Learned again"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"find", "--in", collection.path()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const ToolRun run = ccf(args);
    ASSERT_EQ(run.status, 0) << c.words[0] << ": " << run.err;
    std::vector<std::string> names;
    for (const std::string& line : lines_of(run.out))
      names.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(names, c.names) << c.words[0] << " ...";
  }
}

// Captures that decode as nothing are one code when their durations are
// within a decode's tolerance, and two when one is not.
TEST(CcfFind, UndecodedCapturesFoldByTheirDurations) {
  Collection collection;
  const ToolRun run = ccf({"find", "--in", collection.path(), "--json", "learned"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(field(lines[0], "protocol"), "null");
  EXPECT_EQ(field(lines[0], "decode"), "unknown");
  EXPECT_EQ(field(lines[0], "count"), "2");
  EXPECT_EQ(field(lines[1], "count"), "1");
  EXPECT_EQ(field(lines[1], "name"), "TVs/Zenix/Zenix_Z1/Learned again");
}

// --first is the best code's CCF line alone, which the client sends and
// the simulator names.
TEST(CcfFind, FirstGoesStraightToTheClient) {
  Collection collection;
  const ToolRun found = ccf({"find", "--in", collection.path(), "--first", "acme", "tv", "power"});
  ASSERT_EQ(found.status, 0) << found.err;
  ASSERT_EQ(lines_of(found.out).size(), 1u) << found.out;
  EXPECT_EQ(found.out.find('\t'), std::string::npos);
  EXPECT_EQ(decode_of(lines_of(found.out)[0]), "NEC1 D=4 S=251 F=8");
  SimProcess sim = start_sim({"--max-commands", "1", "--exit-after", "20"});
  ASSERT_GT(sim.port, 0) << sim.out;
  const ToolRun client = run_tool(
      QUILLET_SEND_PATH, {"-n", "127.0.0.1", "-e", std::to_string(sim.port), "-m", "1", "-c", "1"},
      found.out);
  EXPECT_EQ(client.status, 0) << client.err;
  finish_sim(&sim);
  EXPECT_NE(sim.out.find("NEC1 D=4 S=251 F=8"), std::string::npos) << sim.out;
}

// No match names the words and the files searched, counting those skipped.
TEST(CcfFind, NoMatchSaysWhatWasSearched) {
  Collection collection;
  const ToolRun run = ccf({"find", "--in", collection.path(), "acme", "toaster"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quillet-ccf: no code matches 'acme toaster' in " +
                         std::to_string(kFilesSearched) +
                         " files searched (2 skipped: unreadable or not code files)\n");
  const ToolRun missing = ccf({"find", "--in", collection.path() + "/none", "power"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none: cannot read the folder: No such file or directory"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("in 0 files searched"), std::string::npos) << missing.err;
}

// --limit cuts the list and says how many more there are.
TEST(CcfFind, LimitShowsTheBestOnly) {
  Collection collection;
  const ToolRun run = ccf({"find", "--in", collection.path(), "--limit", "1", "power"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines_of(run.out).size(), 1u);
  EXPECT_NE(run.err.find("note: 2 codes for 'power'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 shown, --limit N shows more"), std::string::npos) << run.err;
}

// Without --in: QUILLET_CODES's folders, else XDG_DATA_HOME's, else the
// XDG default under HOME.
TEST(CcfFind, FoldersComeFromTheEnvironment) {
  Collection collection;
  const fs::path data = collection.root / "data";
  const fs::path home = collection.root / "home";
  fs::create_directories(data / "quillet");
  fs::create_directories(home / ".local/share/quillet");
  fs::create_directory_symlink(collection.root / "TVs", data / "quillet/codes");
  fs::create_directory_symlink(collection.root / "codes", home / ".local/share/quillet/codes");
  const std::string tvs = (collection.root / "TVs").string();
  const std::string codes = (collection.root / "codes").string();
  const struct {
    const char* codes_variable;  // nullptr: unset
    const char* data_variable;
    std::string expected_count;
  } cases[] = {
      {"both", nullptr, "2"},  // the Flipper file and the code list
      {nullptr, "set", "1"},
      {nullptr, nullptr, "1"},
  };
  const char* saved_home = std::getenv("HOME");
  const std::string kept_home = saved_home != nullptr ? saved_home : "";
  for (const auto& c : cases) {
    const std::string list = tvs + ":" + collection.path() + "/missing:" + codes;
    if (c.codes_variable != nullptr) {
      ::setenv("QUILLET_CODES", list.c_str(), 1);
    } else {
      ::unsetenv("QUILLET_CODES");
    }
    if (c.data_variable != nullptr) {
      ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("HOME", home.c_str(), 1);
    const ToolRun run = ccf({"find", "--json", "acme", "power"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(field(run.out, "count"), c.expected_count) << run.out;
  }
  ::unsetenv("QUILLET_CODES");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", kept_home.c_str(), 1);
}

TEST(CcfFind, WrongCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"find"},
      {"find", "--limit", "0", "power"},
      {"find", "--limit"},
      {"find", "__"},
      {"import", "--first"},
      {"find", "--name", "x", "power"},
  };
  for (const auto& args : cases) {
    const ToolRun run = ccf(args);
    EXPECT_EQ(run.status, 2) << args.back() << ": " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
