// SPDX-License-Identifier: MIT
#include "fake_gateway.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Binding to port 0 lets the kernel pick a free port, so the number can be read back only after
// bind. The caller owns the descriptor and must itself call listen on a stream socket.
int bound_socket(int type, int* port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// Waits until `fd` is readable; false when the deadline passes or the
// owner asks the gateway to stop.
bool wait_readable(const FakeGateway* g, int fd, Clock::time_point deadline) {
  for (;;) {
    // The time left is worked out anew on each turn, so a wait cut short by a signal goes on with
    // what remains, not with the full limit. A plain timeout also comes back here and ends the
    // loop.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p[2] = {{fd, POLLIN, 0}, {g->wake[0], POLLIN, 0}};
    const int ready = ::poll(p, 2, static_cast<int>(left));
    // The wake pipe outranks fd: when both are ready the answer is false, so a request to stop
    // wins over client bytes still waiting.
    if (ready > 0) return p[1].revents == 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void send_text(int fd, const std::string& text) {
  // MSG_NOSIGNAL keeps a send to a departed client from raising SIGPIPE, which by default would
  // end the whole test program.
  if (!text.empty()) ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

void reset_and_close(int fd) {
  // Lingering switched on with a time of zero makes close drop unsent data and send a reset in
  // place of a FIN.
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

// Performs the action; returns false when the connection is gone after it.
bool perform(int fd, const GatewayAction& action) {
  switch (action.kind) {
    case GatewayAction::kReply: send_text(fd, action.text); return true;
    case GatewayAction::kPieces:
      send_text(fd, action.text);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      send_text(fd, action.second);
      return true;
    case GatewayAction::kClose:
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
      // False tells serve_stream that fd is already closed and must not be closed a second time.
      return false;
    case GatewayAction::kReset: reset_and_close(fd); return false;
    case GatewayAction::kReplyThenReset:
      send_text(fd, action.text);
      // Gives the client time to read the reply, since a reset may discard bytes it has not yet
      // taken.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      reset_and_close(fd);
      return false;
    case GatewayAction::kReplyCloseThenReset:
      send_text(fd, action.text);
      ::shutdown(fd, SHUT_WR);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      reset_and_close(fd);
      return false;
    case GatewayAction::kSilent: return true;
  }
  return true;
}

void serve_stream(FakeGateway* g, Clock::time_point deadline) {
  if (!wait_readable(g, g->listener, deadline)) return;
  const int fd = ::accept4(g->listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::size_t commands = 0;
  while (wait_readable(g, fd, deadline)) {
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) g->orderly_end = true;
    if (n < 0) g->reset_seen = true;
    if (n <= 0) break;
    // A command ends at its carriage return, not at the end of a read: two commands in one read
    // take two actions, and one command split over two reads takes a single action, when its
    // carriage return arrives.
    for (ssize_t i = 0; i < n; ++i) {
      g->received.push_back(buffer[i]);
      if (buffer[i] != '\r') continue;
      const GatewayAction action = commands < g->script.size() ? g->script[commands] : g->otherwise;
      ++commands;
      if (!perform(fd, action)) return;
    }
  }
  ::close(fd);
}

void serve_datagrams(FakeGateway* g, Clock::time_point deadline) {
  std::size_t commands = 0;
  while (commands < g->script.size() && wait_readable(g, g->listener, deadline)) {
    char buffer[65536];
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    const ssize_t n = ::recvfrom(g->listener, buffer, sizeof buffer, 0,
                                 reinterpret_cast<sockaddr*>(&peer), &peer_length);
    if (n <= 0) continue;
    g->received.append(buffer, static_cast<std::size_t>(n));
    // One datagram takes one action, whatever it holds. Kinds other than kReply use up their turn
    // and send nothing.
    const GatewayAction& action = g->script[commands++];
    if (action.kind == GatewayAction::kReply) {
      ::sendto(g->listener, action.text.data(), action.text.size(), 0,
               reinterpret_cast<sockaddr*>(&peer), peer_length);
    }
  }
}

}  // namespace

GatewayAction reply(std::string text) { return {GatewayAction::kReply, std::move(text), {}}; }
GatewayAction pieces(std::string first, std::string second) {
  return {GatewayAction::kPieces, std::move(first), std::move(second)};
}
GatewayAction close_instead() { return {GatewayAction::kClose, {}, {}}; }
GatewayAction reset_instead() { return {GatewayAction::kReset, {}, {}}; }
GatewayAction reply_then_reset(std::string text) {
  return {GatewayAction::kReplyThenReset, std::move(text), {}};
}
GatewayAction reply_close_then_reset(std::string text) {
  return {GatewayAction::kReplyCloseThenReset, std::move(text), {}};
}

// What the thread reads, the field otherwise included, must be set before this call, as no lock
// guards it. A stream socket is already listening on return, so the client can connect at once.
void start_gateway(FakeGateway* g, Transport transport, std::vector<GatewayAction> script,
                   int time_limit_ms) {
  const bool stream = transport == Transport::kStream;
  g->transport = transport;
  g->script = std::move(script);
  g->listener = bound_socket(stream ? SOCK_STREAM : SOCK_DGRAM, &g->port);
  if (stream && ::listen(g->listener, 4) != 0) throw std::runtime_error("listen failed");
  if (::pipe2(g->wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
  g->thread = std::thread([g, deadline] {
    if (g->transport == Transport::kDatagram) {
      serve_datagrams(g, deadline);
    } else {
      serve_stream(g, deadline);
    }
  });
}

// Joins before closing, so the thread cannot poll a closed descriptor. After the join the caller
// may read the received bytes and the two flags. Setting the descriptors to -1 makes a second call
// harmless.
void stop_gateway(FakeGateway* g) {
  if (g->thread.joinable()) g->thread.join();
  for (int* fd : {&g->listener, &g->wake[0], &g->wake[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// The byte wakes poll, so the join in stop_gateway need not wait for the deadline. After an
// earlier stop_gateway the pipe is already closed and nothing is written.
FakeGateway::~FakeGateway() {
  if (wake[1] >= 0 && ::write(wake[1], "", 1) < 0) {
    // the thread still ends at its time limit
  }
  stop_gateway(this);
}

int closed_port() {
  int port = 0;
  const int fd = bound_socket(SOCK_STREAM, &port);
  ::close(fd);
  return port;
}
