#include <climits>

#include <fcntl.h>
#include <io.h>

#include "gateway/platform.h"

namespace {

bool started = false;

int clamp_length(std::size_t length) {
  return length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

}  // namespace

int socket_layer_start() {
  WSADATA data;
  const int code = WSAStartup(MAKEWORD(2, 2), &data);
  if (code != 0) return code;
  started = true;
  return 0;
}

void socket_layer_stop() {
  if (!started) return;
  WSACleanup();
  started = false;
}

int last_socket_error() { return WSAGetLastError(); }

// Windows raises no signal on a broken connection: nothing to suppress.
Socket socket_open(int family, int type, int protocol) { return ::socket(family, type, protocol); }

int socket_connect(Socket socket, const sockaddr* address, std::size_t length) {
  return ::connect(socket, address, clamp_length(length)) == 0 ? 0 : -1;
}

int socket_shutdown_send(Socket socket) { return ::shutdown(socket, SD_SEND) == 0 ? 0 : -1; }

int socket_close(Socket socket) { return ::closesocket(socket) == 0 ? 0 : -1; }

long socket_send(Socket socket, const char* data, std::size_t length) {
  const int sent = ::send(socket, data, clamp_length(length), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

long socket_recv(Socket socket, char* data, std::size_t capacity) {
  const int received = ::recv(socket, data, clamp_length(capacity), 0);
  return received == SOCKET_ERROR ? -1 : received;
}

int socket_wait(Socket socket, bool for_writing, int timeout_ms) {
  WSAPOLLFD entry{};
  entry.fd = socket;
  entry.events = for_writing ? POLLWRNORM : POLLRDNORM;
  const int ready = ::WSAPoll(&entry, 1, timeout_ms);
  return ready == SOCKET_ERROR ? -1 : ready;
}

// Sockets are not C runtime descriptors here, so none can take 0, 1 or 2.
// Text mode would turn CR LF into LF and stop at a Ctrl-Z byte.
void console_prepare() { ::_setmode(0, _O_BINARY); }

// Console and pipe writes cannot be polled here; they are taken as ready.
int console_wait_writable(int) { return 1; }

long console_read(char* data, std::size_t capacity) {
  const unsigned chunk = capacity > 65536 ? 65536u : static_cast<unsigned>(capacity);
  return ::_read(0, data, chunk);
}
