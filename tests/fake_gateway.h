// SPDX-License-Identifier: MIT
// A scripted gateway on loopback, for one client at a time: it answers the
// n-th command it receives with the n-th action, then records how the
// client left. It runs on its own thread, stops by itself at its time
// limit, and at once when the object goes.
#pragma once

#include <ostream>
#include <string>
#include <thread>
#include <vector>

enum class Transport { kStream, kDatagram };

inline void PrintTo(Transport t, std::ostream* os) {
  *os << (t == Transport::kStream ? "tcp" : "udp");
}

struct GatewayAction {
  enum Kind { kReply, kPieces, kClose, kReset, kReplyThenReset, kReplyCloseThenReset, kSilent };
  Kind kind = kSilent;
  std::string text;    // kReply...: sent in one piece; kPieces: first piece
  std::string second;  // kPieces: sent after a pause
};

GatewayAction reply(std::string text);
GatewayAction pieces(std::string first, std::string second);
GatewayAction close_instead();
GatewayAction reset_instead();
GatewayAction reply_then_reset(std::string text);
// Replies, ends its sending side, then resets: the client's socket is left
// closed at both ends before it sends again.
GatewayAction reply_close_then_reset(std::string text);

struct FakeGateway {
  int port = 0;
  Transport transport = Transport::kStream;
  std::vector<GatewayAction> script;
  GatewayAction otherwise;   // for commands past the end of the script
  std::string received;      // every byte the client sent
  bool orderly_end = false;  // the client's end of stream was a FIN
  bool reset_seen = false;   // ...or a reset
  std::thread thread;
  int listener = -1;
  int wake[2] = {-1, -1};  // a byte here stops the thread

  FakeGateway() = default;
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;
  ~FakeGateway();
};

// Binds 127.0.0.1 on a port the system picks and starts serving `script`.
void start_gateway(FakeGateway* gateway, Transport transport, std::vector<GatewayAction> script,
                   int time_limit_ms = 10000);

// Waits for the gateway thread to finish (bounded by its time limit).
void stop_gateway(FakeGateway* gateway);

// A loopback port that nothing listens on.
int closed_port();
