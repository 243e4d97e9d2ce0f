// Pieces of the client's standard output, for building whole expected runs.
#pragma once

#include <string>

inline const std::string kSampleCode = "0000 006D 0001 0000 0155 00AA";
inline const std::string kPrompt = "Enter CCF Code\n";

inline std::string connected(int port) {
  return "Client attempting connection to: 127.0.0.1 port: " + std::to_string(port) +
         "\nConnection established...\n";
}

// The echo of a command and the count of bytes sent.
inline std::string sent(const std::string& command) {
  return command + "\nwrote " + std::to_string(command.size()) + " bytes\n";
}

inline std::string answered(const std::string& command, const std::string& response) {
  return sent(command) + "Response From Quillet is " + response + "\n";
}
