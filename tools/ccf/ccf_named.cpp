// SPDX-License-Identifier: MIT
#include "ccf_named.h"

#include <cmath>
#include <cstring>

#include "ircode/format_text.h"
#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/expression.h"
#include "irp/irp.h"
#include "irp/protocols.h"

namespace {

// ASCII only, as names are compared: no locale to consult per byte.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Code lists name one protocol on every line: the last lookup is kept.
struct LastProtocol {
  char spelling[kProtocolNameRoom] = {};
  bool found = false;
  bool unmodulated = false;
  IrpCode code;
};
LastProtocol last;

// A file's codes mostly name one protocol: the last one looked up is kept.
bool find_protocol(const char* spelling, IrpCode* code, bool* unmodulated) {
  if (std::strcmp(spelling, last.spelling) != 0 || last.spelling[0] == '\0') {
    std::strcpy(last.spelling, spelling);  // both have kProtocolNameRoom
    last.found = irp_code_for_protocol(spelling, &last.code);
    last.unmodulated = irp_unmodulated_name(spelling);
  }
  if (last.found) *code = last.code;
  *unmodulated = last.unmodulated;
  return last.found;
}

// Code lists repeat their codes from file to file (one remote's codes in
// many models' files): the lines of the last codes rendered are kept, a
// slot for each, found by the row and the values.
constexpr std::size_t kMemoSlots = 256;
constexpr std::size_t kMemoLineRoom = 1024;  // longer renders are not kept

// Plain records, zero at start (a slot without a tree is empty): a
// constructor would touch every page of them at every start of the program.
struct MemoSlot {
  const IrpTree* tree;
  std::int64_t value[kIrpMaxNames];
  bool known[kIrpMaxNames];
  bool dropped;
  std::size_t length;
  char line[kMemoLineRoom];
};

struct RenderMemo {
  MemoSlot slots[kMemoSlots];
};
RenderMemo memo;

std::size_t memo_slot(const IrpCode& irp) {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(irp.tree);
  for (std::uint8_t n = 0; n < irp.tree->name_count; ++n) {
    const std::uint64_t v =
        irp.values.known[n] ? static_cast<std::uint64_t>(irp.values.value[n]) : 0x5A5A5A5A5A5A5A5Au;
    h = (h ^ v) * 0x100000001B3u;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h >> 7) % kMemoSlots;
}

bool memo_holds(const MemoSlot& slot, const IrpCode& irp) {
  if (slot.tree != irp.tree) return false;
  for (std::uint8_t n = 0; n < irp.tree->name_count; ++n) {
    if (slot.known[n] != irp.values.known[n]) return false;
    if (slot.known[n] && slot.value[n] != irp.values.value[n]) return false;
  }
  return true;
}

// irp_code_render_ccf, the line kept when the same code was rendered last.
std::size_t render_remembered(const IrpCode& irp, char* line, std::size_t size, bool* dropped,
                              char* why, std::size_t why_size) {
  MemoSlot& slot = memo.slots[memo_slot(irp)];
  if (memo_holds(slot, irp) && slot.length < size) {
    std::memcpy(line, slot.line, slot.length + 1);
    *dropped = slot.dropped;
    if (why_size > 0) why[0] = '\0';
    return slot.length;
  }
  const std::size_t length = irp_code_render_ccf(irp, line, size, dropped, why, why_size);
  if (length > 0 && length < kMemoLineRoom) {
    slot.tree = irp.tree;
    for (std::uint8_t n = 0; n < irp.tree->name_count; ++n) {
      slot.known[n] = irp.values.known[n];
      slot.value[n] = irp.values.value[n];
    }
    slot.dropped = *dropped;
    slot.length = length;
    std::memcpy(slot.line, line, length + 1);
  }
  return length;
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

// The tree's name index of a definition named as `parameter` is (any
// case) and that is no parameter; -1 when there is none.
int defined_name(const IrpTree& tree, const char* name) {
  for (std::uint8_t n = 0; n < tree.name_count; ++n) {
    if (same_any_case(tree.names[n], name) && irp_definition_index(tree, n) >= 0 &&
        irp_parameter_index(tree, n) < 0) {
      return n;
    }
  }
  return -1;
}

// A value a code list gives for a name the IRP defines (Apple's S=135):
// taken when it is what the definition gives, refused otherwise.
bool check_defined(const IrpCode& irp, int name, std::int64_t given, char* why,
                   std::size_t why_size) {
  const IrpTree& tree = *irp.tree;
  IrpValues values = irp.values;
  char error[kCodeReasonRoom];
  if (!irp_complete_values(tree, irp.name, &values, error, sizeof error)) return true;
  std::int64_t defined = 0;
  const IrpDefinition& definition =
      tree.definitions[irp_definition_index(tree, static_cast<std::uint8_t>(name))];
  if (!irp_evaluate(tree, definition.value, values, &defined) || defined == given) return true;
  format_text(why, why_size, "%s=%lld: %s defines %s as %lld", tree.names[name],
              static_cast<long long>(given), irp.name, tree.names[name],
              static_cast<long long>(defined));
  return false;
}

// Values the user supplies for parameters a code leaves out and its
// protocol needs (no default). Then the first needed one still missing is
// named, with the way to give it.
bool supply_missing(IrpCode* irp, const CodeParameter* supplied, std::size_t supplied_count,
                    char* why, std::size_t why_size) {
  const IrpTree& tree = *irp->tree;
  for (std::uint8_t p = 0; p < tree.parameter_count; ++p) {
    const IrpParameter& parameter = tree.parameters[p];
    if (parameter.default_value != kIrpNone || irp->values.known[parameter.name]) continue;
    for (std::size_t i = 0; i < supplied_count; ++i) {
      if (!same_any_case(tree.names[parameter.name], supplied[i].name)) continue;
      irp->values.value[parameter.name] = supplied[i].value;
      irp->values.known[parameter.name] = true;
    }
    if (irp->values.known[parameter.name]) continue;
    const char* name = tree.names[parameter.name];
    format_text(why, why_size,
                "%s needs %s (%lld..%lld), which the code leaves out; import --set %s=VALUE "
                "gives it",
                irp->name, name, static_cast<long long>(parameter.min),
                static_cast<long long>(parameter.max), name);
    return false;
  }
  return true;
}

}  // namespace

void unmodulated_message(const char* name, char* why, std::size_t why_size) {
  format_text(why, why_size,
              "%s is sent without a carrier (unmodulated): a gateway sends only modulated IR, "
              "so it cannot send this code",
              name);
}

std::size_t protocol_code_to_ccf(const NamedCode& code, const CodeParameter* supplied,
                                 std::size_t supplied_count, char* line, std::size_t size,
                                 bool* ending_dropped, char* warning, std::size_t warning_size,
                                 char* why, std::size_t why_size) {
  bool dropped = false;
  if (ending_dropped != nullptr) *ending_dropped = false;
  IrpCode irp;
  bool unmodulated = false;
  const bool found = find_protocol(code.protocol, &irp, &unmodulated);
  if (unmodulated) {
    unmodulated_message(code.protocol, why, why_size);
    return 0;
  }
  if (!found) {
    format_text(why, why_size, "unknown protocol '%s'; 'quillet-ccf help' lists the known ones",
                code.protocol);
    return 0;
  }
  int defined[kMaxCodeParameters];
  std::int64_t defined_value[kMaxCodeParameters];
  std::size_t defined_count = 0;
  for (std::size_t i = 0; i < code.parameter_count; ++i) {
    if (set_value(&irp, code.parameters[i])) continue;
    const int name = defined_name(*irp.tree, code.parameters[i].name);
    if (name >= 0) {
      defined[defined_count] = name;
      defined_value[defined_count++] = code.parameters[i].value;
      continue;
    }
    char value[kParameterNameRoom + 24];
    const std::size_t length = format_text(value, sizeof value, "%s=%lld", code.parameters[i].name,
                                           static_cast<long long>(code.parameters[i].value));
    if (!irp_code_value(&irp, std::string_view(value, length), why, why_size)) return 0;
  }
  if (!supply_missing(&irp, supplied, supplied_count, why, why_size)) return 0;
  for (std::size_t i = 0; i < defined_count; ++i) {
    if (!check_defined(irp, defined[i], defined_value[i], why, why_size)) return 0;
  }
  const std::size_t length = render_remembered(irp, line, size, &dropped, why, why_size);
  if (length > 0 && dropped) {
    if (ending_dropped != nullptr) *ending_dropped = true;
    if (warning_size > 0) irp_ending_warning(irp, warning, warning_size);
  }
  return length;
}

std::size_t durations_code_to_ccf(const NamedCode& code, double frequency, char* line,
                                  std::size_t size, bool* long_space, char* why,
                                  std::size_t why_size) {
  if (long_space != nullptr) *long_space = false;
  if (code.duration_count == 0) {
    format_text(why, why_size, "no durations");
    return 0;
  }
  // A burst counts at most FFFF periods: a longer mark would be another
  // code, a longer space only a longer wait.
  const double periods_per_us = frequency / 1000000.0;
  for (std::size_t i = 0; i < code.duration_count; ++i) {
    if (code.durations[i] * periods_per_us + 0.5 < 65536) continue;
    const std::size_t in_part = i < code.repeat_from ? i : i - code.repeat_from;
    if (in_part % 2 == 1) {
      if (long_space != nullptr) *long_space = true;
      continue;
    }
    format_text(why, why_size,
                "mark %lu lasts %.0f us, longer than a burst can hold: at most 65535 periods, "
                "%.0f us at %.0f Hz",
                static_cast<unsigned long>(i / 2 + 1), code.durations[i],
                std::floor(65535 / periods_per_us), frequency);
    return 0;
  }
  return timings_to_ccf(code.durations, code.duration_count, code.repeat_from, frequency, line,
                        size, why, why_size);
}

double carrier_of_durations(IrSignal* signal) {
  signal->frequency_hz = 38000;
  IrpDecode decode;
  if (!irp_decode_any_carrier(*signal, &decode) || decode.row < 0) return 0;
  // The table's rows only: a row the database adds may count its durations
  // in carrier periods, and any carrier then reads about anything as it.
  if (irp_protocol_at(static_cast<std::size_t>(decode.row))->from_database) return 0;
  return decode.carrier_hz;
}
