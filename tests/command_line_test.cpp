// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests argument parsing, the endpoint check, the program name and the default server inside the
// test process, without starting a client. A ParseCase pairs arguments with the expected verdict
// and settings; its fields start at the application's defaults, so a row states only what its
// arguments change. accepts and refuses begin a row, while with, datagram and ipv4 take one by
// value and return the altered copy, which lets them nest. The table test then parses each row
// into fresh Settings and, where the line is accepted, compares field by field.
struct ParseCase {
  std::vector<const char*> args;  // after the program name
  bool ok;
  int protocol = kProtocolStream;
  int family = kFamilyUnspecified;
  std::string server = kDefaultServer;
  std::string endpoint = kDefaultEndpoint;
  std::string module = kDefaultModule;
  std::string connector = kDefaultConnector;
};

ParseCase accepts(std::vector<const char*> args) { return {std::move(args), true}; }
ParseCase refuses(std::vector<const char*> args) { return {std::move(args), false}; }

// Four names are handled; with any other text the row comes back unchanged and still expects the
// defaults.
ParseCase with(ParseCase c, const char* field, const char* value) {
  const std::string f = field;
  if (f == "server") c.server = value;
  if (f == "endpoint") c.endpoint = value;
  if (f == "module") c.module = value;
  if (f == "connector") c.connector = value;
  return c;
}

ParseCase datagram(ParseCase c) {
  c.protocol = kProtocolDatagram;
  return c;
}

ParseCase ipv4(ParseCase c) {
  c.family = kFamilyIpv4;
  return c;
}

// Brackets keep empty and blank arguments visible in a failure: {"-p", ""} shows as [-p][].
std::string show(const std::vector<const char*>& args) {
  std::string text;
  for (const char* a : args) text += std::string("[") + a + "]";
  return text.empty() ? "(none)" : text;
}

TEST(CommandLine, TableOfCommandLines) {
  // When an option is repeated the last one counts: -m 4 -m 5 gives module 5. An option that takes
  // a value takes the next argument whatever it looks like, so -n -m makes the server "-m", and -l
  // swallows the -x after it.
  const std::vector<ParseCase> cases = {
      accepts({}),
      datagram(accepts({"/P", "udp"})),
      accepts({"-p", "Tcp6"}),
      accepts({"-p", "tcpip"}),
      datagram(accepts({"-p", "udp", "-p", "UDPX"})),
      accepts({"-p", "udp", "-p", "tcp"}),
      refuses({"-p", "tc"}),
      refuses({"-p", "xyz"}),
      refuses({"-p", ""}),
      refuses({"-pTCP"}),
      refuses({"-"}),
      refuses({"/"}),
      refuses({""}),
      refuses({"-n"}),
      refuses({"-m", "1", "-c"}),
      refuses({"tcp"}),
      refuses({"-x", "1"}),
      refuses({"-?"}),
      with(with(accepts({"-n", "gw.local", "-e", "http"}), "server", "gw.local"), "endpoint",
           "http"),
      with(accepts({"-l", "5", "-m", "3"}), "module", "3"),
      with(accepts({"-l", "-x", "-m", "3"}), "module", "3"),
      refuses({"-l"}),
      with(accepts({"-m", "4", "-m", "5"}), "module", "5"),
      with(accepts({"-M", "7"}), "module", "7"),
      with(accepts({"/C", "9"}), "connector", "9"),
      with(accepts({"-n", "-m"}), "server", "-m"),
      ipv4(accepts({"-4"})),
      ipv4(with(accepts({"-4", "-c", "3", "-4"}), "connector", "3")),
      with(accepts({"-e", "0"}), "endpoint", "0"),
      with(accepts({"-e", "08"}), "endpoint", "08"),
      with(accepts({"-e", ""}), "endpoint", ""),
      with(with(accepts({"-m", " 1 ", "-c", ""}), "module", " 1 "), "connector", ""),
  };
  for (const ParseCase& c : cases) {
    std::vector<const char*> argv{"quillet-send"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Settings settings;
    const bool ok = parse_command_line(static_cast<int>(argv.size()), argv.data(), &settings);
    SCOPED_TRACE(show(c.args));
    ASSERT_EQ(ok, c.ok);
    // A refused line ends here: what the parser left in settings is not checked.
    if (!ok) continue;
    EXPECT_EQ(settings.protocol, c.protocol);
    EXPECT_EQ(settings.family, c.family);
    EXPECT_EQ(settings.server, c.server);
    EXPECT_EQ(settings.endpoint, c.endpoint);
    EXPECT_EQ(settings.module, c.module);
    EXPECT_EQ(settings.connector, c.connector);
  }
}

TEST(CommandLine, TextsPointIntoTheArguments) {
  const char* argv[] = {"quillet-send", "-n", "host", "-m", "7"};
  Settings settings;
  ASSERT_TRUE(parse_command_line(5, argv, &settings));
  // On two C strings EXPECT_EQ compares addresses, not characters, so an equal copy would fail.
  EXPECT_EQ(settings.server, argv[2]);
  EXPECT_EQ(settings.module, argv[4]);
  EXPECT_EQ(settings.connector, kDefaultConnector);
}

TEST(CommandLine, EndpointTestLooksAtTheFirstCharacterOnly) {
  EXPECT_TRUE(is_refused_endpoint("0"));
  EXPECT_TRUE(is_refused_endpoint("0123"));
  EXPECT_TRUE(is_refused_endpoint("08"));
  EXPECT_FALSE(is_refused_endpoint(""));
  EXPECT_FALSE(is_refused_endpoint("4998"));
  EXPECT_FALSE(is_refused_endpoint("10"));
}

TEST(CommandLine, ProgramNameSurvivesAnEmptyArgumentList) {
  const char* argv[] = {"./qs", nullptr};
  EXPECT_STREQ(program_name(1, argv), "./qs");
  // argv + 1 points at the null entry, the shape of an argument list with nothing in it, not even
  // a name.
  EXPECT_STREQ(program_name(0, argv + 1), "quillet-send");
}

// The default gateway must be a private-range IPv4 address in dotted-quad
// form; it is never contacted from here.
TEST(CommandLine, DefaultServerIsAPrivateDottedQuad) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  // The trailing %c catches leftover text: an x after the last number would give 5 conversions and
  // a missing number 3 or fewer, so 4 means four numbers and nothing after them.
  ASSERT_EQ(std::sscanf(kDefaultServer, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail), 4);
  EXPECT_TRUE(a <= 255 && b <= 255 && c <= 255 && d <= 255);
  const bool private_range = a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
  EXPECT_TRUE(private_range);
}

}  // namespace
