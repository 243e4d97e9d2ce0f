// SPDX-License-Identifier: MIT
// The exchange loop, end to end: the real client against a scripted
// loopback gateway, whole outputs compared byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <unistd.h>

#include "client_text.h"
#include "exchange_table.h"
#include "fake_gateway.h"
#include "row_name.h"
#include "run_client.h"
#include "sim_process.h"

namespace {

// A line of `length` characters: the sample code, then fill words, cut.
std::string long_line(std::size_t length) {
  // The sample code is 29 characters and each fill word adds 5, so the loop may overshoot and the
  // cut gives the exact length. For 1299 it adds 254 words and cuts nothing; for 2047 it reaches
  // 2049 and cuts 2, leaving a broken last word.
  std::string line = kSampleCode;
  while (line.size() < length) line += " 0001";
  return line.substr(0, length);
}

// The length is needed: made from the literal alone, the string would end at its zero byte and be
// empty.
const std::string kZero("\0", 1);

// A row whose output ends in a bare kPrompt expects the client to stop at an empty line or at the
// end of input; one that ends in kIncorrect expects it to stop at a refused line. Nothing typed
// after that line may reach the output or the gateway, which is why several rows put a valid
// sample line behind the bad one. A line whose first byte is zero counts as empty. With
// typing_in_reads the pause lets the client read the chunks apart, so a carriage return can end
// one read and its line feed begin the next.
std::vector<ExchangeCase> cases() {
  // Rows that do not set -m and -c run at the default 2:1, which these commands assume; the number
  // goes up by one for each command in a run.
  const std::string c1 = sample_command(1), c2 = sample_command(2);
  const std::string ok1 = completed(1), ok2 = completed(2);
  const std::string reset_number = std::to_string(client_error(ECONNRESET));
  // The command for the longest code, long_line(1299): its 260 words are the sample's 6 and 254
  // fill words of 0001, each of which becomes ",1". That makes 30 + 254 * 2 + 1 = 539 bytes with
  // the carriage return.
  std::string longest = "sendir,2:1,1,38000,3,3,341,170";
  for (int i = 0; i < 260 - 6; ++i) longest += ",1";
  longest += "\r";
  // What one read brings is shown as the answer to one command, without waiting for a carriage
  // return. So a reply in two pieces appears as "complete" for command 1 and the rest for command
  // 2, while two replies that arrive together are one answer. When the gateway closes instead, an
  // empty answer is printed before the closing message; after a reset there is no answer line,
  // only the two errors.
  return {
      exchange("typical_run")
          .with_args({"-m", "1", "-c", "3"})
          .typing(kSampleLine + "\n")
          .gateway_does({reply("completeir,1:3,1\r")})
          .prints(round_trip("sendir,1:3,1,38000,3,3,341,170\r", "completeir,1:3,1\r") + kPrompt)
          .gateway_gets("sendir,1:3,1,38000,3,3,341,170\r"),
      exchange("two_lines_are_numbered_1_and_2")
          .typing(kSampleLine + kSampleLine)
          .gateway_does({reply(ok1), reply(ok2)})
          .prints(round_trip(c1, ok1) + round_trip(c2, ok2) + kPrompt)
          .gateway_gets(c1 + c2),
      exchange("a_valid_line_then_an_invalid_one")
          .typing(kSampleLine + "0000 006D\n" + kSampleLine)
          .gateway_does({reply(ok1)})
          .prints(round_trip(c1, ok1) + kPrompt + kIncorrect)
          .gateway_gets(c1),
      exchange("frequency_word_0000_is_refused")
          .typing("0000 0000 0001 0000 0155 00AA\n")
          .prints(kPrompt + kIncorrect),
      exchange("last_line_without_a_line_feed")
          .typing(kSampleCode)
          .gateway_does({reply(ok1)})
          .prints(round_trip(c1, ok1) + kPrompt)
          .gateway_gets(c1),
      exchange("crlf_input")
          .typing(kSampleCode + "\r\n" + kSampleCode + "\r\n\r\n")
          .gateway_does({reply(ok1), reply(ok2)})
          .prints(round_trip(c1, ok1) + round_trip(c2, ok2) + kPrompt)
          .gateway_gets(c1 + c2),
      exchange("cr_and_lf_in_separate_reads")
          .typing_in_reads({kSampleCode + "\r", "\n" + kSampleCode + "\r", "\n"}, 100)
          .gateway_does({reply(ok1), reply(ok2)})
          .prints(round_trip(c1, ok1) + round_trip(c2, ok2) + kPrompt)
          .gateway_gets(c1 + c2),
      // The held-back carriage return belongs to the line when text follows.
      exchange("cr_ending_a_read_then_more_text_is_refused_not_joined")
          .typing_in_reads({kSampleCode + "\r", " 0016\n"}, 100)
          .gateway_does({reply(ok1)})  // so that a joined line shows at once
          .prints(kPrompt + kIncorrect),
      // Standard input is read as bytes everywhere: no C runtime text mode
      // takes carriage returns or a Ctrl-Z away before the line rules do.
      exchange("only_the_cr_right_before_the_lf_is_dropped")
          .typing(kSampleCode + "\r\r\n" + kSampleLine)
          .prints(kPrompt + kIncorrect),
      exchange("a_ctrl_z_byte_is_part_of_the_line_not_the_end_of_input")
          .typing(kSampleLine + "\x1a" + kSampleLine)
          .gateway_does({reply(ok1)})
          .prints(round_trip(c1, ok1) + kPrompt + kIncorrect)
          .gateway_gets(c1),
      exchange("a_cr_before_the_end_of_input_stays_in_the_line")
          .typing(kSampleCode + "\r")
          .prints(kPrompt + kIncorrect),
      exchange("gateway_closes_instead_of_answering")
          .typing(kSampleLine + kSampleLine)
          .gateway_does({close_instead()})
          .prints(round_trip(c1, "") + "Server closed connection\n")
          .gateway_gets(c1)
          .leaves_without_fin(),
      exchange("reply_ending_in_a_carriage_return")
          .typing(kSampleLine)
          .gateway_does({reply("busyIR\r")})
          .prints(round_trip(c1, "busyIR\r") + kPrompt)
          .gateway_gets(c1),
      exchange("a_reply_in_two_pieces")
          .typing(kSampleLine + kSampleLine)
          .gateway_does({pieces("complete", "ir,2:1,1\r")})
          .prints(round_trip(c1, "complete") + round_trip(c2, "ir,2:1,1\r") + kPrompt)
          .gateway_gets(c1 + c2),
      exchange("two_replies_in_one")
          .typing(kSampleLine)
          .gateway_does({reply(ok1 + ok2)})
          .prints(round_trip(c1, ok1 + ok2) + kPrompt)
          .gateway_gets(c1),
      exchange("reset_before_the_reply")
          .typing(kSampleLine + kSampleLine)
          .gateway_does({reset_instead()})
          .prints(kPrompt + sent(c1))
          .prints_error("recv failed: error " + reset_number +
                        "\nshutdown failed: " + std::to_string(client_error(ENOTCONN)) + "\n")
          .gateway_gets(c1)
          .leaves_without_fin()
          .posix_client_only(),
      exchange("a_line_that_starts_with_a_zero_byte_ends_quietly")
          .typing(kZero + kSampleLine + kSampleLine)
          .prints(kPrompt),
      exchange("a_zero_byte_cuts_the_line")
          .typing(kSampleCode + kZero + " 0016\n")
          .gateway_does({reply(ok1)})
          .prints(round_trip(c1, ok1) + kPrompt)
          .gateway_gets(c1),
      // What follows the zero byte is dropped, not counted against the line.
      exchange("a_zero_byte_then_text_past_2047_characters")
          .typing(kSampleCode + kZero + long_line(3000) + "\n")
          .gateway_does({reply(ok1)})
          .prints(round_trip(c1, ok1) + kPrompt)
          .gateway_gets(c1),
      exchange("a_zero_byte_then_more_than_64_kib")
          .typing(kSampleCode + kZero + long_line(70000) + "\n")
          .gateway_does({reply(ok1)})
          .prints(round_trip(c1, ok1) + kPrompt)
          .gateway_gets(c1),
      exchange("a_zero_byte_then_text_past_2047_characters_in_later_reads")
          .typing_in_reads({kSampleCode + kZero + " 0001", long_line(1500), long_line(1500) + "\n"},
                           100)
          .gateway_does({reply(ok1)})
          .prints(round_trip(c1, ok1) + kPrompt)
          .gateway_gets(c1),
      // The line buffer holds 2047 characters and the terminator: the rows
      // around its size matter most under the sanitizers.
      exchange("a_line_of_2047_characters_is_read_whole")
          .typing(long_line(2047) + "\n" + kSampleLine)
          .prints(kPrompt + kIncorrect),
      exchange("a_line_of_2048_characters_is_refused")
          .typing(long_line(2048) + "\n" + kSampleLine)
          .prints(kPrompt + kIncorrect),
      exchange("a_line_of_2049_characters_is_refused")
          .typing(long_line(2049) + "\n" + kSampleLine)
          .prints(kPrompt + kIncorrect),
      exchange("a_line_of_2048_characters_in_two_reads_is_refused")
          .typing_in_reads({long_line(1024), long_line(2048).substr(1024) + "\n" + kSampleLine},
                           100)
          .prints(kPrompt + kIncorrect),
      exchange("a_line_longer_than_2047_characters_is_refused")
          .typing(long_line(5000) + "\n" + kSampleLine)
          .prints(kPrompt + kIncorrect),
      exchange("the_longest_code")
          .typing(long_line(1299) + "\n")
          .gateway_does({reply(ok1)})
          .prints(round_trip(longest, ok1) + kPrompt)
          .gateway_gets(longest),
      exchange("udp_typical_run")
          .over(Transport::kDatagram)
          .with_args({"-p", "udp", "-m", "1", "-c", "3"})
          .typing(kSampleLine)
          .gateway_does({reply("completeir,1:3,1\r")})
          .prints(round_trip("sendir,1:3,1,38000,3,3,341,170\r", "completeir,1:3,1\r") + kPrompt)
          .gateway_gets("sendir,1:3,1,38000,3,3,341,170\r"),
      exchange("udp_two_lines")
          .over(Transport::kDatagram)
          .with_args({"-p", "UDP"})
          .typing(kSampleLine + kSampleLine + "\n")
          .gateway_does({reply(ok1), reply(ok2)})
          .prints(round_trip(c1, ok1) + round_trip(c2, ok2) + kPrompt)
          .gateway_gets(c1 + c2),
  };
}

class Exchange : public testing::TestWithParam<ExchangeCase> {};

// Each row starts its own gateway and client, so rows can run alone or in any order.
TEST_P(Exchange, EndToEnd) { check_exchange(GetParam()); }

// cases runs when the tests are registered, before any gateway has a port. The names given to the
// rows must be unique and hold only letters, digits and underscores, as GoogleTest demands of test
// names.
INSTANTIATE_TEST_SUITE_P(, Exchange, testing::ValuesIn(cases()), row_name<ExchangeCase>);

// On a terminal the prompt must be on the screen before the client waits
// for a line: nothing is typed until it has been read back.
TEST(PosixTerminal, PromptReachesATerminalBeforeAnyInput) {
  if (!client_is_native()) GTEST_SKIP() << "the terminal test runs the native client";
  FakeGateway gateway;
  start_gateway(&gateway, Transport::kStream, {reply(completed(1))});
  ChildProcess client =
      start_client({"-n", "127.0.0.1", "-e", std::to_string(gateway.port)}, Streams::kTerminal);
  std::string screen;
  // screen keeps all that was read, and a wanted text counts wherever it stands in it. The second
  // wait therefore includes the response line before the prompt, since the prompt alone was
  // already found.
  const auto read_until = [&](const std::string& wanted) {
    return read_until_seen(client.output, &screen, wanted, 10000);
  };

  // The terminal turns each "\n" into "\r\n".
  EXPECT_TRUE(read_until("Connection established...\r\nEnter CCF Code\r\n")) << screen;
  const std::string& typed = kSampleLine;
  ASSERT_EQ(::write(client.input, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // The reply's own carriage return is followed by the "\r\n" made from the client's line feed,
  // hence "\r\r\n".
  EXPECT_TRUE(read_until("Response From Quillet is completeir,2:1,1\r\r\nEnter CCF Code\r\n"))
      << screen;
  // An empty line ends the client without closing the terminal, which carries its output as well.
  ASSERT_EQ(::write(client.input, "\n", 1), 1);
  EXPECT_TRUE(wait_process(&client, 5000));
  stop_gateway(&gateway);
  EXPECT_EQ(client.status, 0);
  EXPECT_EQ(gateway.received, sample_command(1));
}

// A script that drives the client through pipes must see the echo while
// the gateway is still silent, and the next prompt before it types again.
TEST(ExchangeOnPipes, EachMessageArrivesBeforeTheClientWaits) {
  if (!client_is_posix()) GTEST_SKIP() << "the timing holds for a POSIX client";
  // The delay of 1500 ms leaves a time in which the echo can be there and the reply cannot.
  SimProcess sim = start_sim({"--delay", "1500", "--max-commands", "1"});
  ASSERT_NE(sim.port, 0) << sim.out;
  ChildProcess client = start_client({"-n", "127.0.0.1", "-e", std::to_string(sim.port)});
  std::string seen;
  const auto read_until = [&](const std::string& wanted, int limit_ms) {
    return read_until_seen(client.output, &seen, wanted, limit_ms);
  };

  // C library output to a pipe is held back until its buffer fills or is flushed. A client that
  // left its messages there would wait for input with the prompt unseen, and this read would run
  // into its limit.
  EXPECT_TRUE(read_until(connected(sim.port) + kPrompt, 5000)) << seen;
  const std::string& typed = kSampleLine;
  ASSERT_EQ(::write(client.input, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Well inside the simulator's delay: the reply cannot have come yet.
  const auto typed_at = std::chrono::steady_clock::now();
  // The limit of 1000 ms is below the delay. The wanted text ends in "wrote 31 bytes": the
  // command's 30 characters and its carriage return.
  EXPECT_TRUE(read_until(kPrompt + sent(sample_command(1)), 1000)) << seen;
  // The echo would also be found if it came together with the reply, so the time must show that it
  // came first.
  EXPECT_LT(std::chrono::steady_clock::now() - typed_at, std::chrono::milliseconds(1500));
  // The next prompt must come while the input is still open, before the script has typed or closed
  // anything more.
  EXPECT_TRUE(read_until("Response From Quillet is " + completed(1) + "\n" + kPrompt, 5000))
      << seen;
  // Input closes first: the client ends at the end of its input, and its output stream ends only
  // once it has gone.
  close_input(&client);
  EXPECT_TRUE(read_to_end(client.output, &seen, 2000));
  EXPECT_TRUE(wait_process(&client, 2000));
  finish_sim(&sim);
  EXPECT_EQ(client.status, 0);
}

}  // namespace
