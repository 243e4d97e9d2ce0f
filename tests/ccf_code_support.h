// SPDX-License-Identifier: MIT
// What the import and export tests share: quillet-ccf on pipes, a scratch
// directory that goes with its files, and CCF lines read back through the
// IRP decoder, independently of the tool's own decode command.
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "ircode/signal.h"
#include "irp/decode.h"
#include "run_tool.h"

inline ToolRun ccf(const std::vector<std::string>& args, const std::string& input = "") {
  return run_tool(QUILLET_CCF_PATH, args, input);
}

// A directory under /tmp, removed with the files written into it.
struct Scratch {
  std::string path;
  std::vector<std::string> files;
  Scratch() {
    char name[] = "/tmp/quillet-ccf-files-XXXXXX";
    if (::mkdtemp(name) != nullptr) path = name;
  }
  ~Scratch() {
    for (const std::string& file : files) std::remove(file.c_str());
    ::rmdir(path.c_str());
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  // Writes `text` to `name` in the directory; returns its path.
  std::string write(const std::string& name, const std::string& text) {
    const std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    files.push_back(file);
    return file;
  }
  // A file a program will write there, removed with the rest.
  std::string will_hold(const std::string& name) {
    files.push_back(path + "/" + name);
    return files.back();
  }
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "NAME\tCCF" as import writes it.
struct NamedLine {
  std::string name;
  std::string ccf;
};

inline std::vector<NamedLine> named_lines(const std::string& text) {
  std::vector<NamedLine> result;
  for (const std::string& line : lines_of(text)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      result.push_back({"", line});
    } else {
      result.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
  }
  return result;
}

// The CCF line as timings; false when it is not one.
inline bool signal_of(const std::string& ccf, IrSignal* signal) {
  static CcfWords words;
  parse_ccf(ccf.data(), ccf.size(), &words);
  return words.readable && ccf_to_signal(words, signal);
}

// "NEC1 D=4 S=251 F=8", "unknown", or "not a code".
inline std::string decoded(const std::string& ccf) {
  static IrSignal signal;
  if (!signal_of(ccf, &signal)) return "not a code";
  IrpDecode decode;
  irp_decode(signal, &decode);
  char text[128];
  irp_format_decode(decode, text, sizeof text);
  return text;
}

// Every duration of the code, once part then repeat part, in microseconds.
inline std::vector<double> durations_of(const std::string& ccf) {
  static IrSignal signal;
  if (!signal_of(ccf, &signal)) return {};
  return std::vector<double>(signal.durations,
                             signal.durations + signal.once_length + signal.repeat_length);
}

inline double carrier_of(const std::string& ccf) {
  static IrSignal signal;
  return signal_of(ccf, &signal) ? signal.frequency_hz : 0;
}
