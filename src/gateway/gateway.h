// SPDX-License-Identifier: MIT
// The conversation with the gateway: connect, exchange commands, close.
#pragma once

#include "app/settings.h"
#include "gateway/platform.h"

// Resolves settings.server and settings.endpoint and connects to the first
// address that takes the connection, reporting each attempt. Returns the
// connected socket, or kInvalidSocket after printing why. The address list
// is always released before it returns.
Socket connect_to_gateway(const Settings& settings);

// Shuts down the sending direction, then closes the socket, reporting
// either failure.
void close_connection(Socket socket);

// Prompts for CCF codes and sends each as a numbered "sendir" command,
// printing every reply, until an empty or wrong line, the end of input, a
// network error or the gateway closing. The socket stays open.
void run_exchange_loop(Socket socket, const Settings& settings);
