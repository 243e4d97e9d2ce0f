// SPDX-License-Identifier: MIT
// A protocol and its values to a signal: the intro becomes the once part,
// the repeat the repeat part; CCF has no ending, so it is left out and
// said so. Durations are exact microseconds, at the protocol's own
// carrier, so that signal_to_ccf gives the community's words: word 1 =
// round(1e6 / (carrier * 0.241246)), each burst round(us * carrier / 1e6),
// at least 1. No I/O, no allocation.
#pragma once

#include <cstddef>
#include <string_view>

#include "ircode/signal.h"
#include "irp/tree.h"

// Renders `tree` with `values` (made whole first: irp_complete_values)
// into `signal`. How it reads the parts of irp_variants:
// - durations join while the sign stays the same (`-1` then `-1` is one
//   gap of 2 units), before rounding; a part never joins the next;
// - an extent is off until its time has passed since the previous one
//   (or since the part began);
// - fields send `width` bits of (~)value >> offset, lowest first (or
//   highest with msb), the other way round for a width written or
//   worked out negative; with 4 or 16 symbols the bits of consecutive
//   fields are cut into chunks of 2 or 4, each read first bit highest
//   (msb) or lowest (lsb), whose value picks the symbol; a symbol's own
//   fields go through the bit coding around the group it belongs to;
// - assignments change the values from there on; `after` (when not
//   nullptr) gets them as the whole signal, ending too, leaves them: a
//   memory parameter's value for the next press.
// `ending_dropped` (when not nullptr) says whether the ending sends
// anything, which the signal then lacks. False with a one-line error in
// `error` naming the protocol `name`: no carrier, a part that starts with
// a gap or ends with a flash, a frame longer than its extent, a value that
// cannot be worked out, a field wider than 64 bits, bits left over for a
// 4- or 16-symbol bit coding, more than kMaxCcfBursts durations.
bool irp_render(const IrpTree& tree, std::string_view name, const IrpValues& values,
                IrSignal* signal, bool* ending_dropped, char* error, std::size_t error_size,
                IrpValues* after = nullptr);

// irp_render, then the CCF line (signal_to_ccf) into `line` (room for
// `line_size`). Returns the line's length, or 0 with the error.
std::size_t irp_render_ccf(const IrpTree& tree, std::string_view name, const IrpValues& values,
                           char* line, std::size_t line_size, bool* ending_dropped, char* error,
                           std::size_t error_size);
