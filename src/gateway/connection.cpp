// SPDX-License-Identifier: MIT

#include "gateway/console.h"
#include "gateway/gateway.h"

namespace {

// Resolves the configured server and tries its addresses in list order until one connects. A
// refused address moves the search on, while a failure to create a socket or to print an address
// ends it. The caller gets an open socket, to be given back through close_connection, or
// kInvalidSocket once the reason has been printed.
enum class Attempt { kConnected, kRefused, kFailed };

// Creates a socket for one address and tries it. On kConnected `*result`
// holds the socket; on kFailed the caller must stop trying.
Attempt try_address(const ResolvedAddress* entry, Socket* result) {
  const Socket socket = socket_open_for(entry);
  if (socket == kInvalidSocket) {
    print_error("socket failed: %d\n", last_socket_error());
    return Attempt::kFailed;
  }
  char host[1025];
  char service[32];
  const int code = address_to_text(entry, host, sizeof host, service, sizeof service);
  if (code != 0) {
    print_error("getnameinfo failed: %d\n", code);
    // The socket isn't handed to the caller on this path, so it must be closed here.
    close_connection(socket);
    return Attempt::kFailed;
  }
  print_output("Client attempting connection to: %s port: %s\n", host, service);
  flush_output();  // a connect can take long: show which address first
  if (socket_connect_to(socket, entry) != 0) {
    socket_close(socket);  // a refusal is not reported; the next address is tried
    return Attempt::kRefused;
  }
  *result = socket;
  return Attempt::kConnected;
}

}  // namespace

Socket connect_to_gateway(const Settings& settings) {
  const AddressFamily family =
      settings.family == kFamilyIpv4 ? AddressFamily::kIpv4 : AddressFamily::kAny;
  const SocketType type =
      settings.protocol == kProtocolStream ? SocketType::kStream : SocketType::kDatagram;
  ResolvedAddress* list = nullptr;
  const int code = resolve_address(settings.server, settings.endpoint, family, type, &list);
  if (code != 0) {
    print_error("getaddrinfo failed: %d\n", code);
    return kInvalidSocket;
  }
  if (list == nullptr) {
    print_error("Server (%s) name could not be resolved!\n", settings.server);
    return kInvalidSocket;
  }
  Socket socket = kInvalidSocket;
  // Starting as refused makes a list in which no address connects end in the "Unable to establish"
  // message.
  Attempt attempt = Attempt::kRefused;
  for (const ResolvedAddress* entry = list; entry != nullptr; entry = next_address(entry)) {
    attempt = try_address(entry, &socket);
    if (attempt != Attempt::kRefused) break;
  }
  // Every outcome of the loop passes here before returning, so the list is released exactly once.
  release_addresses(list);
  // Silent because try_address has already printed the error.
  if (attempt == Attempt::kFailed) return kInvalidSocket;
  if (attempt != Attempt::kConnected) {
    print_output("Unable to establish connection...\n");
    return kInvalidSocket;
  }
  print_output("Connection established...\n");
  return socket;
}

void close_connection(Socket socket) {
  // A failed shutdown is reported but doesn't stop the close, so the socket is still given up.
  if (socket_shutdown_send(socket) != 0) print_error("shutdown failed: %d\n", last_socket_error());
  if (socket_close(socket) != 0) print_error("closesocket failed: %d\n", last_socket_error());
}
