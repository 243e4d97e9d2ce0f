// SPDX-License-Identifier: MIT
#include "irp/irp.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "ircode/format_text.h"
#include "irp/expression.h"
#include "irp/parse.h"
#include "irp/print.h"
#include "irp/render.h"

namespace {

// Turns a protocol name or an IRP text, plus values written as `D=4`, into a rendered signal or
// CCF line. An IrpCode carries the state between calls: irp_code_for_protocol or irp_code_for_irp
// sets its tree, irp_code_value adds values one at a time, and the render functions read it.
// Ranges and defaults wait until rendering, so values may come in any order. The parameter queries
// need only the tree and the fixed values.
void copy_name(char (&to)[40], std::string_view from) {
  const std::size_t length = from.size() < sizeof to - 1 ? from.size() : sizeof to - 1;
  std::memcpy(to, from.data(), length);
  to[length] = '\0';
}

// Whether a user may give a value for this name: a parameter, or with no
// parameter list at all any name that is not a definition.
bool takes(const IrpTree& tree, std::uint8_t name) {
  // With a parameter list, a name that occurs only in the stream or in a definition cannot be
  // given.
  if (tree.parameter_count > 0) return irp_parameter_index(tree, name) >= 0;
  return irp_definition_index(tree, name) < 0;
}

// The name index the user means by `spelling`: exact, or the one name
// that matches in any case; -1 for none.
int name_meant(const IrpTree& tree, std::string_view spelling) {
  int found = -1;
  for (std::uint8_t n = 0; n < tree.name_count; ++n) {
    if (!takes(tree, n)) continue;
    // An exact match wins at once, even after two names have matched in another case.
    if (spelling == tree.names[n]) return n;
    // -2 marks a second inexact match and sticks, because only -1 is replaced by an index: with
    // names `Ab` and `aB`, the spelling `AB` ends as -1.
    if (irp_same_name(spelling, tree.names[n])) found = found == -1 ? n : -2;
  }
  return found >= 0 ? found : -1;
}

}  // namespace

bool irp_code_for_protocol(std::string_view name, IrpCode* code) {
  *code = IrpCode{};
  IrpProtocolName found;
  if (!irp_find_protocol(name, &found)) return false;
  code->protocol = found.protocol;
  // Points into the table's row, so the caller provides no storage, unlike irp_code_for_irp.
  code->tree = &found.protocol->tree;
  copy_name(code->name, found.protocol->name);
  copy_name(code->spelling, name);
  code->fixed = found.fixed;
  // Fixed values count as given; the separate copy in `fixed` lets irp_code_value tell the two
  // apart.
  code->values = found.fixed;
  return true;
}

bool irp_code_for_irp(std::string_view text, std::string_view name, IrpTree* storage, IrpCode* code,
                      char* error, std::size_t error_size) {
  *code = IrpCode{};
  if (error_size > 0) error[0] = '\0';
  IrpError parse_error;
  if (!irp_parse(text, storage, &parse_error)) {
    irp_format_error(parse_error, error, error_size);
    return false;
  }
  code->tree = storage;
  copy_name(code->name, name);
  copy_name(code->spelling, name);
  return true;
}

bool irp_code_value(IrpCode* code, std::string_view text, char* error, std::size_t error_size) {
  if (error_size > 0) error[0] = '\0';
  const int shown = static_cast<int>(text.size());
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    format_text(error, error_size, "'%.*s' is not a parameter such as D=4", shown, text.data());
    return false;
  }
  // One of the irp_code_for_ functions must have succeeded before, as `tree` is followed here.
  const IrpTree& tree = *code->tree;
  const std::string_view spelling = text.substr(0, equals);
  const int name = name_meant(tree, spelling);
  if (name < 0) {
    format_text(error, error_size, "%s takes no %.*s", code->name,
                static_cast<int>(spelling.size()), spelling.data());
    return false;
  }
  // Tested before `values`, which holds the fixed names too; the other way round, `Y=3` for
  // NEC1-y2 would be reported as given twice.
  if (code->fixed.known[name]) {
    format_text(error, error_size, "%s sets %s=%lld", code->spelling, tree.names[name],
                static_cast<long long>(code->fixed.value[name]));
    return false;
  }
  if (code->values.known[name]) {
    format_text(error, error_size, "%s is given twice", tree.names[name]);
    return false;
  }
  const char* begin = text.data() + equals + 1;
  const char* end = text.data() + text.size();
  std::int64_t value = 0;
  const std::from_chars_result read = std::from_chars(begin, end, value);
  // On overflow from_chars still passes the whole run of digits, so `ptr == end` tells a plain
  // huge number from one with other text after it, which gets the message below.
  if (read.ec == std::errc::result_out_of_range && read.ptr == end) {
    const int parameter = irp_parameter_index(tree, static_cast<std::uint8_t>(name));
    if (parameter >= 0) {
      format_text(error, error_size, "%.*s is out of range %lld..%lld for %s", shown, text.data(),
                  static_cast<long long>(tree.parameters[parameter].min),
                  static_cast<long long>(tree.parameters[parameter].max), code->name);
    } else {
      format_text(error, error_size, "%.*s is out of range for %s", shown, text.data(), code->name);
    }
    return false;
  }
  // `D=0x10` stops at the x with value 0, so `ptr` is short of the end. The empty case is tested
  // before `*begin`, which would otherwise read past the text.
  if (read.ec != std::errc() || read.ptr != end || begin == end || *begin == '+') {
    format_text(error, error_size, "%.*s: the value is not a decimal number", shown, text.data());
    return false;
  }
  code->values.value[name] = value;
  code->values.known[name] = true;
  return true;
}

std::size_t irp_code_parameter_count(const IrpCode& code) {
  return code.tree != nullptr ? code.tree->parameter_count : 0;
}

bool irp_code_parameter(const IrpCode& code, std::size_t index, IrpParameterInfo* info) {
  *info = IrpParameterInfo{};
  if (index >= irp_code_parameter_count(code)) return false;
  const IrpTree& tree = *code.tree;
  const IrpParameter& param = tree.parameters[index];
  // Points into the tree, so the tree must outlive `info`.
  info->name = tree.names[param.name];
  info->min = param.min;
  info->max = param.max;
  info->memory = param.memory;
  // Looks only at the default; whether the spelling already sets the parameter is told by `fixed`.
  info->required = param.default_value == kIrpNone;
  info->fixed = code.fixed.known[param.name];
  if (param.default_value != kIrpNone) {
    irp_print_expression(tree, param.default_value, info->default_text, sizeof info->default_text);
  }
  return true;
}

bool irp_code_render(const IrpCode& code, IrSignal* signal, bool* ending_dropped, char* error,
                     std::size_t error_size) {
  if (ending_dropped != nullptr) *ending_dropped = false;
  if (code.tree == nullptr) {
    format_text(error, error_size, "no protocol");
    return false;
  }
  // Works on a copy, so filled-in defaults do not end up in `code` looking like given values, and
  // more values can be added afterwards.
  IrpValues values = code.values;
  if (!irp_complete_values(*code.tree, code.name, &values, error, error_size)) return false;
  return irp_render(*code.tree, code.name, values, signal, ending_dropped, error, error_size);
}

std::size_t irp_code_render_ccf(const IrpCode& code, char* line, std::size_t line_size,
                                bool* ending_dropped, char* error, std::size_t error_size) {
  // Cleared first, so a failed render leaves an empty line.
  if (line_size > 0) line[0] = '\0';
  IrSignal signal;
  if (!irp_code_render(code, &signal, ending_dropped, error, error_size)) return 0;
  return signal_to_ccf(signal, line, line_size, error, error_size);
}

std::size_t irp_ending_warning(const IrpCode& code, char* text, std::size_t size) {
  if (size == 0) return 0;
  const int length =
      std::snprintf(text, size, "%s: the ending is left out; CCF has no part for it", code.name);
  return length < 0 ? 0 : static_cast<std::size_t>(length);
}
