// The IR protocols this toolkit knows, as one table driven by one engine:
// render parameters into a signal, decode a signal into parameters, and
// name the result. No I/O, no allocation.
#pragma once

#include <cstddef>
#include <string_view>

#include "ircode/signal.h"

// The parameters a protocol can take, in the order they are shown.
enum IrParameter { kParameterD, kParameterS, kParameterF, kParameterT, kParameterCount };

// Parameter values; `given` marks the ones set.
struct IrParameters {
  unsigned value[kParameterCount] = {};
  bool given[kParameterCount] = {};
};

// A row of the protocol table. Opaque: reach it through the functions below.
struct Protocol;

// The rows, in table order (the order decode tries them and help lists them).
std::size_t protocol_count();
const Protocol* protocol_at(std::size_t index);

// The row named `name`, any case; nullptr when there is none.
const Protocol* find_protocol(std::string_view name);

const char* protocol_name(const Protocol* protocol);

// 'D', 'S', 'F' or 'T'.
char parameter_letter(IrParameter parameter);

// The parameter for a letter, any case; kParameterCount when none.
IrParameter parameter_from_letter(char letter);

// Whether the protocol takes this parameter, and its largest value (0 when
// it does not take it; every range starts at 0).
bool protocol_takes(const Protocol* protocol, IrParameter parameter);
unsigned parameter_max(const Protocol* protocol, IrParameter parameter);

// Whether the parameter may be left out (it then takes its default).
bool parameter_optional(const Protocol* protocol, IrParameter parameter);

// Fills the defaults of the parameters left out and checks every value.
// False with a one-line error in `error` (room for `error_size`): "NEC1
// needs F", "D=300 is out of range 0..255 for NEC1", "RC5 takes no S".
bool complete_parameters(const Protocol* protocol, IrParameters* parameters, char* error,
                         std::size_t error_size);

// Renders a protocol's code as timings at the protocol's carrier. Checks and
// completes the parameters first; false with the error as above.
bool render_signal(const Protocol* protocol, IrParameters parameters, IrSignal* signal, char* error,
                   std::size_t error_size);

// Renders straight to a CCF line; returns its length, or 0 with the error.
std::size_t render_ccf(const Protocol* protocol, IrParameters parameters, char* line,
                       std::size_t line_size, char* error, std::size_t error_size);

// What a decode found.
struct IrDecode {
  const Protocol* protocol = nullptr;  // nullptr: unknown
  IrParameters parameters;
  bool from_repeat = false;  // the frame was read from the repeat part
};

// Decodes a signal: the protocol and parameters, or `protocol` nullptr for
// unknown. Never names a protocol on a signal that does not fit it.
IrDecode decode_signal(const IrSignal& signal);

// Writes "NEC1 D=4 S=251 F=8" (or "unknown") into `text`, parameters in the
// order D S F T, those the protocol takes; returns the length.
std::size_t format_decode(const IrDecode& decode, char* text, std::size_t text_size);
