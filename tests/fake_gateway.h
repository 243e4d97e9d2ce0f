// A scripted gateway on loopback, for one client at a time: it answers the
// n-th command it receives with the n-th action, then records how the
// client left. It runs on its own thread and stops by itself.
#pragma once

#include <string>
#include <thread>
#include <vector>

struct GatewayAction {
  enum Kind { kReply, kPieces, kClose, kReset, kReplyThenReset, kSilent } kind = kSilent;
  std::string text;    // kReply: sent in one piece; kPieces: first piece
  std::string second;  // kPieces: sent after a pause
};

GatewayAction reply(std::string text);
GatewayAction pieces(std::string first, std::string second);
GatewayAction close_instead();
GatewayAction reset_instead();
GatewayAction reply_then_reset(std::string text);

struct FakeGateway {
  int port = 0;
  bool udp = false;
  std::vector<GatewayAction> script;
  GatewayAction otherwise;      // for commands past the end of the script
  std::string received;         // every byte the client sent
  bool orderly_end = false;     // the client's end of stream was a FIN
  bool reset_seen = false;      // ...or a reset
  std::thread thread;
  int listener = -1;
};

// Binds 127.0.0.1 on a port the system picks and starts serving `script`.
void start_gateway(FakeGateway* gateway, bool udp, std::vector<GatewayAction> script,
                   int time_limit_ms = 10000);

// Waits for the gateway thread to finish (bounded by its time limit).
void stop_gateway(FakeGateway* gateway);

// A loopback port that nothing listens on.
int closed_port();
