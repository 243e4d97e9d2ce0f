// SPDX-License-Identifier: MIT
// quillet-sim running: its fault modes and bounded runs as the real client
// sees them, and its survival of bad input.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "client_text.h"
#include "row_name.h"
#include "run_client.h"
#include "sim_process.h"
#include "temp_file.h"

namespace {

// The expected texts leave out the lines that hold the port, since the simulator picks it at run
// time; the test puts those lines in front before it compares.
struct SimCase {
  std::string name;
  std::vector<std::string> sim_args;
  std::string client_out;  // after the connection lines
  std::string client_err;
  std::vector<std::string> sim_lines;     // after its first line
  std::chrono::milliseconds at_least{0};  // the client's run takes this long
  bool posix_only = false;                // a reset: other platforms report it their way
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const SimCase& row, std::ostream* os) { *os << row.name; }

// What a row does not set keeps its default, and the defaults are checked too: an empty client_err
// means that the client must print no error.
SimCase sim_case(std::string name, std::vector<std::string> sim_args) {
  SimCase c;
  c.name = std::move(name);
  c.sim_args = std::move(sim_args);
  return c;
}

// The duration agrees with bursts of 341 and 170 cycles sent once: 511 / 38000 s is 13.45 ms.
const std::string kReport1 = "sendir 2:1 #1: 38000 Hz, 2 bursts, 13.45 ms";
const std::string kReport2 = "sendir 2:1 #2: 38000 Hz, 2 bursts, 13.45 ms";
const std::string kStoppedAfter2 = "quillet-sim stopped after 2 commands";

// Each assignment from sim_case replaces the whole row, so an error text, a minimum time or the
// posix_only mark set for one row does not carry over into the next.
std::vector<SimCase> fault_modes() {
  const std::string c1 = sample_command(1), c2 = sample_command(2);
  std::vector<SimCase> cases;
  SimCase c = sim_case("answers_each_command", {"--max-commands", "2"});
  c.client_out = round_trip(c1, completed(1)) + round_trip(c2, completed(2)) + kPrompt;
  c.sim_lines = {kReport1, kReport2, kStoppedAfter2};
  cases.push_back(c);

  // The second command is still received, logged and counted, but the connection closes in place
  // of its answer. With no command limit given, --exit-after is what ends the simulator.
  c = sim_case("closes_after_one", {"--close-after", "1", "--exit-after", "1"});
  c.client_out = round_trip(c1, completed(1)) + round_trip(c2, "") + "Server closed connection\n";
  c.sim_lines = {kReport1, kReport2, kStoppedAfter2};
  cases.push_back(c);

  c = sim_case("resets_after_one", {"--reset-after", "1", "--exit-after", "1"});
  c.client_out = round_trip(c1, completed(1)) + kPrompt + sent(c2);
  // One reset gives two errors: the pending receive fails with it, and the shutdown that follows
  // finds a socket that is no longer connected.
  c.client_err = "recv failed: error " + std::to_string(client_error(ECONNRESET)) +
                 "\nshutdown failed: " + std::to_string(client_error(ENOTCONN)) + "\n";
  c.sim_lines = {kReport1, kReport2, kStoppedAfter2};
  c.posix_only = true;
  cases.push_back(c);

  // The client is fed two codes, but it holds the second back until the first is answered. So only
  // one command is logged, and the wait ends when the simulator stops after a second and closes
  // the connection.
  c = sim_case("never_answers_until_it_stops", {"--silent", "--exit-after", "1"});
  c.client_out = round_trip(c1, "") + "Server closed connection\n";
  c.sim_lines = {kReport1, "quillet-sim stopped after 1 commands"};
  cases.push_back(c);

  c = sim_case("answers_in_two_pieces", {"--split", "--max-commands", "2"});
  // The client takes whatever one receive brings as the answer. "complete" therefore releases the
  // second command, and the rest of the first reply, "ir,2:1,1\r", is shown as the answer to that
  // one.
  c.client_out = round_trip(c1, "complete") + round_trip(c2, "ir,2:1,1\r") + kPrompt;
  c.sim_lines = {kReport1, kReport2, kStoppedAfter2};
  cases.push_back(c);

  c = sim_case("delays_each_answer", {"--delay", "200", "--max-commands", "2"});
  c.client_out = round_trip(c1, completed(1)) + round_trip(c2, completed(2)) + kPrompt;
  c.sim_lines = {kReport1, kReport2, kStoppedAfter2};
  // Two answers, each held back for 200 ms, so the client cannot be done in less than 400 ms.
  c.at_least = std::chrono::milliseconds(400);
  cases.push_back(c);
  return cases;
}

class SimulatorFaultModes : public testing::TestWithParam<SimCase> {};

TEST_P(SimulatorFaultModes, AsTheClientSeesThem) {
  const SimCase& c = GetParam();
  // The skip comes before start_sim, so a platform that leaves this row out starts no simulator
  // for it.
  if (c.posix_only && !client_is_posix()) {
    GTEST_SKIP() << "the platform reports this in its own way";
  }
  SimProcess sim = start_sim(c.sim_args);
  ASSERT_NE(sim.port, 0) << sim.out;
  // Taken once the simulator is listening, so that its start-up time cannot help a run reach
  // at_least.
  const auto started = std::chrono::steady_clock::now();
  const ClientRun run = run_client({"-n", "127.0.0.1", "-e", std::to_string(sim.port)},
                                   {{kSampleCode + "\n" + kSampleCode + "\n"}});
  const auto took = std::chrono::steady_clock::now() - started;
  // The log and the exit status are complete only after this call, so the checks on them have to
  // come later.
  finish_sim(&sim);
  EXPECT_EQ(run.out, connected(sim.port) + c.client_out);
  EXPECT_EQ(run.err, c.client_err);
  EXPECT_EQ(run.status, 0);
  // The log is compared whole, so an extra line, a missing one or a changed order fails the row.
  std::string expected_sim =
      "quillet-sim listening on 127.0.0.1 port " + std::to_string(sim.port) + " (tcp)\n";
  for (const std::string& line : c.sim_lines) expected_sim += line + "\n";
  EXPECT_EQ(sim.out, expected_sim);
  EXPECT_EQ(sim.status, 0);
  EXPECT_GE(took, c.at_least);
}

INSTANTIATE_TEST_SUITE_P(, SimulatorFaultModes, testing::ValuesIn(fault_modes()),
                         row_name<SimCase>);

// The demo's codes, as the simulator tells a user what a device would get.
TEST(Simulator, NamesTheProtocolOfEachSampleCode) {
  // The limit equals the number of codes expected from the sample file, so the simulator ends by
  // itself after the last one.
  SimProcess sim = start_sim({"--max-commands", "5"});
  ASSERT_NE(sim.port, 0) << sim.out;
  const ClientRun run = run_client({"-n", "127.0.0.1", "-e", std::to_string(sim.port)},
                                   {{read_file(QUILLET_SOURCE_DIR "/samples/codes.ccf")}});
  finish_sim(&sim);
  EXPECT_EQ(run.status, 0);
  std::string names;
  // Takes what stands between " ms" and the end of the line in each report, then searches on from
  // one character past the last hit. A code that was not recognised would add an empty line, so it
  // shows in the comparison instead of dropping out.
  for (std::size_t at = sim.out.find(" ms"); at != std::string::npos;
       at = sim.out.find(" ms", at + 1)) {
    names += sim.out.substr(at + 3, sim.out.find('\n', at) - at - 3) + "\n";
  }
  EXPECT_EQ(names,
            ", NEC1 D=4 S=251 F=8\n, NEC1 D=4 S=251 F=2\n, RC5 D=0 F=12 T=0\n, RC5 D=0 F=16 T=1\n"
            ", NEC1 D=32 S=223 F=21\n")
      << sim.out;
}

TEST(Simulator, UdpAnswersEachDatagram) {
  SimProcess sim = start_sim({"--udp", "--max-commands", "1"});
  ASSERT_NE(sim.port, 0) << sim.out;
  const ClientRun run = run_client({"-n", "127.0.0.1", "-p", "udp", "-e", std::to_string(sim.port)},
                                   {{kSampleCode + "\n"}});
  finish_sim(&sim);
  // The client's text is built just as for a stream; only the simulator's own first line tells the
  // two transports apart.
  EXPECT_EQ(run.out, connected(sim.port) + round_trip(sample_command(1), completed(1)) + kPrompt);
  EXPECT_EQ(sim.out, "quillet-sim listening on 127.0.0.1 port " + std::to_string(sim.port) +
                         " (udp)\n" + kReport1 + "\nquillet-sim stopped after 1 commands\n");
}

// Returns a connected, blocking socket that the caller must close, or -1 when the connection
// fails, in which case the socket is already closed.
int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what arrives within the time limit, until `count` bytes are in.
std::string read_some(int fd, std::size_t count, int time_limit_ms = 3000) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
  // Text that comes up short, by time-out or by a closed connection, is returned as it is, so the
  // caller's comparison shows what did arrive. It can also be longer than `count`, since one
  // receive takes all that is waiting, up to 4096 bytes.
  while (text.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Short waits of 50 ms bring the loop back to its deadline even when nothing arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void send_all(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error; without it SIGPIPE would end the whole test program.
    // Callers are not told of a failure and notice it by the missing reply.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

TEST(Simulator, SurvivesGarbageHugeLinesAndVanishingClients) {
  // The five are the garbage, the overlong line, the bad repeat count, the valid command and the
  // empty one after it. Rejected commands count; the one cut short by the vanishing client does
  // not, as its carriage return never came.
  SimProcess sim = start_sim({"--max-commands", "5"});
  ASSERT_NE(sim.port, 0) << sim.out;

  const int vanishing = connect_loopback(sim.port);
  ASSERT_GE(vanishing, 0);
  send_all(vanishing, "sendir,2:1,1,380");  // and gone, mid-command
  ::close(vanishing);

  const int fd = connect_loopback(sim.port);
  ASSERT_GE(fd, 0);
  std::string garbage;  // every byte value but the carriage return, zero among them
  for (int i = 0; i < 4096; ++i) {
    // 37 shares no factor with 256, so any 256 steps in a row give every byte value once, and 4096
    // steps go round 16 times. A carriage return in the middle would split the garbage into
    // several commands, each with its own reply.
    const char c = static_cast<char>(i * 37 % 256);
    garbage.push_back(c == '\r' ? '\0' : c);
  }
  send_all(fd, garbage + "\r");
  // Each reply is read before the next command is sent, so a wrong answer is tied to the input
  // that caused it. The count here, 22, is the length of this reply with its carriage return.
  EXPECT_EQ(read_some(fd, 22), "error,unknown command\r");
  // A megabyte without a carriage return is still one command and must draw one reply, however
  // many reads it takes to arrive.
  send_all(fd, std::string(1 << 20, 'x') + "\r");
  EXPECT_EQ(read_some(fd, 23), "error,command too long\r");
  // The repeat count one above the simulator's limit, then the command
  // that is its last.
  send_all(fd, "sendir,2:1,3,38000,51,1,341,170\r");
  EXPECT_EQ(read_some(fd, 33), "error,repeat count out of range\r");
  // The second carriage return ends an empty command, which gets an error reply of its own. Both
  // replies are awaited together, 17 and 22 bytes.
  send_all(fd, "sendir,2:1,3,38000,3,3,341,170\r\r");
  EXPECT_EQ(read_some(fd, 17 + 22), "completeir,2:1,3\rerror,unknown command\r");
  ::close(fd);
  finish_sim(&sim);
  EXPECT_EQ(sim.status, 0);
  EXPECT_NE(sim.out.find("rejected: command too long\n"), std::string::npos);
  EXPECT_NE(sim.out.find("rejected: repeat count out of range\n"), std::string::npos);
  EXPECT_NE(sim.out.find("quillet-sim stopped after 5 commands\n"), std::string::npos);
}

// One client sitting on half a command must not hold the others out: the
// simulator serves its connections at once, as a gateway does, each with
// its own pending text.
TEST(Simulator, ServesOthersWhileOneSitsOnHalfACommand) {
  SimProcess sim = start_sim({"--max-commands", "3", "--exit-after", "20"});
  ASSERT_NE(sim.port, 0) << sim.out;
  const int idle = connect_loopback(sim.port);
  ASSERT_GE(idle, 0);
  const std::string command = sample_command(7);
  send_all(idle, command.substr(0, 16));  // "sendir,2:1,7,380", then nothing for now

  const ClientRun run =
      run_client({"-n", "127.0.0.1", "-e", std::to_string(sim.port)}, {{kSampleLine}}, 5000);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.out, connected(sim.port) + round_trip(sample_command(1), completed(1)) + kPrompt);

  // Another at the same time, with a command whose bursts are none.
  const int other = connect_loopback(sim.port);
  ASSERT_GE(other, 0);
  send_all(other, "sendir,1:3,1,38000,3,1,0,0\r");
  EXPECT_EQ(read_some(other, 31), "error,burst value out of range\r");

  send_all(idle, command.substr(16));
  EXPECT_EQ(read_some(idle, completed(7).size()), completed(7));
  ::close(other);
  ::close(idle);
  finish_sim(&sim);
  EXPECT_EQ(sim.status, 0);
  EXPECT_NE(sim.out.find("rejected: burst value out of range\n"), std::string::npos) << sim.out;
  EXPECT_NE(sim.out.find("sendir 2:1 #7: "), std::string::npos) << sim.out;
  EXPECT_NE(sim.out.find("quillet-sim stopped after 3 commands\n"), std::string::npos);
}

// True when the peer closes `fd` (or resets it) within `limit_ms`.
bool closed_within(int fd, int limit_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, limit_ms) <= 0) return false;
  char byte = 0;
  return ::recv(fd, &byte, 1, 0) <= 0;
}

// Past its eight connections a ninth is closed at once, not left waiting;
// when one of the eight goes, a new one is served.
TEST(Simulator, ClosesAConnectionPastItsEightAtOnce) {
  SimProcess sim = start_sim({"--exit-after", "20"});
  ASSERT_NE(sim.port, 0) << sim.out;
  std::vector<int> open;
  for (int i = 1; i <= 8; ++i) {
    const int fd = connect_loopback(sim.port);
    ASSERT_GE(fd, 0);
    open.push_back(fd);
    send_all(fd, sample_command(i));  // answered: it was taken
    ASSERT_EQ(read_some(fd, completed(i).size()), completed(i));
  }
  const int ninth = connect_loopback(sim.port);
  ASSERT_GE(ninth, 0);
  EXPECT_TRUE(closed_within(ninth, 3000));
  ::close(ninth);

  ::close(open[0]);
  bool served = false;  // once the simulator has seen the close
  for (int attempt = 0; attempt < 20 && !served; ++attempt) {
    const int fd = connect_loopback(sim.port);
    ASSERT_GE(fd, 0);
    send_all(fd, sample_command(9));
    served = read_some(fd, completed(9).size(), 500) == completed(9);
    ::close(fd);
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served);
  for (std::size_t i = 1; i < open.size(); ++i) ::close(open[i]);
  ::kill(sim.process.pid, SIGTERM);
  finish_sim(&sim, 5000);
  EXPECT_EQ(sim.status, 0);
  EXPECT_NE(sim.out.find("refused a connection: 8 are open\n"), std::string::npos) << sim.out;
}

TEST(Simulator, BoundedRunsStopByThemselves) {
  const auto started = std::chrono::steady_clock::now();
  SimProcess sim = start_sim({"--exit-after", "0.3"});
  // The wait of 5 s is longer than the 3 s allowed below, so a simulator that hangs is killed and
  // fails the checks instead of blocking the test.
  finish_sim(&sim, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(sim.status, 0);
  EXPECT_NE(sim.out.find("quillet-sim stopped after 0 commands\n"), std::string::npos);

  // The 20 s run outlasts the 5 s wait, so only the signal can bring a timely end. A status of 0
  // with the closing line shows that the signal was handled and did not simply kill the process.
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SimProcess stopped = start_sim({"--exit-after", "20"});
    ASSERT_NE(stopped.port, 0);
    ::kill(stopped.process.pid, signal_number);
    finish_sim(&stopped, 5000);
    EXPECT_EQ(stopped.status, 0) << signal_number;
    EXPECT_NE(stopped.out.find("quillet-sim stopped after 0 commands\n"), std::string::npos);
  }
}

struct OptionCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;  // all it prints
};

void PrintTo(const OptionCase& row, std::ostream* os) { *os << row.name; }

std::vector<OptionCase> wrong_option_values() {
  // 86400000 ms is 24 * 60 * 60 * 1000, one day, and a row below tries one more than that.
  const std::string milliseconds = " is not a number of milliseconds from 0 to 86400000\n";
  const std::string seconds = " is not a number of seconds from 0 to 10000000\n";
  // Messages quote the value as it was given, so a leading blank or an empty port shows as two
  // blanks in a row. The overflowing count has 20 digits and is beyond 64 bits, while the longest
  // delay is the largest signed 64-bit number and has to fail on range. The missing value works
  // because start_sim puts these words last, so nothing follows --reset-after.
  return {
      {"count_not_a_number",
       {"--max-commands", "x"},
       "quillet-sim: --max-commands: x is not a whole number\n"},
      {"count_that_overflows",
       {"--max-commands", "99999999999999999999"},
       "quillet-sim: --max-commands: 99999999999999999999 is not a whole number\n"},
      {"negative_count",
       {"--close-after", "-1"},
       "quillet-sim: --close-after: -1 is not a whole number\n"},
      {"delay_with_a_sign", {"--delay", "+5"}, "quillet-sim: --delay: +5" + milliseconds},
      {"delay_past_a_day",
       {"--delay", "86400001"},
       "quillet-sim: --delay: 86400001" + milliseconds},
      {"delay_past_the_clock",
       {"--delay", "9223372036854775807"},
       "quillet-sim: --delay: 9223372036854775807" + milliseconds},
      {"port_with_a_leading_blank",
       {"--port", " 5000"},
       "quillet-sim: --port:  5000 is not a port number\n"},
      {"port_past_65535", {"--port", "70000"}, "quillet-sim: --port: 70000 is not a port number\n"},
      {"empty_port", {"--port", ""}, "quillet-sim: --port:  is not a port number\n"},
      {"seconds_with_a_leading_blank",
       {"--exit-after", " 1"},
       "quillet-sim: --exit-after:  1" + seconds},
      {"seconds_not_a_number", {"--exit-after", "nan"}, "quillet-sim: --exit-after: nan" + seconds},
      {"seconds_with_an_exponent",
       {"--exit-after", "1e9"},
       "quillet-sim: --exit-after: 1e9" + seconds},
      {"seconds_past_the_limit",
       {"--exit-after", "10000000.5"},
       "quillet-sim: --exit-after: 10000000.5" + seconds},
      {"seconds_without_digits", {"--exit-after", "."}, "quillet-sim: --exit-after: ." + seconds},
      {"missing_value", {"--reset-after"}, "quillet-sim: --reset-after needs a value\n"},
  };
}

class SimulatorOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(SimulatorOptions, WrongValuesAreNamed) {
  // The simulator ends without a port line, so start_sim takes the error message as the first line
  // and leaves the port at 0. Standard output and error share one pipe, so the exact match also
  // shows that nothing else was printed.
  SimProcess bad = start_sim(GetParam().args);
  finish_sim(&bad, 5000);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(, SimulatorOptions, testing::ValuesIn(wrong_option_values()),
                         row_name<OptionCase>);

// A run that ends at once (usage, version, a failed start), with its two
// outputs apart.
struct QuickRun {
  std::string out;
  std::string err;
  // A value that no exit status can have, so a run whose status was never collected cannot pass
  // for a success.
  int status = -1000;
};

// Unlike start_sim, this adds no --port 0 and accepts --bind, which the failing starts need. The
// outputs are read one after the other, so it suits only runs that print little: a child blocked
// on a full error pipe would never end its standard output.
QuickRun run_sim_apart(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QUILLET_SIM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child = start_process(argv, Streams::kSeparate);
  close_input(&child);
  QuickRun run;
  read_to_end(child.output, &run.out, 5000);
  read_to_end(child.error, &run.err, 5000);
  wait_process(&child, 5000);
  run.status = child.status;
  return run;
}

TEST(SimulatorUsage, HelpIsTheUsageOnStandardOutput) {
  const QuickRun wrong = run_sim_apart({"--colour"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  const std::string named = "quillet-sim: unknown option --colour\n";
  ASSERT_EQ(wrong.err.rfind(named, 0), 0u) << wrong.err;
  const std::string usage = wrong.err.substr(named.size());
  EXPECT_EQ(usage.rfind(std::string("Usage: ") + QUILLET_SIM_PATH + " [--port N]", 0), 0u)
      << wrong.err;
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    // Asked for, it is no error: it ends the run, whatever follows.
    const QuickRun help = run_sim_apart({option, "--port", "0", "--colour"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(help.err, "");
  }
}

// The word named is the one that was not understood, wherever it stands;
// one that looks like a known option but is not one counts too.
TEST(SimulatorUsage, AnUnknownOptionIsNamedBeforeTheUsage) {
  const std::string usage = run_sim_apart({"--help"}).out;
  ASSERT_NE(usage, "");
  struct Line {
    std::vector<std::string> args;
    std::string unknown;
  };
  const Line lines[] = {
      {{"--bogus"}, "--bogus"},
      {{"--port", "0", "--silent", "--bogus", "--udp"}, "--bogus"},
      {{"--port=0"}, "--port=0"},
      {{"-x"}, "-x"},
      {{"-"}, "-"},
      {{"--UDP"}, "--UDP"},
      {{"--exit-after", "5", "port"}, "port"},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(testing::PrintToString(line.args));
    const QuickRun run = run_sim_apart(line.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quillet-sim: unknown option " + line.unknown + "\n" + usage);
  }
}

TEST(SimulatorUsage, VersionIsTheProjectsOnOneLine) {
  const QuickRun run = run_sim_apart({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "quillet-sim " QUILLET_PROJECT_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(SimulatorUsage, FractionsAreSeconds) {
  // A fraction without a leading digit is accepted, while the lone "." among the wrong values is
  // not.
  SimProcess fractional = start_sim({"--exit-after", ".2"});
  finish_sim(&fractional, 5000);
  EXPECT_EQ(fractional.status, 0) << fractional.out;
}

// A start that fails says why in the system's words, on one line. Nothing
// here leaves the machine: a number that is no address never reaches a
// socket, and names are never looked up.
TEST(SimulatorStart, FailuresAreOneLineInTheSystemsWords) {
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address has port 0, so the system picks a free port and getsockname below tells which. The
  // socket stays open until all cases have run; closed earlier, the port would be free and the
  // first case would start normally.
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const auto system_text = [](int code) {
    return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")\n";
  };
  // Resolver codes are numbered apart from errno, so EAI_NONAME needs gai_strerror; strerror would
  // give the text of some unrelated error.
  const auto resolver_text = [](int code) {
    return std::string(gai_strerror(code)) + " (" + std::to_string(code) + ")\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  // A start that fails on a well-formed option ends with 1, a value that the option check refuses
  // with 2.
  const std::vector<Case> cases = {
      {{"--port", port},
       "quillet-sim: cannot listen on 127.0.0.1 port " + port + ": " + system_text(EADDRINUSE),
       1},
      {{"--bind", "999.1.1.1", "--port", "0"},
       "quillet-sim: cannot use address 999.1.1.1 port 0: " + resolver_text(EAI_NONAME),
       1},
      {{"--bind", "localhost", "--port", "0"},
       "quillet-sim: cannot use address localhost port 0: " + resolver_text(EAI_NONAME),
       1},
      // A service name is refused before the resolver could look it up.
      {{"--port", "http"}, "quillet-sim: --port: http is not a port number\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--exit-after", "5"});  // should it start after all
    const QuickRun run = run_sim_apart(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  ::close(taken);
}

// Waits up to `limit_ms` for the simulator to end without reading its
// output; its exit status, or -1000 when it had to be killed.
int wait_unread(SimProcess* sim, int limit_ms) {
  // Reading the output here would empty a full pipe and let a stalled simulator go on, which is
  // the very state one caller needs to keep.
  wait_process(&sim->process, limit_ms);
  return sim->process.status;
}

// select() cannot watch a descriptor past 1023; the simulator must not
// care how many its parent left open.
TEST(Simulator, ServesWhenItsDescriptorsPass1023) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200) GTEST_SKIP() << "too few files";
  // A child inherits this limit, and 1200 leaves room above the 1100 descriptors the shell fills.
  // Only the soft limit is raised, up to a hard limit that was checked above; the new value stays
  // in force for the rest of this test process.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 1200) {
    limit.rlim_cur = 1200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  // A shell that leaves descriptors 3 to 1099 open, as a careless parent might.
  const std::vector<std::string> crowded = {
      "bash", "-c",
      "for ((fd = 3; fd < 1100; fd++)); do eval \"exec $fd</dev/null\"; done; "
      "exec \"$@\"",
      "bash"};
  // The last "bash" in the wrapper becomes $0, so the simulator's path and options are "$@". exec
  // keeps the shell's process id, so the handle refers to the simulator itself. With 0 to 1099
  // taken, its sockets get numbers from 1100 up.
  SimProcess sim = start_sim({"--max-commands", "1"}, crowded);
  ASSERT_NE(sim.port, 0) << sim.out;
  const ClientRun run =
      run_client({"-n", "127.0.0.1", "-e", std::to_string(sim.port)}, {{kSampleLine}});
  finish_sim(&sim);
  EXPECT_EQ(run.out, connected(sim.port) + round_trip(sample_command(1), completed(1)) + kPrompt);
  EXPECT_EQ(sim.status, 0) << sim.out;
}

// Connects a client that sends commands and never reads its answers, and
// floods until the simulator stops taking them, draining its log so that
// only the socket can hold it up. Returns the client's socket.
int flood_unread(SimProcess* sim) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(sim->port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string commands;
  for (int i = 0; i < 1000; ++i) commands += sample_command(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto last_progress = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < until &&
         std::chrono::steady_clock::now() - last_progress < std::chrono::milliseconds(500)) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {sim->process.output, POLLIN, 0}};
    if (::poll(fds, 2, 50) <= 0) continue;
    if (fds[1].revents != 0) {
      char buffer[65536];
      const ssize_t n = ::read(sim->process.output, buffer, sizeof buffer);
      if (n <= 0) break;
      sim->out.append(buffer, static_cast<std::size_t>(n));
    }
    if ((fds[0].revents & POLLOUT) != 0 &&
        ::send(fd, commands.data(), commands.size(), MSG_NOSIGNAL) > 0) {
      last_progress = std::chrono::steady_clock::now();
    }
  }
  return fd;
}

// A client that sends and never reads fills the simulator's send buffer;
// the deadline must still end the run.
TEST(Simulator, DeadlineEndsABlockedSend) {
  SimProcess sim = start_sim({"--exit-after", "1.5"});
  ASSERT_NE(sim.port, 0) << sim.out;
  const int fd = flood_unread(&sim);
  ASSERT_GE(fd, 0);
  finish_sim(&sim, 5000);
  ::close(fd);
  EXPECT_EQ(sim.status, 0);
  EXPECT_NE(sim.out.find("quillet-sim stopped after "), std::string::npos);
}

// ...nor can it hold the other clients out: once it has taken none of an
// answer for two seconds it is dropped.
TEST(Simulator, DropsAClientThatTakesNoAnswers) {
  SimProcess sim = start_sim({"--exit-after", "60"});
  ASSERT_NE(sim.port, 0) << sim.out;
  const int fd = flood_unread(&sim);
  ASSERT_GE(fd, 0);
  const auto started = std::chrono::steady_clock::now();
  const ClientRun run =
      run_client({"-n", "127.0.0.1", "-e", std::to_string(sim.port)}, {{kSampleLine}}, 8000);
  const auto took = std::chrono::steady_clock::now() - started;
  // A slow machine may serve the client before the flood's 2 s are up, and
  // a loaded one (sanitizers, other builds) may still be answering the
  // flood's backlog into its send buffer long after: the drop comes once
  // that buffer is full and stays full for 2 s.
  const bool dropped = read_until_seen(sim.process.output, &sim.out,
                                       "dropped a connection: it took no answer for 2 s\n", 30000);
  ::kill(sim.process.pid, SIGTERM);
  finish_sim(&sim, 5000);
  ::close(fd);
  EXPECT_EQ(run.out, connected(sim.port) + round_trip(sample_command(1), completed(1)) + kPrompt);
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(dropped) << sim.out.substr(sim.out.size() > 300 ? sim.out.size() - 300 : 0);
  EXPECT_EQ(sim.status, 0);
}

// A script that read the port line and then stopped reading fills the
// log's pipe; a stop signal must still end the run.
TEST(Simulator, StopSignalEndsAStalledLog) {
  // The run limit of 60 s is far beyond the 3 s wait below, so only the signal can end the
  // simulator in time.
  SimProcess sim = start_sim({"--exit-after", "60"});
  ASSERT_NE(sim.port, 0) << sim.out;
  const int fd = connect_loopback(sim.port);
  ASSERT_GE(fd, 0);
  std::string commands;
  for (int i = 0; i < 3000; ++i) commands += sample_command(1);  // far more log than a pipe holds
  send_all(fd, commands);
  // Gives the log time to fill the pipe, so that the signal finds the simulator held up in a
  // write.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(sim.process.pid, SIGTERM);
  EXPECT_EQ(wait_unread(&sim, 3000), 0);
  ::close(fd);
}

// A stop signal ends a long delay at once, not when it has run out.
TEST(Simulator, StopSignalEndsADelay) {
  SimProcess sim = start_sim({"--delay", "60000"});
  ASSERT_NE(sim.port, 0) << sim.out;
  const int fd = connect_loopback(sim.port);
  ASSERT_GE(fd, 0);
  send_all(fd, sample_command(1));
  // The report in the log proves that the command was taken. A signal sent earlier could arrive
  // before there was any delay to interrupt.
  EXPECT_TRUE(read_until_seen(sim.process.output, &sim.out, "#1:", 5000)) << sim.out;
  ::kill(sim.process.pid, SIGTERM);
  finish_sim(&sim, 3000);
  ::close(fd);
  EXPECT_EQ(sim.status, 0);
  // The command counts although its answer was still being held back.
  EXPECT_NE(sim.out.find("quillet-sim stopped after 1 commands\n"), std::string::npos);
}

// A script that read the port line and went away must not take the
// simulator down with it.
TEST(Simulator, KeepsServingWhenItsOutputGoesAway) {
  SimProcess sim = start_sim({"--max-commands", "2"});
  ASSERT_NE(sim.port, 0) << sim.out;
  ::close(sim.process.output);
  // The descriptor is closed already, and -1 keeps the handle from using a number that may by then
  // belong to another file. With no output left to read, wait_unread takes the place of
  // finish_sim.
  sim.process.output = -1;
  const ClientRun run = run_client({"-n", "127.0.0.1", "-e", std::to_string(sim.port)},
                                   {{kSampleLine + kSampleLine}});
  EXPECT_EQ(run.out, connected(sim.port) + round_trip(sample_command(1), completed(1)) +
                         round_trip(sample_command(2), completed(2)) + kPrompt);
  EXPECT_EQ(wait_unread(&sim, 5000), 0);
}

// Over UDP the sender's address can be forged: a datagram full of
// carriage returns must not draw one reply for each.
TEST(Simulator, UdpAnswersOnlyTheFirstCommandOfADatagram) {
  // The limit matches the two datagrams that count: the first command of the carriage returns and
  // the real command at the end. The two that look like replies draw no answer and are not
  // counted, or the run would end before the real command.
  SimProcess sim = start_sim({"--udp", "--max-commands", "2"});
  ASSERT_NE(sim.port, 0) << sim.out;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(sim.port));
  // Connecting a datagram socket fixes its peer, so plain send and recv work and datagrams from
  // elsewhere are not delivered.
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Replies are never answered, so that a forged sender that is another
  // gateway, or the simulator itself, cannot start an endless exchange.
  const std::vector<std::string> datagrams = {std::string(2000, '\r'), "error,unknown command\r",
                                              "completeir,2:1,1\r", sample_command(1)};
  for (const std::string& d : datagrams) {
    ASSERT_EQ(::send(fd, d.data(), d.size(), 0), static_cast<ssize_t>(d.size()));
  }
  EXPECT_EQ(read_some(fd, 22), "error,unknown command\r");
  // Each receive returns one datagram, so a second answer to the carriage returns, or one to a
  // reply, would turn up here in place of the completion.
  EXPECT_EQ(read_some(fd, 17), "completeir,2:1,1\r");
  ::close(fd);
  finish_sim(&sim);
  EXPECT_EQ(sim.status, 0);
  EXPECT_NE(sim.out.find("quillet-sim stopped after 2 commands\n"), std::string::npos);
}

}  // namespace
