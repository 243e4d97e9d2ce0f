// SPDX-License-Identifier: MIT
// Faults from outside: broken peers, hostile input, the signals a dead peer
// raises, short sends, long runs and the memory they take.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "client_text.h"
#include "exchange_table.h"
#include "fake_gateway.h"
#include "row_name.h"
#include "run_client.h"
#include "temp_file.h"

namespace {

std::string code_then_error(int posix_code) {
  return "error " + std::to_string(client_error(posix_code)) + "\n";
}

// Once a reset has arrived the socket is no longer connected, so the client's closing shutdown
// fails with ENOTCONN. Rows that end in a reset therefore expect this second error line.
std::string shutdown_not_connected() {
  return "shutdown failed: " + std::to_string(client_error(ENOTCONN)) + "\n";
}

std::vector<ExchangeCase> broken_peers() {
  const std::string c1 = sample_command(1), c2 = sample_command(2);
  // Longer than the 2048 bytes that one pass prints. The script holds one action, so the second
  // command gets no reply of its own, and its pass prints the 952 bytes left over from the first.
  const std::string big(3000, 'r');
  // The zero-byte row gives the length 12 because a string built from the bare literal would stop
  // at the zero: 4 bytes before it, the zero itself, 6 letters and the carriage return.
  return {
      exchange("a_reply_then_a_reset_then_another_command")
          .typing_in_reads({kSampleLine, kSampleLine}, 300)
          .gateway_does({reply_then_reset(completed(1))})
          .prints(round_trip(c1, completed(1)) + kPrompt + c2 + "\n")
          .prints_error("send failed: " + code_then_error(ECONNRESET) + shutdown_not_connected())
          .gateway_gets(c1)
          .leaves_without_fin()
          .posix_client_only(),
      exchange("a_reply_longer_than_the_buffer_is_printed_across_passes")
          .typing(kSampleLine + kSampleLine)
          .gateway_does({reply(big)})
          .prints(round_trip(c1, big.substr(0, 2048)) + round_trip(c2, big.substr(2048)) + kPrompt)
          .gateway_gets(c1 + c2),
      exchange("a_reply_holding_a_zero_byte_is_printed_up_to_it")
          .typing(kSampleLine)
          .gateway_does({reply(std::string("comp\0leteir\r", 12))})
          .prints(round_trip(c1, "comp") + kPrompt)
          .gateway_gets(c1),
      // With both streams on one pipe the error must come after what
      // standard output already holds.
      exchange("a_send_error_follows_the_echo_on_one_pipe")
          .errors_on_the_output_pipe()
          .typing_in_reads({kSampleLine, kSampleLine}, 300)
          .gateway_does({reply_then_reset(completed(1))})
          .prints(round_trip(c1, completed(1)) + kPrompt + c2 + "\n" +
                  "send failed: " + code_then_error(ECONNRESET) + shutdown_not_connected())
          .gateway_gets(c1)
          .leaves_without_fin()
          .posix_client_only(),
      exchange("a_recv_error_follows_the_byte_count_on_one_pipe")
          .errors_on_the_output_pipe()
          .typing(kSampleLine + kSampleLine)
          .gateway_does({reset_instead()})
          .prints(kPrompt + sent(c1) + "recv failed: " + code_then_error(ECONNRESET) +
                  shutdown_not_connected())
          .gateway_gets(c1)
          .leaves_without_fin()
          .posix_client_only(),
  };
}

class FaultyPeers : public testing::TestWithParam<ExchangeCase> {};
TEST_P(FaultyPeers, EndToEnd) { check_exchange(GetParam()); }
INSTANTIATE_TEST_SUITE_P(, FaultyPeers, testing::ValuesIn(broken_peers()), row_name<ExchangeCase>);

std::string garbage(std::size_t size, unsigned seed) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. Unsigned
    // arithmetic wraps at 32 bits by definition, and the byte is taken from bits 16 to 23 because
    // the low bits of such a generator repeat after short cycles.
    seed = seed * 1103515245u + 12345u;
    text.push_back(static_cast<char>(seed >> 16));
  }
  return text;
}

std::vector<ExchangeCase> hostile_input() {
  // Grows five bytes at a time to at least 1 MiB without a line feed, so the input is one line of
  // well-formed words that is never ended.
  std::string words = kSampleCode;
  while (words.size() < (1u << 20)) words += " 0001";
  // Each row expects one prompt and one refusal, and nothing sent even where a valid line follows
  // the bad one: the client stops at the first line it cannot take. The zero byte is a string of
  // its own because a \0 written directly before 6D would be read as the octal escape \06.
  return {
      exchange("binary_garbage")
          .typing("\x01\xff\x7f garbage \x80\x81\n" + garbage(65536, 7))
          .prints(kPrompt + kIncorrect),
      exchange("a_1_mib_line")
          .typing(std::string(1 << 20, '0') + "\n" + kSampleLine)
          .prints(kPrompt + kIncorrect),
      exchange("a_1_mib_line_of_code_words_without_a_line_feed")
          .typing(words)
          .prints(kPrompt + kIncorrect),
      exchange("a_zero_byte_inside_a_word")
          .typing("0000 00" + std::string("\0", 1) + "6D 0001 0000 0155 00AA\n")
          .prints(kPrompt + kIncorrect),
  };
}

class HostileInput : public testing::TestWithParam<ExchangeCase> {};
TEST_P(HostileInput, EndToEnd) { check_exchange(GetParam()); }
INSTANTIATE_TEST_SUITE_P(, HostileInput, testing::ValuesIn(hostile_input()),
                         row_name<ExchangeCase>);

TEST(Faults, UdpWithNobodyListening) {
  // Wine drops the port-unreachable answer, so the client would wait.
  if (!client_is_posix()) GTEST_SKIP() << "needs the platform's ICMP error";
  const int port = closed_port();
  const ClientRun run =
      run_client({"-n", "127.0.0.1", "-p", "udp", "-e", std::to_string(port)}, {{kSampleLine}});
  // The datagram itself goes out, so the byte count is printed. The refusal comes back later as an
  // ICMP message and shows up at the next call on the connected socket, which is recv.
  EXPECT_EQ(run.out, connected(port) + kPrompt + sent(sample_command(1)));
  EXPECT_EQ(run.err, "recv failed: " + code_then_error(ECONNREFUSED));
  EXPECT_EQ(run.status, 0);
}

// The client is started with SIGPIPE at its default, as a shell starts it:
// a send to a peer that is gone must come back as an error, not a signal.
TEST(PosixSignals, ClientsStartWithDefaultSignalsAndNoneBlocked) {
  // cat prints its own signal state, so it shows what start_process hands to a program it starts.
  ChildProcess cat = start_process({"cat", "/proc/self/status"}, Streams::kSeparate);
  std::string status;
  EXPECT_TRUE(read_to_end(cat.output, &status, 5000));
  EXPECT_TRUE(wait_process(&cat, 5000));
  const auto mask = [&status](const std::string& field) {
    // The leading line feed ties the match to the start of a line. The value begins after the name
    // and three more characters, line feed, colon and tab: for SigBlk that is 9 past the match,
    // and 16 hex digits are read.
    const std::size_t at = status.find("\n" + field + ":\t");
    // A missing field yields a value with every bit set, so both checks below fail instead of
    // passing by accident.
    if (at == std::string::npos) return ~0ull;
    return std::stoull(status.substr(at + field.size() + 3, 16), nullptr, 16);
  };
  EXPECT_EQ(mask("SigBlk"), 0u) << status;
  // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so the bit tested is 0x1000.
  EXPECT_EQ(mask("SigIgn") & (1ull << (SIGPIPE - 1)), 0u) << status;
}

TEST(PosixSignals, SendToAPeerThatClosedThenResetIsAnError) {
  // The FIN reaches the client before the reset, and on Linux a reset after the peer's FIN makes
  // the next send fail with EPIPE, not ECONNRESET. EPIPE is also the case in which a send raises
  // SIGPIPE unless that is suppressed, so a client that let the signal through would die without
  // printing the expected errors.
  check_exchange(
      exchange("reply_close_then_reset")
          .typing_in_reads({kSampleLine, kSampleLine}, 300)
          .gateway_does({reply_close_then_reset(completed(1))})
          .prints(round_trip(sample_command(1), completed(1)) + kPrompt + sample_command(2) + "\n")
          .prints_error("send failed: error " + std::to_string(EPIPE) + "\n" +
                        shutdown_not_connected())
          .gateway_gets(sample_command(1))
          .leaves_without_fin());
}

// A send may take fewer bytes than asked; the client goes on until all
// of the command is out and reports the whole count once.
std::vector<ExchangeCase> short_sends() {
  std::string longest_code = "0000 006D 0001 0000";
  std::string longest = "sendir,2:1,1,38000,3,3";
  // Each FFFF word becomes 65535. The command is 22 bytes of head, 256 times 6 bytes and the
  // carriage return, 1559 in all, so at ten bytes a send it takes 156 sends.
  for (int i = 0; i < 256; ++i) {
    longest_code += " FFFF";
    longest += ",65535";
  }
  longest += "\r";
  const std::vector<std::string> ten_bytes = preload(QUILLET_SHORT_SENDS_PATH);
  return {
      exchange("ten_bytes_a_send")
          .with_environment(ten_bytes)
          .typing(kSampleLine + kSampleLine)
          .gateway_does({reply(completed(1)), reply(completed(2))})
          .prints(round_trip(sample_command(1), completed(1)) +
                  round_trip(sample_command(2), completed(2)) + kPrompt)
          .gateway_gets(sample_command(1) + sample_command(2)),
      exchange("ten_bytes_a_send_for_the_longest_code")
          .with_environment(ten_bytes)
          .typing(longest_code + "\n")
          .gateway_does({reply(completed(1))})
          .prints(round_trip(longest, completed(1)) + kPrompt)
          .gateway_gets(longest),
  };
}

class PosixShortSends : public testing::TestWithParam<ExchangeCase> {};
TEST_P(PosixShortSends, EndToEnd) { check_exchange(GetParam()); }
INSTANTIATE_TEST_SUITE_P(, PosixShortSends, testing::ValuesIn(short_sends()),
                         row_name<ExchangeCase>);

// Runs `count` commands against a gateway that answers each at once;
// returns the client's peak memory.
long many_commands(int count, FakeGateway* gateway, ClientRun* run) {
  // Set before the start because the gateway thread reads it. The script is empty, so this action
  // answers from the first command on.
  gateway->otherwise = reply("completeir,2:1,n\r");
  start_gateway(gateway, Transport::kStream, {}, 120000);
  std::string input;
  for (int i = 0; i < count; ++i) input += kSampleLine;
  const long kib =
      client_peak_rss_kib({"-n", "127.0.0.1", "-e", std::to_string(gateway->port)}, {{input}}, run);
  stop_gateway(gateway);
  return kib;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PosixFootprint, HundredThousandCommandsInOneRun) {
  FakeGateway small;
  ClientRun few;
  // The short run sets the baseline for peak memory. The long one may exceed it by 512 KiB, which
  // is 128 pages of 4 KiB.
  const long few_kib = many_commands(1000, &small, &few);
  FakeGateway gateway;
  ClientRun run;
  const long kib = many_commands(100000, &gateway, &run);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(occurrences(run.out, "Response From Quillet is completeir,2:1,n\r\n"), 100000u);
  EXPECT_EQ(occurrences(run.out, "\nwrote "), 100000u);
  // Every command arrived once, in order, numbered 1 to 100000.
  std::istringstream commands(gateway.received);
  std::string command;
  int expected = 0;
  while (std::getline(commands, command, '\r')) {
    if (command + "\r" != sample_command(++expected)) break;
  }
  EXPECT_EQ(expected, 100000);
  EXPECT_EQ(occurrences(gateway.received, "\r"), 100000u);
  // Memory stays flat: a hundred times the commands, the same peak.
  ASSERT_GT(few_kib, 0);
  // Start-up noise moves the peak by a few dozen pages either way.
  EXPECT_LE(kib, few_kib + 512) << "peak for 1000 commands: " << few_kib;
}

// Heap allocations, counted by a preloaded malloc: the same for one command
// as for ten thousand.
TEST(PosixFootprint, AllocationsDoNotGrowWithCommands) {
#ifdef QUILLET_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime owns malloc";
#endif
  // -1 stands for a run that left no count. The check that the first count is not negative keeps
  // two empty logs from passing as equal.
  long counts[2] = {-1, -1};
  const int commands[2] = {1, 10000};
  for (int i = 0; i < 2; ++i) {
    FakeGateway gateway;
    gateway.otherwise = reply("completeir,2:1,n\r");
    start_gateway(&gateway, Transport::kStream, {}, 60000);
    std::string input;
    for (int n = 0; n < commands[i]; ++n) input += kSampleLine;
    const TempFile log("allocations");
    std::vector<std::string> environment = preload(QUILLET_COUNT_ALLOCATIONS_PATH);
    // The path travels in the client's environment next to the preload setting; the count is read
    // from that file once the run is over.
    environment.push_back("QS_ALLOCATION_LOG=" + log.path);
    const ClientRun run = run_client({"-n", "127.0.0.1", "-e", std::to_string(gateway.port)},
                                     {{input}}, 60000, {}, environment);
    stop_gateway(&gateway);
    EXPECT_EQ(run.status, 0);
    const std::string count = read_file(log.path);
    if (!count.empty()) counts[i] = std::stol(count);
  }
  EXPECT_GE(counts[0], 0);
  EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace
