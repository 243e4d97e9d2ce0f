// SPDX-License-Identifier: MIT
#include "ccf_named.h"

#include <cstring>

#include "ircode/format_text.h"
#include "irp/irp.h"

namespace {

// ASCII only, as names are compared: no locale to consult per byte.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Code lists name one protocol on every line: the last lookup is kept.
struct LastProtocol {
  char spelling[kProtocolNameRoom] = {};
  bool found = false;
  IrpCode code;
};
LastProtocol last;

bool find_protocol(const char* spelling, IrpCode* code) {
  if (std::strcmp(spelling, last.spelling) != 0 || last.spelling[0] == '\0') {
    std::strcpy(last.spelling, spelling);  // both have kProtocolNameRoom
    last.found = irp_code_for_protocol(spelling, &last.code);
  }
  if (last.found) *code = last.code;
  return last.found;
}

bool same_any_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) {
      return false;
    }
  }
  return *a == *b;
}

// Sets a value as irp_code_value would, without writing it out as text and
// reading it back: the parameter named in any case, not fixed by the
// spelling, not given before. False for anything else, which
// irp_code_value then words.
bool set_value(IrpCode* irp, const CodeParameter& parameter) {
  const IrpTree& tree = *irp->tree;
  int found = -1;
  for (std::uint8_t p = 0; p < tree.parameter_count; ++p) {
    const std::uint8_t name = tree.parameters[p].name;
    if (!same_any_case(tree.names[name], parameter.name)) continue;
    if (found >= 0) return false;
    found = name;
  }
  if (found < 0 || irp->fixed.known[found] || irp->values.known[found]) return false;
  irp->values.value[found] = parameter.value;
  irp->values.known[found] = true;
  return true;
}

}  // namespace

std::size_t protocol_code_to_ccf(const NamedCode& code, char* line, std::size_t size,
                                 bool* ending_dropped, char* warning, std::size_t warning_size,
                                 char* why, std::size_t why_size) {
  bool dropped = false;
  if (ending_dropped != nullptr) *ending_dropped = false;
  IrpCode irp;
  if (!find_protocol(code.protocol, &irp)) {
    format_text(why, why_size, "unknown protocol '%s'; 'quillet-ccf help' lists the known ones",
                code.protocol);
    return 0;
  }
  for (std::size_t i = 0; i < code.parameter_count; ++i) {
    if (set_value(&irp, code.parameters[i])) continue;
    char value[kParameterNameRoom + 24];
    const std::size_t length = format_text(value, sizeof value, "%s=%lld", code.parameters[i].name,
                                           static_cast<long long>(code.parameters[i].value));
    if (!irp_code_value(&irp, std::string_view(value, length), why, why_size)) return 0;
  }
  const std::size_t length = irp_code_render_ccf(irp, line, size, &dropped, why, why_size);
  if (length > 0 && dropped) {
    if (ending_dropped != nullptr) *ending_dropped = true;
    if (warning_size > 0) irp_ending_warning(irp, warning, warning_size);
  }
  return length;
}
