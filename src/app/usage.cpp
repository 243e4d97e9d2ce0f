// SPDX-License-Identifier: MIT
#include "app/usage.h"

#include <cstdlib>

#include "app/settings.h"
#include "gateway/console.h"
#include "gateway/platform.h"

// Prints the help text with only the program name and default server filled in; the port, module
// and connector defaults are literal text that has to follow settings.h.
void usage(const char* program) {
  print_error(
      "Usage\n"
      "%s -p [protocol] -n [server] -e [endpoint] -m [module address] -c [connector number] \n"
      "Where:\n"
      "\t-p protocol   - is one of TCP or UDP\n"
      "\t-n server     - is the string address or name of server\n"
      "\t-e endpoint   - is the port to listen on\n"
      "\t-m module     - is the IR Module number\n"
      "\t-c connector  - is the Connector on IR Module\n"
      "\t   Hit Ctrl-C to terminate it)\n"
      "\n"
      "Defaults are TCP, %s, 4998, 2 and 1\n",
      program, kDefaultServer);
  socket_layer_stop();
  // Runs the flush_output handler that main registers with atexit.
  std::exit(1);
}
