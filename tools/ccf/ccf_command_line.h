// SPDX-License-Identifier: MIT
// The command line of quillet-ccf: a subcommand, its options, its operands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/code.h"

enum class ToolCommand {
  kHelp,
  kVersion,
  kInfo,
  kDecode,
  kRender,
  kProtocols,
  kFromRaw,
  kToRaw,
  kFromSendir,
  kToSendir,
  kPlot,
  kImport,
  kExport,
  kFind,
};

// --name operands import takes at most.
inline constexpr int kMaxImportNames = 256;
// --set NAME=VALUE options import takes at most.
inline constexpr int kMaxImportSets = 8;
// --in folders find takes at most.
inline constexpr int kMaxFindFolders = 64;

struct ToolOptions {
  ToolCommand command = ToolCommand::kHelp;
  bool json = false;          // info, decode, protocols
  const char* irp = nullptr;  // info, decode, render: the user's own protocol, in IRP
  double frequency = 38000;   // from-raw: carrier in Hz
  long repeat_from = 0;       // from-raw: the burst pair the repeat part starts at
  bool repeat_from_given = false;
  const char* module = "2";               // to-sendir: as the client's -m
  const char* connector = "1";            // to-sendir: as the client's -c
  std::int32_t number = 1;                // to-sendir: the first command's number
  const char* const* operands = nullptr;  // what is not an option, in order
  int operand_count = 0;

  const char* format = nullptr;             // import, export: --format; nullptr: recognised
  bool frequency_given = false;             // import: --frequency was given
  bool hex = false;                         // export: --hex
  const char* names[kMaxImportNames] = {};  // import: --name, in order
  int name_count = 0;
  CodeParameter sets[kMaxImportSets] = {};  // import: --set NAME=VALUE, in order
  int set_count = 0;
  const char* help_for = nullptr;  // help: "COMMAND --help" asked for this command's usage

  const char* folders[kMaxFindFolders] = {};  // find: --in, in order
  int folder_count = 0;
  long limit = 10;     // find: --limit, the most results shown
  bool first = false;  // find: --first, the best code's CCF line alone
};

// Parses argv (argv[0] is the program). Returns false with a one-line
// reason in `error` when the command line is wrong. The operands point
// into `operand_space` (room for `space_count` pointers).
bool parse_tool_command_line(int argc, const char* const* argv, ToolOptions* options,
                             const char** operand_space, int space_count, char* error,
                             std::size_t error_size);

// The text `quillet-ccf help` prints.
extern const char kToolUsage[];
// The lines of kToolUsage about `command`, with a usage line first, in
// `text`; its length.
std::size_t command_usage(const char* command, char* text, std::size_t size);
