// SPDX-License-Identifier: MIT
// A code as a file holds it (formats/code.h) made into the CCF line a user
// sends: a protocol and its values rendered through the protocol table.
#pragma once

#include <cstddef>

#include "formats/code.h"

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

// "Barco is sent without a carrier (unmodulated): a gateway sends only
// modulated IR, so it cannot send this code", for `name` as written.
void unmodulated_message(const char* name, char* why, std::size_t why_size);
