// SPDX-License-Identifier: MIT
// A bit field solved for the parameter it carries, so a decoder can turn
// the bits it reads back into parameter bits: `D:8`, `~F:4:4`, `F:-6`,
// `(F*256):16`, `F:D`. A field that is no plain function of one parameter
// (a constant, a checksum, a definition) has no inverse: the decoder
// checks it once the names it uses are known. No I/O, no allocation.
#pragma once

#include <cstdint>

#include "irp/tree.h"

// How a field's value expression V maps onto parameter P: for value bit p
// with low <= p < high, V bit p is P bit (p + shift), complemented when
// `complement`; every value bit below `low` is `fill_low` and every one
// from `high` up is `fill_high`.
struct IrpInverse {
  bool invertible = false;
  std::uint8_t name = 0;  // P, an index into IrpTree::names
  bool complement = false;
  int shift = 0;
  int low = 0;
  int high = 64;
  bool fill_low = false;
  bool fill_high = false;
};

// Solves value expression `expression` of `tree` for the parameter it
// carries. False (and `inverse->invertible` false) when it carries none
// plainly: a number, a definition, a sum, a product other than by a power
// of two, a reversed field.
bool irp_invert(const IrpTree& tree, std::uint16_t expression, IrpInverse* inverse);

// The parameter bits in a field's bits. `bits` holds the `width` bits sent,
// value bit (offset + k) at bit k, complemented first when the field is
// written `~V:width:offset`. Sets `value` and `mask` (the parameter bits
// carried, and which they are) and returns false when a bit that carries
// no parameter bit is not what V makes it.
bool irp_inverse_bits(const IrpInverse& inverse, std::uint64_t bits, int width, int offset,
                      bool complemented, std::uint64_t* value, std::uint64_t* mask);
