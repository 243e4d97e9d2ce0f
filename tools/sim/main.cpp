// SPDX-License-Identifier: MIT
// quillet-sim: a stand-in gateway on loopback, for trying quillet-send and
// testing scripts without the hardware. A few connections at a time, each
// served in turn.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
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
#include <sys/socket.h>
#endif

#ifndef QUILLET_VERSION
#error "the build passes QUILLET_VERSION, the project's version"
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
    "       %s --help | --version\n"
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
    "  --delay MS        wait MS milliseconds before each answer\n"
    "  -h, --help        show this text\n"
    "  --version         show the version\n";

#ifdef _WIN32
// The system's text for a socket, resolver or start-up code, without the
// line end and full stop the system puts after it.
const char* system_error_text(int code) {
  static char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return "unknown error";
  text[length] = '\0';
  return text;
}
const char* resolver_error_text(int code) { return system_error_text(code); }
#else
const char* system_error_text(int code) { return std::strerror(code); }
const char* resolver_error_text(int code) {
#ifdef EAI_SYSTEM
  if (code == EAI_SYSTEM) return std::strerror(errno);  // the resolver's own text says no more
#endif
  return gai_strerror(code);
}
#endif

// Plain decimal digits only: no sign, no blank, nothing that overflows.
bool parse_count(const char* text, long* value) {
  if (*text == '\0') return false;
  long parsed = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const long digit = *c - '0';
    if (parsed > (LONG_MAX - digit) / 10) return false;
    parsed = parsed * 10 + digit;
  }
  *value = parsed;
  return true;
}

// Large enough for any test, small enough that no clock sum overflows.
constexpr long kMaxDelayMs = 86400000;
constexpr double kMaxSeconds = 1e7;

// Seconds as digits with an optional fraction, at most kMaxSeconds.
bool parse_seconds(const char* text, double* value) {
  const char* c = text;
  while (*c >= '0' && *c <= '9') ++c;
  const bool whole = c != text;
  if (*c == '.') {
    const char* fraction = ++c;
    while (*c >= '0' && *c <= '9') ++c;
    if (!whole && c == fraction) return false;
  } else if (!whole) {
    return false;
  }
  if (*c != '\0') return false;
  *value = std::strtod(text, nullptr);
  return *value <= kMaxSeconds;
}

enum class Parse { kOk, kHelp, kVersion, kUsage, kBadValue };

Parse bad_value(const char* option, const char* value, const char* what) {
  std::fprintf(stderr, "quillet-sim: %s: %s is not %s\n", option, value, what);
  return Parse::kBadValue;
}

Parse parse_options(int argc, char** argv, SimOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return Parse::kHelp;
    if (std::strcmp(arg, "--version") == 0) return Parse::kVersion;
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
    struct Counted {
      const char* name;
      long* value;
      long most;
      const char* what;  // for the error
    };
    const Counted counted[] = {
        {"--max-commands", &options->max_commands, LONG_MAX, "a whole number"},
        {"--close-after", &options->close_after, LONG_MAX, "a whole number"},
        {"--reset-after", &options->reset_after, LONG_MAX, "a whole number"},
        {"--delay", &options->delay_ms, kMaxDelayMs,
         "a number of milliseconds from 0 to 86400000"}};
    const Counted* count = nullptr;
    for (const Counted& c : counted) {
      if (std::strcmp(arg, c.name) == 0) count = &c;
    }
    const bool known = count != nullptr || std::strcmp(arg, "--port") == 0 ||
                       std::strcmp(arg, "--bind") == 0 || std::strcmp(arg, "--exit-after") == 0;
    if (!known) {
      std::fprintf(stderr, "quillet-sim: unknown option %s\n", arg);
      return Parse::kUsage;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "quillet-sim: %s needs a value\n", arg);
      return Parse::kBadValue;
    }
    const char* value = argv[++i];
    if (count != nullptr) {
      if (!parse_count(value, count->value) || *count->value > count->most) {
        return bad_value(arg, value, count->what);
      }
    } else if (std::strcmp(arg, "--port") == 0) {
      long port = 0;
      if (!parse_count(value, &port) || port > 65535) return bad_value(arg, value, "a port number");
      options->port = value;
    } else if (std::strcmp(arg, "--bind") == 0) {
      options->bind = value;
    } else if (!parse_seconds(value, &options->exit_after)) {
      return bad_value(arg, value, "a number of seconds from 0 to 10000000");
    }
  }
  return Parse::kOk;
}

using Clock = std::chrono::steady_clock;

struct Run {
  const SimOptions* options;
  Clock::time_point deadline;
  long commands = 0;
};

// A stop signal or the deadline: every wait gives up on either.
bool interrupted(const Run& run) {
  if (stop_requested) return true;
  return run.options->exit_after >= 0 && Clock::now() >= run.deadline;
}

bool should_stop(const Run& run) {
  if (interrupted(run)) return true;
  return run.options->max_commands >= 0 && run.commands >= run.options->max_commands;
}

// Waits in ticks of a tenth of a second, so that a stop request or the
// deadline is seen soon.
constexpr int kTickMs = 100;

bool wait_readable(Socket socket) { return socket_wait(socket, false, kTickMs) > 0; }

// Prints one line of the log. A reader that stops reading holds the
// simulator up only until the run is interrupted, or for one tick at the
// end; then the line is dropped.
void log_line(const Run& run, const char* line, bool last = false) {
  for (;;) {
    const int ready = console_wait_writable(kTickMs);
    if (ready < 0) return;  // nobody reads it any more
    if (ready > 0) break;
    if (last || interrupted(run)) return;
  }
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Sleeps `ms` milliseconds, or less when the run is interrupted; false then.
bool pause_for(const Run& run, long ms) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
  while (!interrupted(run)) {
    const Clock::time_point now = Clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - now, std::chrono::milliseconds(kTickMs)));
  }
  return false;
}

// A client that takes no byte of its answer for this long is dropped:
// waiting on it would hold every other connection up.
constexpr long kStalledSendMs = 2000;

enum class Sent { kAll, kNot, kStalled };

// Sends all of `length` bytes, waiting for room in ticks, so that a client
// that never reads cannot hold the simulator past its stop, nor for longer
// than kStalledSendMs.
Sent send_within_run(const Run& run, Socket socket, const char* data, std::size_t length) {
  std::size_t done = 0;
  Clock::time_point moved = Clock::now();
  while (done < length) {
    if (interrupted(run)) return Sent::kNot;
    if (Clock::now() - moved >= std::chrono::milliseconds(kStalledSendMs)) return Sent::kStalled;
    const int ready = socket_wait(socket, true, kTickMs);
    if (ready < 0) return Sent::kNot;
    if (ready == 0) continue;
    const long sent = socket_send(socket, data + done, length - done);
    if (sent <= 0) return Sent::kNot;
    done += static_cast<std::size_t>(sent);
    moved = Clock::now();
  }
  return Sent::kAll;
}

void reset_and_close(Socket socket) {
  linger hard{};
  hard.l_onoff = 1;
  hard.l_linger = 0;
  setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  socket_close(socket);
}

Sent send_reply(const Run& run, Socket socket, const char* reply, std::size_t length, bool split) {
  if (!split || length < 2) return send_within_run(run, socket, reply, length);
  const std::size_t half = length / 2;
  const Sent first = send_within_run(run, socket, reply, half);
  if (first != Sent::kAll) return first;
  if (!pause_for(run, 50)) return Sent::kNot;
  return send_within_run(run, socket, reply + half, length - half);
}

enum class After { kGoOn, kClosed };

// Handles one whole command: reports it and, unless a fault mode says
// otherwise, answers it through `answer`.
template <typename Answer>
After handle_command(Run* run, const char* command, std::size_t length, bool too_long,
                     Answer answer, Socket connection) {
  ++run->commands;
  SendirCheck check = too_long ? SendirCheck{"command too long", "", 0, "", 0, 0, 0, 0.0, {}}
                               : check_sendir(command, length);
  char line[512];
  format_report(check, line, sizeof line);
  log_line(*run, line);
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
  if (o.delay_ms > 0 && !pause_for(*run, o.delay_ms)) return After::kGoOn;
  char reply[640];
  if (answer(reply, format_reply(check, reply, sizeof reply)) == Sent::kStalled && stream) {
    reset_and_close(connection);
    char dropped[96];
    std::snprintf(dropped, sizeof dropped, "dropped a connection: it took no answer for %ld s",
                  kStalledSendMs / 1000);
    log_line(*run, dropped);
    return After::kClosed;
  }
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

// Served at once, as a gateway serves its few clients; one more is
// closed as soon as it is taken, so that its client hears at once.
constexpr std::size_t kMaxConnections = 8;
static_assert(kMaxConnections + 1 <= kMaxWaitSockets, "the listener is watched too");

struct Connection {
  Socket socket = kInvalidSocket;
  Pending pending;
};

void end_connection(Connection* connection) {
  socket_shutdown_send(connection->socket);
  socket_close(connection->socket);
  connection->socket = kInvalidSocket;
}

// One receive's worth for one connection: each ready one gets its turn, so
// that none holds the others out, half a command pending or not.
void serve_turn(Run* run, Connection* connection) {
  char chunk[4096];
  const long got = socket_recv(connection->socket, chunk, sizeof chunk);
  if (got <= 0) {  // the client closed or vanished
    end_connection(connection);
    return;
  }
  const Socket socket = connection->socket;
  const bool split = run->options->split;
  auto answer = [run, socket, split](const char* reply, std::size_t length) {
    return send_reply(*run, socket, reply, length, split);
  };
  if (take_bytes(run, &connection->pending, chunk, static_cast<std::size_t>(got), answer, socket) ==
      After::kClosed) {
    connection->socket = kInvalidSocket;
  }
}

void take_connection(const Run& run, Socket listener, Connection* connections) {
  const Socket socket = accept(listener, nullptr, nullptr);
  if (socket == kInvalidSocket) return;
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    if (connections[i].socket != kInvalidSocket) continue;
    connections[i].socket = socket;
    connections[i].pending.length = 0;
    connections[i].pending.too_long = false;
    return;
  }
  socket_shutdown_send(socket);
  socket_close(socket);
  char line[64];
  std::snprintf(line, sizeof line, "refused a connection: %d are open",
                static_cast<int>(kMaxConnections));
  log_line(run, line);
}

void serve_stream(Run* run, Socket listener) {
  static Connection connections[kMaxConnections];
  while (!should_stop(*run)) {
    Socket watched[kMaxConnections + 1] = {listener};
    Connection* served[kMaxConnections + 1] = {nullptr};
    std::size_t count = 1;
    for (Connection& connection : connections) {
      if (connection.socket == kInvalidSocket) continue;
      watched[count] = connection.socket;
      served[count++] = &connection;
    }
    bool ready[kMaxConnections + 1] = {};
    const int found = socket_wait_readable(watched, count, ready, kTickMs);
    if (found < 0) pause_for(*run, kTickMs);  // no busy loop should waiting fail
    if (found <= 0) continue;
    for (std::size_t i = 1; i < count && !should_stop(*run); ++i) {
      if (ready[i]) serve_turn(run, served[i]);
    }
    if (ready[0] && !should_stop(*run)) take_connection(*run, listener, connections);
  }
  for (Connection& connection : connections) {
    if (connection.socket != kInvalidSocket) end_connection(&connection);
  }
}

bool starts_with(const char* text, std::size_t length, const char* prefix) {
  const std::size_t prefix_length = std::strlen(prefix);
  return length >= prefix_length && std::memcmp(text, prefix, prefix_length) == 0;
}

bool is_reply(const char* text, std::size_t length) {
  return starts_with(text, length, "completeir,") || starts_with(text, length, "error,");
}

void serve_datagrams(Run* run, Socket listener) {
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
      return Sent::kAll;
    };
    // Only the datagram's first command is answered, so that no request
    // can draw more than about its own size back to whatever address it
    // claims to come from.
    // Nor is a reply answered: a forged sender that is itself (or another
    // gateway) would otherwise keep the two talking for ever.
    if (is_reply(datagram, static_cast<std::size_t>(got))) continue;
    const void* end = std::memchr(datagram, '\r', static_cast<std::size_t>(got));
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - datagram)
            : static_cast<std::size_t>(got);
    handle_command(run, datagram, length, length > kCommandLimit, answer, kInvalidSocket);
  }
}

// The listening socket, bound as the options say; prints the first line.
Socket open_listener(const SimOptions& options) {
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = options.udp ? SOCK_DGRAM : SOCK_STREAM;
  addrinfo* list = nullptr;
  const int code = getaddrinfo(options.bind, options.port, &hints, &list);
  if (code != 0) {
    std::fprintf(stderr, "quillet-sim: cannot use address %s port %s: %s (%d)\n", options.bind,
                 options.port, resolver_error_text(code), code);
    return kInvalidSocket;
  }
  if (list == nullptr) {
    std::fprintf(stderr, "quillet-sim: cannot use address %s port %s: no address\n", options.bind,
                 options.port);
    return kInvalidSocket;
  }
  const Socket listener = socket_open(list->ai_family, list->ai_socktype, list->ai_protocol);
  const int on = 1;
  if (listener != kInvalidSocket) {
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  }
  const bool bound = listener != kInvalidSocket &&
                     bind(listener, list->ai_addr, static_cast<socklen_t>(list->ai_addrlen)) == 0 &&
                     (options.udp || listen(listener, static_cast<int>(kMaxConnections)) == 0);
  const int error = bound ? 0 : last_socket_error();  // before anything else can change it
  freeaddrinfo(list);
  if (!bound) {
    std::fprintf(stderr, "quillet-sim: cannot listen on %s port %s: %s (%d)\n", options.bind,
                 options.port, system_error_text(error), error);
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
  console_prepare();
  SimOptions options;
  const Parse parsed = parse_options(argc, argv, &options);
  const char* name = argc > 0 && argv[0] ? argv[0] : "quillet-sim";
  if (parsed == Parse::kHelp || parsed == Parse::kVersion) {
    if (parsed == Parse::kHelp) {
      std::printf(kUsage, name, name);
    } else {
      std::printf("quillet-sim %s\n", QUILLET_VERSION);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (parsed == Parse::kUsage) std::fprintf(stderr, kUsage, name, name);
  if (parsed != Parse::kOk) return 2;
  const int started = socket_layer_start();
  if (started != 0) {
    std::fprintf(stderr, "quillet-sim: the socket layer did not start: %s (%d)\n",
                 system_error_text(started), started);
    return 1;
  }
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
#ifdef SIGPIPE
  // A reader of our log that went away is no reason to stop serving.
  std::signal(SIGPIPE, SIG_IGN);
#endif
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
  char last[64];
  std::snprintf(last, sizeof last, "quillet-sim stopped after %ld commands", run.commands);
  log_line(run, last, true);
  return 0;
}
