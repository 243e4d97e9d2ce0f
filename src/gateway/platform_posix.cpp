// SPDX-License-Identifier: MIT
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "gateway/platform.h"

namespace {

// ResolvedAddress has no definition here: its pointers are getaddrinfo's own list nodes under
// another name, cast on the way out in resolve_address and back in this function. Only a non-null
// pointer from resolve_address or next_address may reach the callers that read through it.
const addrinfo* entry_of(const ResolvedAddress* address) {
  return reinterpret_cast<const addrinfo*>(address);
}

}  // namespace

int socket_layer_start() { return 0; }

void socket_layer_stop() {}

// Later system calls may overwrite errno, so read this right after the failed call, before closing
// the socket or printing.
int last_socket_error() { return errno; }

Socket socket_open(int family, int type, int protocol) {
  const Socket socket = ::socket(family, type, protocol);
#ifdef SO_NOSIGPIPE
  // Where send has no MSG_NOSIGNAL, the socket itself is told.
  if (socket != kInvalidSocket) {
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
  }
#endif
  return socket;
}

int resolve_address(const char* host, const char* service, AddressFamily family, SocketType type,
                    ResolvedAddress** list) {
  // getaddrinfo requires the hint fields not set below to be zero or null, which the braces
  // ensure.
  addrinfo hints{};
  hints.ai_flags = 0;
  hints.ai_family = family == AddressFamily::kIpv4 ? AF_INET : AF_UNSPEC;
  const bool stream = type == SocketType::kStream;
  // Naming one socket type and protocol keeps the resolver from listing the same address once for
  // each type it supports.
  hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;
  addrinfo* found = nullptr;
  const int code = ::getaddrinfo(host, service, &hints, &found);
  *list = code == 0 ? reinterpret_cast<ResolvedAddress*>(found) : nullptr;
  return code;
}

const ResolvedAddress* next_address(const ResolvedAddress* address) {
  return reinterpret_cast<const ResolvedAddress*>(entry_of(address)->ai_next);
}

int address_to_text(const ResolvedAddress* address, char* host, std::size_t host_size,
                    char* service, std::size_t service_size) {
  const addrinfo* entry = entry_of(address);
  // The numeric flags make this a plain conversion, with no reverse lookup that could wait on the
  // network.
  return ::getnameinfo(entry->ai_addr, entry->ai_addrlen, host, static_cast<socklen_t>(host_size),
                       service, static_cast<socklen_t>(service_size),
                       NI_NUMERICHOST | NI_NUMERICSERV);
}

// Frees the whole chain, so pass the head of the answer; pointers had from next_address die with
// it.
void release_addresses(ResolvedAddress* list) { ::freeaddrinfo(reinterpret_cast<addrinfo*>(list)); }

Socket socket_open_for(const ResolvedAddress* address) {
  const addrinfo* entry = entry_of(address);
  return socket_open(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
}

int socket_connect_to(Socket socket, const ResolvedAddress* address) {
  const addrinfo* entry = entry_of(address);
  return ::connect(socket, entry->ai_addr, entry->ai_addrlen);
}

// Ends only the sending side: the peer sees the end of the stream, while replies can still be
// received.
int socket_shutdown_send(Socket socket) { return ::shutdown(socket, SHUT_WR); }

// Not repeated after EINTR, unlike send and receive: on Linux the number is already free by then,
// and a second close could hit a descriptor opened since.
int socket_close(Socket socket) { return ::close(socket); }

long socket_send(Socket socket, const char* data, std::size_t length) {
#ifdef MSG_NOSIGNAL
  const int flags = MSG_NOSIGNAL;
#else
  const int flags = 0;
#endif
  ssize_t sent;
  // EINTR means the signal came before any byte was taken, so repeating sends nothing twice. A
  // short count is returned as it is, for the caller to go on from.
  do {
    sent = ::send(socket, data, length, flags);
  } while (sent < 0 && errno == EINTR);
  return static_cast<long>(sent);
}

long socket_recv(Socket socket, char* data, std::size_t capacity) {
  ssize_t received;
  do {
    received = ::recv(socket, data, capacity, 0);
  } while (received < 0 && errno == EINTR);
  return static_cast<long>(received);
}

int socket_wait(Socket socket, bool for_writing, int timeout_ms) {
  pollfd entry{socket, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  const int ready = ::poll(&entry, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  // With one entry this is 0 or 1. An error or hang-up also counts as 1, so the send or receive
  // that follows is what reports it.
  return ready;
}

int socket_wait_readable(const Socket* sockets, std::size_t count, bool* ready, int timeout_ms) {
  if (count > kMaxWaitSockets) return -1;
  pollfd entries[kMaxWaitSockets];
  for (std::size_t i = 0; i < count; ++i) entries[i] = pollfd{sockets[i], POLLIN, 0};
  const int found = ::poll(entries, static_cast<nfds_t>(count), timeout_ms);
  if (found < 0) return errno == EINTR ? 0 : -1;
  for (std::size_t i = 0; i < count; ++i) ready[i] = entries[i].revents != 0;
  return found;
}

void console_prepare() {
  // Upwards, because open takes the lowest free number: with 0 and 2 closed, starting at 2 would
  // fill 0 instead.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free number, which is this one. Without a null
    // device the root directory holds the place: reading it fails and
    // writing to it fails, and neither reaches a socket.
    int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held < 0) held = ::open("/", O_RDONLY);
    if (held != fd && held >= 0) ::close(held);
  }
}

int console_wait_writable(int timeout_ms) {
  pollfd entry{STDOUT_FILENO, POLLOUT, 0};
  const int ready = ::poll(&entry, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  // poll reports a broken output as ready too, so the error bits must be checked before the count
  // is trusted.
  if (ready > 0 && (entry.revents & (POLLERR | POLLNVAL)) != 0) return -1;
  return ready;
}

bool console_write(int stream, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(stream, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal shares its non-blocking flag between input and output.
      pollfd entry{stream, POLLOUT, 0};
      if (::poll(&entry, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    // A write that returns 0 ends here as well, since repeating it might never make progress.
    return false;
  }
  return true;
}

bool console_output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

long console_read(char* data, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, data, capacity);
    // Zero passes through as the end of input; "nothing yet" arrives as -1 with EAGAIN and is
    // handled below.
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // Someone else left the input non-blocking: wait for it instead of
    // taking "nothing yet" for the end. The flag is shared, so it stays.
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    if (::poll(&entry, 1, -1) < 0 && errno != EINTR) return -1;
  }
}
