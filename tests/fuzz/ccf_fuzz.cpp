// SPDX-License-Identifier: MIT
// Differential fuzzing of the CCF check and the sendir builder against a
// plain model built from std::string, strtoul and snprintf.
//
// Input: byte 0 module length, byte 1 connector length, byte 2 buffer-size
// selector, bytes 3-6 the command number; then module, connector and the
// line itself (cut at its first zero byte, as the client reads it).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ircode/sendir.h"

namespace {

std::vector<std::string> split_blanks(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ') {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  words.push_back(word);
  return words;
}

bool model_valid(const std::string& line) {
  const std::vector<std::string> words = split_blanks(line);
  if (words.size() < 6 || words.size() > 260) return false;
  for (const std::string& w : words) {
    if (w.size() != 4) return false;
    for (char c : w) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

std::string decimal(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}

// Empty when the model refuses the line (a zero frequency word).
std::string model_command(const std::string& line, const std::string& module,
                          const std::string& connector, std::int32_t number) {
  const std::vector<std::string> words = split_blanks(line);
  std::vector<unsigned long> value;
  for (const std::string& w : words) value.push_back(std::strtoul(w.c_str(), nullptr, 16));
  if (value[1] == 0) return "";
  std::string command = "sendir," + module + ":" + connector + "," + decimal(number) + "," +
                        decimal(static_cast<long long>((41450 / value[1] + 5) / 10 * 1000)) +
                        ",3," + decimal(static_cast<long long>(2 * value[2] + 1));
  for (std::size_t i = 4; i < value.size(); ++i)
    command += "," + decimal(static_cast<long long>(value[i]));
  return command + "\r";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  std::size_t module_length = data[0];
  std::size_t connector_length = data[1];
  // Mostly the client's own buffer; sometimes a tight one.
  const std::size_t buffer_size = data[2] < 128 ? kMaxCommandLength + 1 : data[2] * 8u - 1000u;
  std::int32_t number = 0;
  std::memcpy(&number, data + 3, sizeof number);
  number &= 0x7fffffff;  // the client counts up from 1
  data += 7;
  size -= 7;
  module_length = module_length < size ? module_length : size;
  const std::string module(reinterpret_cast<const char*>(data), module_length);
  data += module_length;
  size -= module_length;
  connector_length = connector_length < size ? connector_length : size;
  const std::string connector(reinterpret_cast<const char*>(data), connector_length);
  data += connector_length;
  size -= connector_length;
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // the text ends at its first zero byte

  const bool valid = is_valid_ccf(line.c_str());
  if (valid != model_valid(line)) std::abort();
  if (!valid) return 0;

  // Exactly the given size on the heap: a write past it is a sanitizer report.
  std::vector<char> buffer(buffer_size);
  const std::string m = module.c_str(), c = connector.c_str();
  const std::size_t length = build_sendir_command(line.c_str(), m.c_str(), c.c_str(), number,
                                                  buffer.data(), buffer.size());
  const std::string expected = model_command(line, m, c, number);
  const bool fits = !expected.empty() && expected.size() < buffer.size();
  if (fits) {
    if (length != expected.size() || std::string(buffer.data()) != expected) std::abort();
  } else if (length != 0 || buffer[0] != '\0') {
    std::abort();
  }
  if (sendir_address_fits(m.c_str(), c.c_str()) && buffer.size() == kMaxCommandLength + 1 &&
      !expected.empty() && !fits) {
    std::abort();  // an address that fits must fit every accepted line
  }
  return 0;
}
