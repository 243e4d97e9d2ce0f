// SPDX-License-Identifier: MIT
// The command line: options into Settings, and the name to show for the
// program. Depends on the Settings record alone.
#pragma once

#include "app/settings.h"

// Fills `settings` from argv[1..argc-1], over whatever it holds.
// Returns false when the command line is wrong and the usage text is due.
bool parse_command_line(int argc, const char* const* argv, Settings* settings);

// True when the endpoint text must be refused (it begins with "0").
bool is_refused_endpoint(const char* endpoint);

// The name to show in the usage text: argv[0], or a fallback when the
// process was started without one.
const char* program_name(int argc, const char* const* argv);

// The first carriage return or line feed in the module text, else in the
// connector text: the option's letter ('m' or 'c') and the character, or
// an option of '\0' when neither has one.
struct AddressLineEnd {
  char option;
  char character;
};
AddressLineEnd find_address_line_end(const Settings& settings);
