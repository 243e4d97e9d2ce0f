// SPDX-License-Identifier: MIT
// The usage text, and the end of a run that was started wrongly.
#pragma once

// Writes the usage text to standard error, releases the socket layer and
// ends the process with status 1.
[[noreturn]] void usage(const char* program);
