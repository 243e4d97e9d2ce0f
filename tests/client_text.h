// SPDX-License-Identifier: MIT
// Pieces of the client's standard output, for building whole expected runs.
#pragma once

#include <string>

inline const std::string kSampleCode = "0000 006D 0001 0000 0155 00AA";
inline const std::string kSampleLine = kSampleCode + "\n";  // as typed
inline const std::string kPrompt = "Enter CCF Code\n";
inline const std::string kIncorrect = "Incorrect CCF pattern\n";

// The command the sample code becomes as the n-th of a run, at 2:1.
inline std::string sample_command(int number) {
  return "sendir,2:1," + std::to_string(number) + ",38000,3,3,341,170\r";
}

// The gateway's usual answer to the n-th command at 2:1.
inline std::string completed(int number) {
  return "completeir,2:1," + std::to_string(number) + "\r";
}

inline std::string attempt(int port) {
  return "Client attempting connection to: 127.0.0.1 port: " + std::to_string(port) + "\n";
}

inline std::string connected(int port) { return attempt(port) + "Connection established...\n"; }

// The echo of a command and the count of bytes sent.
inline std::string sent(const std::string& command) {
  return command + "\nwrote " + std::to_string(command.size()) + " bytes\n";
}

inline std::string answered(const std::string& command, const std::string& response) {
  return sent(command) + "Response From Quillet is " + response + "\n";
}

// One whole turn of the loop: the prompt, the command and its answer.
inline std::string round_trip(const std::string& command, const std::string& response) {
  return kPrompt + answered(command, response);
}

// Replaces every "{port}" in `text` with `port`.
inline std::string with_port(std::string text, int port) {
  const std::string key = "{port}";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), std::to_string(port));
  }
  return text;
}
