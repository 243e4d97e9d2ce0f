// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include "ircode/sendir.h"

namespace {

// Folds A to Z alone, so the result does not depend on the locale.
char fold_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the first three characters of `text` spell `word` (lower case),
// ignoring case. Stops at the terminator, so a short text never matches.
bool starts_with_folded(const char* text, const char* word) {
  for (int i = 0; i < 3; ++i) {
    if (fold_lower(text[i]) != word[i]) return false;
  }
  return true;
}

// Only the first three characters count, so "TCPIP" is taken as tcp. On false, `*protocol` keeps
// its value.
bool parse_protocol(const char* value, int* protocol) {
  if (starts_with_folded(value, "tcp")) {
    *protocol = kProtocolStream;
    return true;
  }
  if (starts_with_folded(value, "udp")) {
    *protocol = kProtocolDatagram;
    return true;
  }
  return false;
}

// Exactly two characters, as in "-p" or "/P". The tests run left to right, so arg[2] is read only
// once arg[1] is known not to be the terminator.
bool is_option(const char* arg) {
  return (arg[0] == '-' || arg[0] == '/') && arg[1] != '\0' && arg[2] == '\0';
}

}  // namespace

// Settings are written as the options are met, so a false return can leave some already changed.
// Text values are stored as pointers into argv, which must outlive `settings`.
bool parse_command_line(int argc, const char* const* argv, Settings* settings) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!is_option(arg)) return false;
    const char letter = fold_lower(arg[1]);
    // Handled before the check for a following argument, because this option takes no value.
    if (letter == '4') {
      settings->family = kFamilyIpv4;
      continue;
    }
    if (i + 1 >= argc) return false;
    // The next argument is the value whatever it looks like: "-n -p" makes the server "-p".
    const char* value = argv[++i];
    switch (letter) {
      case 'p':
        if (!parse_protocol(value, &settings->protocol)) return false;
        break;
      case 'n': settings->server = value; break;
      case 'e': settings->endpoint = value; break;
      case 'm': settings->module = value; break;
      case 'c': settings->connector = value; break;
      case 'l': break;  // accepted for old scripts; the value means nothing
      default: return false;
    }
  }
  return true;
}

AddressLineEnd find_address_line_end(const Settings& settings) {
  const struct {
    char option;
    const char* text;
  } texts[] = {{'m', settings.module}, {'c', settings.connector}};
  // The module comes first, so it is the one named when both texts hold a line end.
  for (const auto& entry : texts) {
    const char line_end = sendir_address_line_end(entry.text);
    if (line_end != '\0') return {entry.option, line_end};
  }
  return {'\0', '\0'};
}

bool is_refused_endpoint(const char* endpoint) { return endpoint[0] == '0'; }

const char* program_name(int argc, const char* const* argv) {
  return (argc > 0 && argv[0] != nullptr) ? argv[0] : "quillet-send";
}
