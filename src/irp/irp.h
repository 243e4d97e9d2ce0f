// SPDX-License-Identifier: MIT
// The IRP engine as a tool uses it: name a protocol (a row of the table,
// or an IRP text of the user's), give it values as the user wrote them,
// render a CCF line. Each error is one line, the text after
// "quillet-ccf: ". The stages behind it, one header each: parse.h (text to
// tree), expression.h, protocols.h (the table), print.h, variants.h
// (intro, repeat, ending), render.h. No I/O, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ircode/signal.h"
#include "irp/protocols.h"
#include "irp/tree.h"

// What to render: the protocol, the name its errors use, and the values
// given so far (with those its spelling fixes).
struct IrpCode {
  const IrpTree* tree = nullptr;
  const IrpProtocol* protocol = nullptr;  // nullptr for the user's own IRP
  char name[40] = {};      // the row's name, "NEC1"; or the name given for an IRP text
  char spelling[40] = {};  // as the user wrote it, "nec1-y2"
  IrpValues values;        // given, and fixed by the spelling
  IrpValues fixed;         // known: fixed by the spelling ("NEC1-y2" fixes Y=2)
};

// The table's row for a name as the user wrote it, any case: "nec1",
// "RC6A", "NEC1-y2", "Tivo unit=3". False when there is none; the tool
// then lists irp_protocol_at(0 .. irp_protocol_count() - 1)->name.
bool irp_code_for_protocol(std::string_view name, IrpCode* code);

// The user's own IRP text (quillet-ccf --irp), parsed into `storage`,
// which must outlive `code`; `name` is what errors call it ("IRP needs
// F"). False with "IRP column 17: expected ',' or ')'" in `error`.
bool irp_code_for_irp(std::string_view text, std::string_view name, IrpTree* storage, IrpCode* code,
                      char* error, std::size_t error_size);

// Takes one value as the user wrote it, "D=4": the name in any case (as
// long as that picks one parameter), a decimal value. False with one of:
//   "'D4' is not a parameter such as D=4"
//   "RC5 takes no S"                  (no parameter of that name)
//   "D is given twice"
//   "NEC1-y2 sets Y=2"                (the spelling fixes it)
//   "D=0x10: the value is not a decimal number"
//   "D=99999999999999999999 is out of range 0..255 for NEC1"
// Ranges are checked when rendering, so that every given value is read first.
bool irp_code_value(IrpCode* code, std::string_view text, char* error, std::size_t error_size);

// A parameter as help and completion show it.
struct IrpParameterInfo {
  const char* name = "";
  std::int64_t min = 0;
  std::int64_t max = 0;
  bool memory = false;         // `@`: a toggle, kept from one press to the next
  bool required = false;       // no default: the user must give it
  bool fixed = false;          // the spelling sets it
  char default_text[64] = {};  // the default as IRP writes it, "255-D"; "" for none
};

// The protocol's parameters, in the order its parameter list lists them.
std::size_t irp_code_parameter_count(const IrpCode& code);
bool irp_code_parameter(const IrpCode& code, std::size_t index, IrpParameterInfo* info);

// Completes the values (defaults, ranges: "NEC1 needs F", "D=300 is out
// of range 0..255 for NEC1") and renders. `ending_dropped` (maybe
// nullptr) says the signal lacks the protocol's ending; irp_ending_warning
// gives the words for it.
bool irp_code_render(const IrpCode& code, IrSignal* signal, bool* ending_dropped, char* error,
                     std::size_t error_size);

// The same, to a CCF line in `line` (room for `line_size`; kMaxCcfText
// fits any). Returns its length, or 0 with the error.
std::size_t irp_code_render_ccf(const IrpCode& code, char* line, std::size_t line_size,
                                bool* ending_dropped, char* error, std::size_t error_size);

// "Blaupunkt: the ending is left out; CCF has no part for it". Returns the length.
std::size_t irp_ending_warning(const IrpCode& code, char* text, std::size_t size);
