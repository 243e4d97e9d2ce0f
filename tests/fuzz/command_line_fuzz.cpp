// SPDX-License-Identifier: MIT
// Fuzzing the command-line parser: the input is an argument list, split at
// zero bytes. Whatever it is, parsing ends in usage or in Settings whose
// texts are arguments or defaults, never anything else.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

bool is_argument_or(const char* text, const std::vector<const char*>& argv, const char* fallback) {
  if (text == fallback) return true;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (text == argv[i]) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size && words.size() <= 64; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<const char*> argv = {"quillet-send"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  Settings settings;
  if (!parse_command_line(static_cast<int>(argv.size()), argv.data(), &settings)) return 0;
  if (settings.protocol != kProtocolStream && settings.protocol != kProtocolDatagram) std::abort();
  if (settings.family != kFamilyUnspecified && settings.family != kFamilyIpv4) std::abort();
  if (!is_argument_or(settings.server, argv, kDefaultServer) ||
      !is_argument_or(settings.endpoint, argv, kDefaultEndpoint) ||
      !is_argument_or(settings.module, argv, kDefaultModule) ||
      !is_argument_or(settings.connector, argv, kDefaultConnector)) {
    std::abort();
  }
  return 0;
}
