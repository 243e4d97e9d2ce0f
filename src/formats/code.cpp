// SPDX-License-Identifier: MIT
#include "formats/code.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Fills the fixed-size code record that readers pass on, and carries codes, problems and input
// bytes through callbacks. A record is reused: it is cleared first, then name, parameters and
// durations are appended against their counts, without allocation. Durations carry no mark or
// space label; an even index is a mark, and joining and closing both rely on that parity.
void code_clear(NamedCode* code, long line) {
  code->name[0] = '\0';
  code->name_length = 0;
  code->line = line;
  code->protocol[0] = '\0';
  code->parameter_count = 0;
  code->frequency_hz = 0;
  code->duration_count = 0;
  code->repeat_from = 0;
  code->send_count = 0;
  code->flags = 0;
}

void code_append_name(NamedCode* code, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // One byte stays free for the terminator. The cut is by bytes and may split a UTF-8 character.
    if (code->name_length + 1 >= kCodeNameRoom) {
      code->flags |= kCodeNameShortened;
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      c = ' ';
      code->flags |= kCodeNameCleaned;
    }
    code->name[code->name_length++] = static_cast<char>(c);
  }
  code->name[code->name_length] = '\0';
}

void code_set_name(NamedCode* code, const char* text, std::size_t length) {
  code->name_length = 0;
  // Only the name's own flags are reset; what the decoder noted stays.
  code->flags &= ~(kCodeNameShortened | kCodeNameCleaned);
  code_append_name(code, text, length);
}

void code_set_protocol(NamedCode* code, const char* name) {
  std::size_t length = std::strlen(name);
  if (length >= kProtocolNameRoom) length = kProtocolNameRoom - 1;
  std::memcpy(code->protocol, name, length);
  code->protocol[length] = '\0';
}

bool code_add_parameter(NamedCode* code, const char* name, std::int64_t value) {
  if (code->parameter_count == kMaxCodeParameters) return false;
  CodeParameter& parameter = code->parameters[code->parameter_count++];
  std::size_t length = std::strlen(name);
  if (length >= kParameterNameRoom) length = kParameterNameRoom - 1;
  std::memcpy(parameter.name, name, length);
  parameter.name[length] = '\0';
  parameter.value = value;
  return true;
}

bool code_parameter(const NamedCode& code, const char* name, std::int64_t* value) {
  // Adding does not look for duplicates, so the first of two equal names wins here.
  for (std::size_t i = 0; i < code.parameter_count; ++i) {
    const char* a = code.parameters[i].name;
    const char* b = name;
    while (*a && *b &&
           std::tolower(static_cast<unsigned char>(*a)) ==
               std::tolower(static_cast<unsigned char>(*b))) {
      ++a;
      ++b;
    }
    if (*a == '\0' && *b == '\0') {
      *value = code.parameters[i].value;
      return true;
    }
  }
  return false;
}

bool code_push(NamedCode* code, double us, bool mark) {
  const std::size_t count = code->duration_count;
  if (count == 0 && !mark) return true;
  // An odd count means the last duration is a mark. A mark of 300 after one of 500 becomes a
  // single 800, which keeps the alternation intact.
  if (count > 0 && (count % 2 == 1) == mark) {
    code->durations[count - 1] += us;
    return true;
  }
  if (count == kMaxCodeDurations) return false;
  code->durations[code->duration_count++] = us;
  return true;
}

bool code_close_with_gap(NamedCode* code) {
  if (!code_ends_on_mark(*code)) return true;
  // kMaxCodeDurations is even, so an odd count always leaves room; this matters only if the limit
  // becomes odd.
  if (code->duration_count == kMaxCodeDurations) return false;
  code->durations[code->duration_count++] = kAddedFinalGap;
  code->flags |= kCodeFinalGapAdded;
  return true;
}

void report_code(const CodeSink& sink, const NamedCode& code) {
  if (sink.take_code) sink.take_code(sink.context, code);
}

void report_problem(const CodeSink& sink, long line, const char* name, const char* format, ...) {
  if (!sink.take_problem) return;
  char reason[kCodeReasonRoom];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(reason, sizeof reason, format, arguments);
  va_end(arguments);
  // The reason lives on this stack frame and is cut to kCodeReasonRoom, so a sink must copy it to
  // keep it.
  sink.take_problem(sink.context, CodeProblem{line, name ? name : "", reason});
}

namespace {

std::size_t read_buffer(void* context, char* buffer, std::size_t size) {
  BufferSource* source = static_cast<BufferSource*>(context);
  // Hands out the smallest of what is left, the chunk and the caller's room; with nothing left
  // that is 0, the end mark.
  std::size_t count = source->length - source->at;
  if (source->chunk > 0 && count > source->chunk) count = source->chunk;
  if (count > size) count = size;
  std::memcpy(buffer, source->text + source->at, count);
  source->at += count;
  return count;
}

}  // namespace

// The source keeps the pointer, so the buffer must outlive it, and reading moves the buffer's
// `at`.
ByteSource buffer_source(BufferSource* buffer) { return ByteSource{read_buffer, buffer}; }
