// SPDX-License-Identifier: MIT
#include <cstdint>

#include "gateway/console.h"
#include "gateway/gateway.h"
#include "ircode/sendir.h"

namespace {

constexpr std::size_t kLineSize = 2048;
constexpr std::size_t kReplyCapacity = 2048;

// Sends all of `length` bytes, going on after a short count.
// Returns the total sent, or -1 when a send fails.
long send_command(Socket socket, const char* command, std::size_t length) {
  std::size_t total = 0;
  while (total < length) {
    const long sent = socket_send(socket, command + total, length - total);
    if (sent < 0) return -1;
    if (sent == 0) break;
    total += static_cast<std::size_t>(sent);
  }
  return static_cast<long>(total);
}

}  // namespace

void run_exchange_loop(Socket socket, const Settings& settings) {
  char line[kLineSize];
  // Holds the command, then the reply that overwrites it, with room for a
  // terminator after a full reply.
  char buffer[kReplyCapacity + 1];
  static_assert(sizeof buffer >= kMaxCommandLength + 1, "the longest command must fit");
  std::int32_t number = 0;
  for (;;) {
    print_output("Enter CCF Code\n");
    const LineRead read = read_line(line, sizeof line);
    if (read == LineRead::kInputEnded) return;
    if (read == LineRead::kLine && line[0] == '\0') return;
    // Only an accepted line takes a number.
    const std::int32_t next = next_command_number(number);
    std::size_t length = 0;
    if (read == LineRead::kLine && is_valid_ccf(line)) {
      length = build_sendir_command(line, settings.module, settings.connector, next, buffer,
                                    kMaxCommandLength + 1);
    }
    if (length == 0) {
      print_output("Incorrect CCF pattern\n");
      return;
    }
    number = next;
    print_output("%s\n", buffer);

    const long sent = send_command(socket, buffer, length);
    if (sent < 0) {
      print_error("send failed: error %d\n", last_socket_error());
      return;
    }
    print_output("wrote %ld bytes\n", sent);

    flush_output();  // everything is out before we wait on the gateway
    const long received = socket_recv(socket, buffer, kReplyCapacity);
    if (received < 0) {
      print_error("recv failed: error %d\n", last_socket_error());
      return;
    }
    buffer[received] = '\0';
    print_output("Response From Quillet is %s\n", buffer);
    if (received == 0) {
      print_output("Server closed connection\n");
      return;
    }
  }
}
