// SPDX-License-Identifier: MIT
// A code as a file holds it (formats/code.h) made into the CCF line a user
// sends: a protocol and its values rendered through the protocol table.
#pragma once

#include <cstddef>

#include "formats/code.h"
#include "ircode/signal.h"

// Renders `code`'s protocol (any spelling the table knows) with its
// parameters into `line` (room `size`; kMaxCcfText fits any). A value for
// a name the IRP defines is taken when it is the definition's value;
// `supplied` (import --set) gives needed parameters the code leaves out.
// Returns the length, or 0 with one line in `why`: "unknown protocol 'X'",
// an unmodulated protocol, a needed parameter missing, or the engine's own
// ("D=300 is out of range 0..255 for NEC1"). `ending_dropped` (maybe
// nullptr) says the protocol's ending was left out; `warning` (room
// `warning_size`, maybe 0) then gets the words for it.
std::size_t protocol_code_to_ccf(const NamedCode& code, const CodeParameter* supplied,
                                 std::size_t supplied_count, char* line, std::size_t size,
                                 bool* ending_dropped, char* warning, std::size_t warning_size,
                                 char* why, std::size_t why_size);

// Writes `code`'s durations at `frequency` Hz into `line` (room `size`).
// Returns the length, or 0 with one line in `why`: no durations, or a mark
// longer than a burst holds. A longer space is held to the longest burst,
// which `long_space` (maybe nullptr) then says.
std::size_t durations_code_to_ccf(const NamedCode& code, double frequency, char* line,
                                  std::size_t size, bool* long_space, char* why,
                                  std::size_t why_size);

// The carrier a code of durations read from a format that stores none is
// sent at: that of the table's protocol the durations decode as with any
// carrier allowed, or 0 when none does. `signal`'s carrier is overwritten.
double carrier_of_durations(IrSignal* signal);

// In NAME<TAB>CCF lines a line starting with '#' is a comment: a name that
// starts with '#', or with the backslash that escapes one, is written with
// a backslash before it, which the reader drops.
inline bool name_needs_escape(const char* name, std::size_t length) {
  return length > 0 && (name[0] == '#' || name[0] == '\\');
}
// Where the name proper starts in a NAME field: past the escaping backslash.
inline std::size_t unescaped_name_start(const char* name, std::size_t length) {
  return length > 0 && name[0] == '\\' ? 1 : 0;
}

// "Barco is sent without a carrier (unmodulated): a gateway sends only
// modulated IR, so it cannot send this code", for `name` as written.
void unmodulated_message(const char* name, char* why, std::size_t why_size);
