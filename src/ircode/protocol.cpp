#include "ircode/protocol.h"

struct Protocol {
  const char* name;
};

namespace {
constexpr Protocol kProtocols[] = {{"NEC1"}};
}

std::size_t protocol_count() { return sizeof kProtocols / sizeof kProtocols[0]; }
const Protocol* protocol_at(std::size_t index) {
  return index < protocol_count() ? &kProtocols[index] : nullptr;
}
const Protocol* find_protocol(std::string_view) { return nullptr; }
const char* protocol_name(const Protocol* protocol) { return protocol->name; }
char parameter_letter(IrParameter parameter) { return "DSFT?"[parameter]; }
IrParameter parameter_from_letter(char) { return kParameterCount; }
bool protocol_takes(const Protocol*, IrParameter) { return false; }
unsigned parameter_max(const Protocol*, IrParameter) { return 0; }
bool parameter_optional(const Protocol*, IrParameter) { return false; }
bool complete_parameters(const Protocol*, IrParameters*, char* error, std::size_t error_size) {
  if (error_size > 0) error[0] = '\0';
  return false;
}
bool render_signal(const Protocol*, IrParameters, IrSignal*, char* error, std::size_t error_size) {
  if (error_size > 0) error[0] = '\0';
  return false;
}
std::size_t render_ccf(const Protocol*, IrParameters, char* line, std::size_t line_size,
                       char* error, std::size_t error_size) {
  if (line_size > 0) line[0] = '\0';
  if (error_size > 0) error[0] = '\0';
  return 0;
}
IrDecode decode_signal(const IrSignal&) { return IrDecode{}; }
std::size_t format_decode(const IrDecode&, char* text, std::size_t text_size) {
  if (text_size > 0) text[0] = '\0';
  return 0;
}
