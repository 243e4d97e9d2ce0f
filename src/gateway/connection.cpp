#include <cstdio>

#include "gateway/console.h"
#include "gateway/gateway.h"

namespace {

addrinfo resolver_hints(const Settings& settings) {
  addrinfo hints{};
  hints.ai_flags = 0;
  hints.ai_family = settings.family == kFamilyIpv4 ? AF_INET : AF_UNSPEC;
  const bool stream = settings.protocol == kProtocolStream;
  hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;
  return hints;
}

enum class Attempt { kConnected, kRefused, kFailed };

// Creates a socket for one address and tries it. On kConnected `*result`
// holds the socket; on kFailed the caller must stop trying.
Attempt try_address(const addrinfo* entry, Socket* result) {
  const Socket socket = socket_open(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
  if (socket == kInvalidSocket) {
    print_error("socket failed: %d\n", last_socket_error());
    return Attempt::kFailed;
  }
  char host[1025];
  char service[32];
  const int code = getnameinfo(entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen), host,
                               sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  if (code != 0) {
    print_error("getnameinfo failed: %d\n", code);
    close_connection(socket);
    return Attempt::kFailed;
  }
  std::printf("Client attempting connection to: %s port: %s\n", host, service);
  std::fflush(stdout);  // a connect can take long: show which address first
  if (socket_connect(socket, entry->ai_addr, static_cast<std::size_t>(entry->ai_addrlen)) != 0) {
    socket_close(socket);  // a refusal is not reported; the next address is tried
    return Attempt::kRefused;
  }
  *result = socket;
  return Attempt::kConnected;
}

}  // namespace

Socket connect_to_gateway(const Settings& settings) {
  const addrinfo hints = resolver_hints(settings);
  addrinfo* list = nullptr;
  const int code = getaddrinfo(settings.server, settings.endpoint, &hints, &list);
  if (code != 0) {
    print_error("getaddrinfo failed: %d\n", code);
    return kInvalidSocket;
  }
  if (list == nullptr) {
    print_error("Server (%s) name could not be resolved!\n", settings.server);
    return kInvalidSocket;
  }
  Socket socket = kInvalidSocket;
  Attempt attempt = Attempt::kRefused;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    attempt = try_address(entry, &socket);
    if (attempt != Attempt::kRefused) break;
  }
  freeaddrinfo(list);
  if (attempt == Attempt::kFailed) return kInvalidSocket;
  if (attempt != Attempt::kConnected) {
    std::printf("Unable to establish connection...\n");
    return kInvalidSocket;
  }
  std::printf("Connection established...\n");
  return socket;
}

void close_connection(Socket socket) {
  if (socket_shutdown_send(socket) != 0) print_error("shutdown failed: %d\n", last_socket_error());
  if (socket_close(socket) != 0) print_error("closesocket failed: %d\n", last_socket_error());
}
