// SPDX-License-Identifier: MIT
// Fuzzing the file format readers and writers: arbitrary bytes read as the
// format the first byte picks, handed over in chunks of the size the second
// byte picks, and every code read written back by the writer the first
// byte picks. Whatever the bytes, nothing may read or write out of bounds,
// and every code handed over must keep the record's rules.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/formats.h"

namespace {

FormatReader reader;
FormatWriter writer;
char written[64 * 1024];

void check(const NamedCode& code) {
  if (code.name_length >= kCodeNameRoom || code.name[code.name_length] != '\0') std::abort();
  for (std::size_t i = 0; i < code.name_length; ++i) {
    const unsigned char c = static_cast<unsigned char>(code.name[i]);
    if (c < 0x20 || c == 0x7f) std::abort();  // single line, tab-free
  }
  if (std::memchr(code.protocol, '\0', kProtocolNameRoom) == nullptr) std::abort();
  if (code.parameter_count > kMaxCodeParameters) std::abort();
  if (code.duration_count > kMaxCodeDurations || code.repeat_from > code.duration_count) {
    std::abort();
  }
  if (code.protocol[0] == '\0') {
    if (code.duration_count == 0 || code.duration_count % 2 != 0) std::abort();
    for (std::size_t i = 0; i < code.duration_count; ++i) {
      if (!(code.durations[i] > 0)) std::abort();
    }
  }
}

void take_code(void*, const NamedCode& code) {
  check(code);
  char why[kCodeReasonRoom];
  write_code(&writer, code, why, sizeof why);
}

void take_problem(void*, const CodeProblem& problem) {
  if (problem.reason == nullptr || problem.name == nullptr) std::abort();
  if (std::strlen(problem.reason) >= kCodeReasonRoom) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t formats = format_count();
  const Format format = format_at(data[0] % formats).format;
  const Format output = format_at((data[0] / formats) % formats).format;
  ReadOptions options;
  options.lirc_prefix_remote = data[0] & 0x80;
  options.raw_add_final_gap = !(data[0] & 0x40);
  const char* text = reinterpret_cast<const char*>(data + 2);
  const std::size_t length = size - 2;

  Format sniffed;
  sniff_format(text, length, &sniffed);
  static NamedCode code;
  bool converted = false;
  char why[kCodeReasonRoom];
  pronto_read_code(text, length, &code, &converted, why, sizeof why);
  if (converted) check(code);

  BufferText out{written, sizeof written};
  WriteOptions write_options;
  write_options.broadlink_text = (data[1] & 1) ? BroadlinkText::kHex : BroadlinkText::kBase64;
  write_options.raw_layout = static_cast<RawLayout>((data[1] >> 1) % 3);
  write_begin(&writer, output, write_options, buffer_sink(&out));
  BufferSource source{text, length, static_cast<std::size_t>(data[1])};
  CodeSink sink;
  sink.take_code = take_code;
  sink.take_problem = take_problem;
  read_codes(&reader, format, options, buffer_source(&source), sink);
  write_end(&writer);
  if (out.length >= out.size) std::abort();
  return 0;
}
