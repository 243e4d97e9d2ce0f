#include <cerrno>

#include <unistd.h>

#include "gateway/platform.h"

int socket_layer_start() { return 0; }

void socket_layer_stop() {}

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

int socket_connect(Socket socket, const sockaddr* address, std::size_t length) {
  return ::connect(socket, address, static_cast<socklen_t>(length));
}

int socket_shutdown_send(Socket socket) { return ::shutdown(socket, SHUT_WR); }

int socket_close(Socket socket) { return ::close(socket); }

long socket_send(Socket socket, const char* data, std::size_t length) {
#ifdef MSG_NOSIGNAL
  const int flags = MSG_NOSIGNAL;
#else
  const int flags = 0;
#endif
  ssize_t sent;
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

long console_read(char* data, std::size_t capacity) {
  ssize_t got;
  do {
    got = ::read(STDIN_FILENO, data, capacity);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}
