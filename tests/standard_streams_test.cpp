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
#include "run_client.h"

namespace {

struct StreamCase {
  const char* name;
  Transport transport;
  int closed_fd;                   // 0, 1 or 2: started closed
  std::vector<std::string> input;  // written in turn, 300 ms apart
  std::vector<GatewayAction> script;
  std::string wire;             // every byte the gateway may receive
  bool no_null_device = false;  // started where the null device cannot be opened
};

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

TEST(PosixStandardStreams, AClosedStreamNeverBecomesTheGateway) {
  const std::vector<StreamCase> cases = {
      // Input closed reads as its end: the client must not read the socket.
      {"input closed", Transport::kStream, 0, {}, {}, ""},
      // Prompts and echoes must not be written to the socket.
      {"output closed",
       Transport::kStream,
       1,
       {kSampleLine},
       {reply("completeir,2:1,1\r")},
       sample_command(1)},
      {"output closed, udp",
       Transport::kDatagram,
       1,
       {kSampleLine},
       {reply("completeir,2:1,1\r")},
       sample_command(1)},
      // "send failed" must not go to the reset socket, or SIGPIPE ends it.
      {"error output closed",
       Transport::kStream,
       2,
       {kSampleLine, kSampleLine},
       {reply_then_reset("completeir,2:1,1\r")},
       sample_command(1)},
      {"output closed and no null device, udp",
       Transport::kDatagram,
       1,
       {kSampleLine},
       {reply("completeir,2:1,1\r")},
       sample_command(1),
       true},
      {"input closed and no null device", Transport::kStream, 0, {}, {}, "", true},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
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
}

// A non-blocking input has nothing yet while the next code is on its way;
// that is not the end of input.
TEST(PosixStandardStreams, NonBlockingInputWaitsForTheNextLine) {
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
TEST(PosixStandardStreams, NonBlockingOutputLosesNothing) {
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
