// The client started as daemons and schedulers start programs: with a
// standard stream closed, or with an input that someone left non-blocking.
// Whatever happens, nothing but commands may reach the gateway.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client_text.h"
#include "fake_gateway.h"
#include "run_client.h"

namespace {

const std::string& kCode = kSampleCode;
const std::string kCommand = "sendir,2:1,1,38000,3,3,341,170\r";
const std::string kSecond = "sendir,2:1,2,38000,3,3,341,170\r";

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

// Starts the native client on a pipe, with the default SIGPIPE action and
// `closed_fd` closed, feeds it `input`, and waits at most five seconds.
Finished run_started_like_a_daemon(int port, Transport transport, int closed_fd,
                                   const std::vector<std::string>& input, bool nonblocking_input,
                                   bool no_null_device = false) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  if (nonblocking_input) ::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK);
  const std::string port_text = std::to_string(port);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (closed_fd >= 0) ::close(closed_fd);
    if (no_null_device) ::setenv("LD_PRELOAD", QUILLET_NO_NULL_DEVICE_PATH, 1);
    const char* protocol = transport == Transport::kDatagram ? "udp" : "tcp";
    ::execl(QUILLET_SEND_PATH, QUILLET_SEND_PATH, "-n", "127.0.0.1", "-e", port_text.c_str(), "-p",
            protocol, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::thread writer([fd = in[1], input] {
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (::write(fd, input[i].data(), input[i].size()) < 0) break;
    }
    ::close(fd);
  });
  Finished finished;
  read_until_seen(out[0], &finished.out, "\x01never", 5000);
  ::close(out[0]);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && (done = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    finished.timed_out = true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  writer.join();
  if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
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
       {kCode + "\n"},
       {reply("completeir,2:1,1\r")},
       kCommand},
      {"output closed, udp",
       Transport::kDatagram,
       1,
       {kCode + "\n"},
       {reply("completeir,2:1,1\r")},
       kCommand},
      // "send failed" must not go to the reset socket, or SIGPIPE ends it.
      {"error output closed",
       Transport::kStream,
       2,
       {kCode + "\n", kCode + "\n"},
       {reply_then_reset("completeir,2:1,1\r")},
       kCommand},
      {"output closed and no null device, udp",
       Transport::kDatagram,
       1,
       {kCode + "\n"},
       {reply("completeir,2:1,1\r")},
       kCommand,
       true},
      {"input closed and no null device", Transport::kStream, 0, {}, {}, "", true},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGateway gateway;
    // The gateway outlives the client's time limit, so a client stuck
    // reading the socket shows as a time-out, not as an ending.
    start_gateway(&gateway, c.transport, c.script, 8000);
    const Finished run = run_started_like_a_daemon(gateway.port, c.transport, c.closed_fd, c.input,
                                                   false, c.no_null_device);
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
  const Finished run = run_started_like_a_daemon(gateway.port, Transport::kStream, -1,
                                                 {kCode + "\n", kCode + "\n"}, true);
  stop_gateway(&gateway);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(gateway.received, kCommand + kSecond);
  EXPECT_EQ(run.out, connected(gateway.port) + kPrompt + answered(kCommand, "completeir,2:1,1\r") +
                         kPrompt + answered(kSecond, "completeir,2:1,2\r") + kPrompt);
}

}  // namespace
