// SPDX-License-Identifier: MIT
// quillet-send: fires IR codes, typed or piped in CCF form, through a
// network IR gateway.
#include <cstdlib>

#include "app/command_line.h"
#include "app/settings.h"
#include "app/usage.h"
#include "gateway/console.h"
#include "gateway/gateway.h"
#include "gateway/platform.h"
#include "ircode/sendir.h"

int main(int argc, char** argv) {
  console_prepare();
  std::atexit(flush_output);  // every ending, usage included
  const char* const* arguments = argv;
  const char* program = program_name(argc, arguments);
  Settings settings;
  if (!parse_command_line(argc, arguments, &settings)) usage(program);
  // A line end inside the address would end the command early and let
  // the rest of the text be taken as a command of its own.
  const AddressLineEnd line_end = find_address_line_end(settings);
  if (line_end.option != '\0') {
    print_error("The -%c text may not contain a %s\n", line_end.option,
                line_end.character == '\r' ? "carriage return (CR)" : "line feed (LF)");
    return 1;
  }
  // Refused before any resource is taken: such an address could never
  // carry the longest code.
  if (!sendir_address_fits(settings.module, settings.connector)) {
    print_error("Module and connector texts may have at most %d characters together\n",
                static_cast<int>(kMaxAddressLength));
    return 1;
  }

  const int start_error = socket_layer_start();
  if (start_error != 0) {
    print_error("WSAStartup failed with error %d\n", start_error);
    socket_layer_stop();
    return -1;
  }
  if (is_refused_endpoint(settings.endpoint)) usage(program);

  const Socket socket = connect_to_gateway(settings);
  if (socket != kInvalidSocket) {
    run_exchange_loop(socket, settings);
    close_connection(socket);
  }
  socket_layer_stop();
  return 0;
}
