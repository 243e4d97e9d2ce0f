// SPDX-License-Identifier: MIT
#include <cerrno>
#include <csignal>

#include "gateway/platform.h"

void tool_streams_prepare() { std::signal(SIGPIPE, SIG_IGN); }

bool write_error_is_reader_gone(int error) { return error == EPIPE; }

bool backslash_separates_paths() { return false; }
