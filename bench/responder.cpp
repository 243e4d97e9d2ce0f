// SPDX-License-Identifier: MIT
// responder: answers every carriage-return-ended command at once with a
// fixed reply, on a loopback port the system picks (printed first). Serves
// connections one after another until --connections N have ended.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const long connections = argc > 1 ? std::atol(argv[1]) : 1;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("responder");
    return 1;
  }
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  static const char kReply[] = "completeir,1:3,1\r";
  for (long served = 0; served < connections; ++served) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return 1;
    char buffer[65536];
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\r') send(fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
      }
    }
    close(fd);
  }
  return 0;
}
