// SPDX-License-Identifier: MIT
// The client started as daemons and schedulers start programs: with a
// standard stream closed, or with an input that someone left non-blocking.
// Whatever happens, nothing but commands may reach the gateway.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "child_process.h"
#include "client_text.h"
#include "fake_gateway.h"
#include "row_name.h"
#include "run_client.h"

namespace {

// A row: the client started with one standard stream closed.
struct StreamCase {
  std::string name;
  int closed_fd = -1;  // 0, 1 or 2
  Transport transport = Transport::kStream;
  std::vector<std::string> input;  // written in turn, 300 ms apart
  std::vector<GatewayAction> script;
  std::string wire;             // every byte the gateway may receive
  bool no_null_device = false;  // started where the null device cannot be opened

  StreamCase& over(Transport t) {
    transport = t;
    return *this;
  }
  StreamCase& typing(std::vector<std::string> pieces) {
    input = std::move(pieces);
    return *this;
  }
  StreamCase& gateway_does(std::vector<GatewayAction> actions) {
    script = std::move(actions);
    return *this;
  }
  StreamCase& gateway_gets(std::string bytes) {
    wire = std::move(bytes);
    return *this;
  }
  StreamCase& without_null_device() {
    no_null_device = true;
    return *this;
  }
};

void PrintTo(const StreamCase& row, std::ostream* os) { *os << row.name; }

StreamCase closed(std::string name, int fd) {
  StreamCase row;
  row.name = std::move(name);
  row.closed_fd = fd;
  return row;
}

struct Finished {
  int status = -1;
  int signal = 0;
  bool timed_out = false;
  std::string out;
};

// How the parent left things for the client.
struct Start {
  Inherited streams;            // a stream closed or left non-blocking
  bool no_null_device = false;  // the null device cannot be opened
  int read_after_ms = 0;        // the reader of its output comes late
};

// Starts the native client as `start` says, its output and error on one
// pipe, feeds it `input` (pieces 300 ms apart), and waits at most five
// seconds.
Finished run_started_like_a_daemon(int port, Transport transport, const Start& start,
                                   const std::vector<std::string>& input) {
  const std::vector<std::string> argv = {QUILLET_SEND_PATH,
                                         "-n",
                                         "127.0.0.1",
                                         "-e",
                                         std::to_string(port),
                                         "-p",
                                         transport == Transport::kDatagram ? "udp" : "tcp"};
  ChildProcess client = start_process(
      argv, Streams::kOnePipe,
      start.no_null_device ? preload(QUILLET_NO_NULL_DEVICE_PATH) : std::vector<std::string>{},
      start.streams);
  std::thread writer([fd = client.input, input] {
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (::write(fd, input[i].data(), input[i].size()) < 0) break;
    }
    ::close(fd);
  });
  client.input = -1;  // the writer closes it
  Finished finished;
  std::this_thread::sleep_for(std::chrono::milliseconds(start.read_after_ms));
  read_to_end(client.output, &finished.out, 5000);
  finished.timed_out = !wait_process(&client, 1000);
  writer.join();
  finished.status = client.status;
  finished.signal = client.signal;
  return finished;
}

std::vector<StreamCase> closed_streams() {
  return {
      // Input closed reads as its end: the client must not read the socket.
      closed("input_closed", 0),
      // Prompts and echoes must not be written to the socket.
      closed("output_closed", 1)
          .typing({kSampleLine})
          .gateway_does({reply(completed(1))})
          .gateway_gets(sample_command(1)),
      closed("output_closed_udp", 1)
          .over(Transport::kDatagram)
          .typing({kSampleLine})
          .gateway_does({reply(completed(1))})
          .gateway_gets(sample_command(1)),
      // "send failed" must not go to the reset socket, or SIGPIPE ends it.
      closed("error_output_closed", 2)
          .typing({kSampleLine, kSampleLine})
          .gateway_does({reply_then_reset(completed(1))})
          .gateway_gets(sample_command(1)),
      closed("output_closed_udp_no_null_device", 1)
          .over(Transport::kDatagram)
          .typing({kSampleLine})
          .gateway_does({reply(completed(1))})
          .gateway_gets(sample_command(1))
          .without_null_device(),
      closed("input_closed_no_null_device", 0).without_null_device(),
  };
}

class PosixStandardStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(PosixStandardStreams, AClosedStreamNeverBecomesTheGateway) {
  const StreamCase& c = GetParam();
  FakeGateway gateway;
  // The gateway outlives the client's time limit, so a client stuck
  // reading the socket shows as a time-out, not as an ending.
  start_gateway(&gateway, c.transport, c.script, 8000);
  Start start;
  start.streams.closed = c.closed_fd;
  start.no_null_device = c.no_null_device;
  const Finished run = run_started_like_a_daemon(gateway.port, c.transport, start, c.input);
  stop_gateway(&gateway);
  EXPECT_FALSE(run.timed_out) << run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(gateway.received, c.wire);
  if (c.closed_fd == 0) {
    EXPECT_EQ(run.out, connected(gateway.port) + kPrompt);
    EXPECT_TRUE(gateway.orderly_end);
  }
}

INSTANTIATE_TEST_SUITE_P(, PosixStandardStreams, testing::ValuesIn(closed_streams()),
                         row_name<StreamCase>);

// A non-blocking input has nothing yet while the next code is on its way;
// that is not the end of input.
TEST(PosixNonBlockingStreams, InputWaitsForTheNextLine) {
  FakeGateway gateway;
  start_gateway(&gateway, Transport::kStream, {reply(completed(1)), reply(completed(2))});
  Start start;
  start.streams.nonblocking_input = true;
  const Finished run = run_started_like_a_daemon(gateway.port, Transport::kStream, start,
                                                 {kSampleLine, kSampleLine});
  stop_gateway(&gateway);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(gateway.received, sample_command(1) + sample_command(2));
  EXPECT_EQ(run.out, connected(gateway.port) + round_trip(sample_command(1), completed(1)) +
                         round_trip(sample_command(2), completed(2)) + kPrompt);
}

// On a terminal, input and output share one open file, so a non-blocking
// input means a non-blocking output: a reader that falls behind must cost
// time, not text.
TEST(PosixNonBlockingStreams, OutputLosesNothing) {
  std::string code = kSampleCode;  // the longest code, for much output
  while (code.size() < 1299) code += " 0001";
  std::string command = "sendir,2:1,{n},38000,3,3,341,170";
  for (int i = 0; i < 254; ++i) command += ",1";
  command += "\r";
  const int count = 1000;
  std::vector<GatewayAction> replies;
  std::string input, expected;
  for (int n = 1; n <= count; ++n) {
    replies.push_back(reply(completed(n)));
    input += code + "\n";
    std::string numbered = command;
    numbered.replace(numbered.find("{n}"), 3, std::to_string(n));
    expected += round_trip(numbered, completed(n));
  }
  FakeGateway gateway;
  start_gateway(&gateway, Transport::kStream, replies);
  Start start;
  start.streams.nonblocking_output = true;
  start.read_after_ms = 300;
  const Finished run = run_started_like_a_daemon(gateway.port, Transport::kStream, start, {input});
  stop_gateway(&gateway);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.size(), (connected(gateway.port) + expected + kPrompt).size());
  EXPECT_TRUE(run.out == connected(gateway.port) + expected + kPrompt);
}

}  // namespace
