// quillet-sim: a stand-in gateway on loopback, for trying quillet-send and
// testing scripts without the hardware. One connection at a time.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#endif

#include "gateway/platform.h"
#include "sim_command.h"

namespace {

struct SimOptions {
  const char* bind = "127.0.0.1";
  const char* port = "4998";
  bool udp = false;
  long max_commands = -1;  // stop after this many commands
  double exit_after = -1;  // stop after this many seconds
  long close_after = -1;   // answer this many, then close instead
  long reset_after = -1;   // answer this many, then reset instead
  bool silent = false;     // never answer
  bool split = false;      // answer in two pieces
  long delay_ms = 0;       // wait before each answer
};

constexpr std::size_t kCommandLimit = 8192;  // longer commands are refused, not stored

volatile std::sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }

const char kUsage[] =
    "Usage: %s [--port N] [--bind ADDRESS] [--udp] [--max-commands N] [--exit-after S]\n"
    "       [--close-after N] [--reset-after N] [--silent] [--split] [--delay MS]\n"
    "A gateway simulator: takes sendir commands and answers each one.\n"
    "  --port N          port to listen on (default 4998; 0 lets the system pick)\n"
    "  --bind ADDRESS    address to listen on (default 127.0.0.1)\n"
    "  --udp             take datagrams instead of a TCP connection\n"
    "  --max-commands N  stop after N commands\n"
    "  --exit-after S    stop after S seconds\n"
    "  --close-after N   answer N commands, then close the connection instead\n"
    "  --reset-after N   answer N commands, then reset the connection instead\n"
    "  --silent          never answer\n"
    "  --split           send each answer in two pieces\n"
    "  --delay MS        wait MS milliseconds before each answer\n";

bool parse_count(const char* text, long* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0) return false;
  *value = parsed;
  return true;
}

bool parse_options(int argc, char** argv, SimOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool has_value = i + 1 < argc;
    const char* value = has_value ? argv[i + 1] : "";
    bool ok = true;
    if (std::strcmp(arg, "--udp") == 0) {
      options->udp = true;
      continue;
    }
    if (std::strcmp(arg, "--silent") == 0) {
      options->silent = true;
      continue;
    }
    if (std::strcmp(arg, "--split") == 0) {
      options->split = true;
      continue;
    }
    if (!has_value) return false;
    if (std::strcmp(arg, "--port") == 0) {
      long port = 0;
      ok = parse_count(value, &port) && port <= 65535;
      options->port = value;
    } else if (std::strcmp(arg, "--bind") == 0) {
      options->bind = value;
    } else if (std::strcmp(arg, "--max-commands") == 0) {
      ok = parse_count(value, &options->max_commands);
    } else if (std::strcmp(arg, "--close-after") == 0) {
      ok = parse_count(value, &options->close_after);
    } else if (std::strcmp(arg, "--reset-after") == 0) {
      ok = parse_count(value, &options->reset_after);
    } else if (std::strcmp(arg, "--delay") == 0) {
      ok = parse_count(value, &options->delay_ms);
    } else if (std::strcmp(arg, "--exit-after") == 0) {
      char* end = nullptr;
      options->exit_after = std::strtod(value, &end);
      ok = end != value && *end == '\0' && options->exit_after >= 0 && options->exit_after <= 1e7;
    } else {
      return false;
    }
    if (!ok) return false;
    ++i;
  }
  return true;
}

using Clock = std::chrono::steady_clock;

struct Run {
  const SimOptions* options;
  Clock::time_point deadline;
  long commands = 0;
};

bool should_stop(const Run& run) {
  if (stop_requested) return true;
  if (run.options->exit_after >= 0 && Clock::now() >= run.deadline) return true;
  return run.options->max_commands >= 0 && run.commands >= run.options->max_commands;
}

// Waits up to a tenth of a second for `socket` to be readable, so that a
// stop request or the deadline is seen soon.
bool wait_readable(Socket socket) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval tick{0, 100000};
  return select(static_cast<int>(socket) + 1, &readable, nullptr, nullptr, &tick) > 0;
}

void reset_and_close(Socket socket) {
  linger hard{};
  hard.l_onoff = 1;
  hard.l_linger = 0;
  setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  socket_close(socket);
}

void send_reply(Socket socket, const char* reply, std::size_t length, bool split) {
  if (!split || length < 2) {
    socket_send(socket, reply, length);
    return;
  }
  const std::size_t half = length / 2;
  socket_send(socket, reply, half);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  socket_send(socket, reply + half, length - half);
}

enum class After { kGoOn, kClosed };

// Handles one whole command: reports it and, unless a fault mode says
// otherwise, answers it through `answer`.
template <typename Answer>
After handle_command(Run* run, const char* command, std::size_t length, bool too_long,
                     Answer answer, Socket connection) {
  ++run->commands;
  SendirCheck check = too_long ? SendirCheck{"command too long", "", 0, "", 0, 0, 0, 0.0}
                               : check_sendir(command, length);
  char line[512];
  format_report(check, line, sizeof line);
  std::printf("%s\n", line);
  std::fflush(stdout);
  const SimOptions& o = *run->options;
  const bool stream = connection != kInvalidSocket;
  if (o.close_after >= 0 && run->commands > o.close_after) {
    if (stream) {
      socket_shutdown_send(connection);
      socket_close(connection);
    }
    return stream ? After::kClosed : After::kGoOn;
  }
  if (o.reset_after >= 0 && run->commands > o.reset_after) {
    if (stream) reset_and_close(connection);
    return stream ? After::kClosed : After::kGoOn;
  }
  if (o.silent) return After::kGoOn;
  if (o.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.delay_ms));
  char reply[640];
  answer(reply, format_reply(check, reply, sizeof reply));
  return After::kGoOn;
}

// Splits received bytes into commands at each carriage return.
struct Pending {
  char text[kCommandLimit];
  std::size_t length = 0;
  bool too_long = false;
};

template <typename Answer>
After take_bytes(Run* run, Pending* pending, const char* bytes, std::size_t count, Answer answer,
                 Socket connection) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] != '\r') {
      if (pending->length < kCommandLimit) {
        pending->text[pending->length++] = bytes[i];
      } else {
        pending->too_long = true;
      }
      continue;
    }
    const After after =
        handle_command(run, pending->text, pending->length, pending->too_long, answer, connection);
    pending->length = 0;
    pending->too_long = false;
    if (after == After::kClosed) return after;
    if (should_stop(*run)) return After::kGoOn;
  }
  return After::kGoOn;
}

void serve_connection(Run* run, Socket connection) {
  static Pending pending;
  pending.length = 0;
  pending.too_long = false;
  const bool split = run->options->split;
  auto answer = [connection, split](const char* reply, std::size_t length) {
    send_reply(connection, reply, length, split);
  };
  while (!should_stop(*run)) {
    if (!wait_readable(connection)) continue;
    char chunk[4096];
    const long got = socket_recv(connection, chunk, sizeof chunk);
    if (got <= 0) break;  // the client closed or vanished
    if (take_bytes(run, &pending, chunk, static_cast<std::size_t>(got), answer, connection) ==
        After::kClosed) {
      return;
    }
  }
  socket_shutdown_send(connection);
  socket_close(connection);
}

void serve_stream(Run* run, Socket listener) {
  while (!should_stop(*run)) {
    if (!wait_readable(listener)) continue;
    const Socket connection = accept(listener, nullptr, nullptr);
    if (connection == kInvalidSocket) continue;
    serve_connection(run, connection);
  }
}

void serve_datagrams(Run* run, Socket listener) {
  static Pending pending;
  while (!should_stop(*run)) {
    if (!wait_readable(listener)) continue;
    char datagram[65536];
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    const long got = static_cast<long>(recvfrom(listener, datagram, sizeof datagram, 0,
                                                reinterpret_cast<sockaddr*>(&peer), &peer_length));
    if (got <= 0) continue;
    auto answer = [listener, &peer, peer_length](const char* reply, std::size_t length) {
      sendto(listener, reply, static_cast<int>(length), 0, reinterpret_cast<sockaddr*>(&peer),
             peer_length);
    };
    pending.length = 0;
    pending.too_long = false;
    take_bytes(run, &pending, datagram, static_cast<std::size_t>(got), answer, kInvalidSocket);
    if (pending.length > 0 && !should_stop(*run)) {  // a datagram ends its last command
      handle_command(run, pending.text, pending.length, pending.too_long, answer, kInvalidSocket);
    }
  }
}

// The listening socket, bound as the options say; prints the first line.
Socket open_listener(const SimOptions& options) {
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = options.udp ? SOCK_DGRAM : SOCK_STREAM;
  addrinfo* list = nullptr;
  const int code = getaddrinfo(options.bind, options.port, &hints, &list);
  if (code != 0 || list == nullptr) {
    std::fprintf(stderr, "quillet-sim: cannot use address %s port %s (%d)\n", options.bind,
                 options.port, code);
    return kInvalidSocket;
  }
  const Socket listener = socket_open(list->ai_family, list->ai_socktype, list->ai_protocol);
  const int on = 1;
  if (listener != kInvalidSocket) {
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  }
  const bool bound = listener != kInvalidSocket &&
                     bind(listener, list->ai_addr, static_cast<socklen_t>(list->ai_addrlen)) == 0 &&
                     (options.udp || listen(listener, 4) == 0);
  freeaddrinfo(list);
  if (!bound) {
    std::fprintf(stderr, "quillet-sim: cannot listen on %s port %s: error %d\n", options.bind,
                 options.port, last_socket_error());
    if (listener != kInvalidSocket) socket_close(listener);
    return kInvalidSocket;
  }
  sockaddr_storage local{};
  socklen_t local_length = sizeof local;
  getsockname(listener, reinterpret_cast<sockaddr*>(&local), &local_length);
  char host[1025], service[32];
  getnameinfo(reinterpret_cast<sockaddr*>(&local), local_length, host, sizeof host, service,
              sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  std::printf("quillet-sim listening on %s port %s (%s)\n", host, service,
              options.udp ? "udp" : "tcp");
  std::fflush(stdout);
  return listener;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  if (!parse_options(argc, argv, &options)) {
    std::fprintf(stderr, kUsage, argc > 0 && argv[0] ? argv[0] : "quillet-sim");
    return 2;
  }
  if (socket_layer_start() != 0) {
    std::fprintf(stderr, "quillet-sim: the socket layer did not start\n");
    return 1;
  }
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
  const Socket listener = open_listener(options);
  if (listener == kInvalidSocket) {
    socket_layer_stop();
    return 1;
  }
  Run run{&options, Clock::now() + std::chrono::milliseconds(
                                       static_cast<long long>(options.exit_after * 1000.0))};
  if (options.udp) {
    serve_datagrams(&run, listener);
  } else {
    serve_stream(&run, listener);
  }
  socket_close(listener);
  socket_layer_stop();
  std::printf("quillet-sim stopped after %ld commands\n", run.commands);
  return 0;
}
