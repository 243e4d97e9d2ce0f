// SPDX-License-Identifier: MIT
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
// unknown. Never names a protocol on a signal that does not fit it:
// - The rows are tried in table order; the first that fits wins.
// - The carrier must be within 8% of the row's.
// - Each duration must be near its nominal length: marks may run 0.6 of a
//   unit long and 0.3 short, spaces the other way round (a fifth and an
//   eighth of long durations); the frame's closing gap must be at least
//   half its nominal length and may be any longer. The first duration out
//   of place ends the try.
// - Both parts must be read to their ends as whole frames of the row, with
//   the same parameters in every frame and every check bit right.
// - NEC1 and NECx1: the frame, then only short repeat frames (in the once
//   part; or all in the repeat part when at least one short frame follows).
//   NEC2 and NECx2: full frames only. So a lone frame in the once part is
//   NEC1 (NECx1), a frame in the repeat part is NEC2 (NECx2).
// - JVC: the first frame has its lead-in; later ones may leave it out.
IrDecode decode_signal(const IrSignal& signal);

// Writes "NEC1 D=4 S=251 F=8" (or "unknown") into `text`, parameters in the
// order D S F T, those the protocol takes (T too, for RC5 and RC6: a decode
// reads it); cut to fit. Returns the length.
std::size_t format_decode(const IrDecode& decode, char* text, std::size_t text_size);
