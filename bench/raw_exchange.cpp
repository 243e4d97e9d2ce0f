// SPDX-License-Identifier: MIT
// raw_exchange PORT COMMANDS: the baseline. Sends each precomputed command
// (one a line in COMMANDS, sent with its carriage return) to 127.0.0.1:PORT
// with one send and waits for one recv, and nothing else.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::vector<std::string> commands;
  if (FILE* in = std::fopen(argv[2], "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
      line[std::strcspn(line, "\n")] = '\r';
      commands.emplace_back(line, std::strlen(line));
    }
    std::fclose(in);
  }
  const int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
  char reply[2048];
  for (const std::string& command : commands) {
    if (send(fd, command.data(), command.size(), MSG_NOSIGNAL) < 0) return 1;
    if (recv(fd, reply, sizeof reply, 0) <= 0) return 1;
  }
  shutdown(fd, SHUT_WR);
  close(fd);
  return 0;
}
