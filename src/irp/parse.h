// SPDX-License-Identifier: MIT
// IRP text to its compiled form (irp/tree.h). No I/O, and one allocation:
// the tree's block, sized to what the text used. The parser's room is
// fixed, and the first thing out of place ends the parse with its column
// and a one-line message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "irp/tree.h"

// Where a parse stopped and why: `message` as "expected ',' or ')'".
struct IrpError {
  std::size_t column = 0;  // 1-based byte column of the text; 0 when there is no error
  char message[96] = {};
};

// Parses a whole protocol: general part, bit coding, bare IR stream (with
// its repeat marker), definitions and the parameter list. Blanks and
// /* comments */ go anywhere between tokens. True with `tree` filled;
// false with `error` set and `tree` empty.
//
// What the tree holds, beyond what tree.h says:
// - `stream` is a kGroup with bit_coding 0 (bit_codings[0] is the general
//   one); a group written with its own bit coding, `<-2,2|2,-2>(T:1)`, has
//   that bit coding's index; every other group has kIrpNone.
// - A group's `repeat_count` is the fewest copies it sends: 1 for once and
//   `+`, 0 for `*`, n for `n` and `n+`.
// - Durations and extents keep their written number in `amount` (always
//   positive) and their suffix in `unit`: none kUnits, `m`, `u`, `p`.
// - A stream field `~F:-6:2` is value F, width 6, offset 2 (kIrpNone when
//   not written), `complement` and `reversed` set: the sign of a width
//   written negative is not in the width expression.
// - In an expression, `~x:w:o` is the field of the complement,
//   kField(a = kComplement(x)); `x:-w` is kField(b = kNegate(w));
//   `x::o` is kShift with the value in `a` and the offset in `c`.
//   Unary operators bind tighter than `**`, `**` is right-associative,
//   the rest follow C. Parentheses leave no node.
// - A variation's alternatives are once-groups without a bit coding, each
//   of an alternative's items; `[]` is kIrpNone.
// - A parameter list range may be negative (`-1..1`); min <= max.
bool irp_parse(std::string_view text, IrpTree* tree, IrpError* error);

// "IRP column 17: expected ',' or ')'" into `text` (room for `size`,
// terminated, cut to fit). Returns the length written.
std::size_t irp_format_error(const IrpError& error, char* text, std::size_t size);

// The index of `name` in tree.names, or -1 when the text never uses it.
int irp_name_index(const IrpTree& tree, std::string_view name);
