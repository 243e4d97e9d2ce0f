// SPDX-License-Identifier: MIT
// The run's configuration: filled once from the command line, then only read.
#pragma once

// Socket types and address families, with the values every socket library
// gives them, so that this header needs no platform include.
inline constexpr int kProtocolStream = 1;
inline constexpr int kProtocolDatagram = 2;
inline constexpr int kFamilyUnspecified = 0;
inline constexpr int kFamilyIpv4 = 2;

// Where a gateway usually sits on a home network; shown in the usage text.
inline constexpr const char kDefaultServer[] = "192.168.1.70";
inline constexpr const char kDefaultEndpoint[] = "4998";
inline constexpr const char kDefaultModule[] = "2";
inline constexpr const char kDefaultConnector[] = "1";

// Texts are never copied: each points at a default above or at an argument.
struct Settings {
  int protocol = kProtocolStream;
  int family = kFamilyUnspecified;
  const char* server = kDefaultServer;
  const char* endpoint = kDefaultEndpoint;
  const char* module = kDefaultModule;
  const char* connector = kDefaultConnector;
};
