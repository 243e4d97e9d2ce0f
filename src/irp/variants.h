// SPDX-License-Identifier: MIT
// A protocol's signal in its three parts (IR-PROTOCOLS.md, "From IRP to
// CCF parts"): the intro is everything before the group that repeats
// without limit, with that group's required copies; the repeat is one copy
// of it; the ending is what follows. Each part is a flat list of steps,
// the tree's leaf items in the order they are sent, with every group's
// copies written out and every variation's alternative chosen for the
// part's pass, so that render and decode walk the same list. No I/O, no
// allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "irp/tree.h"

// Which time through: a variation `[a][b][c]` gives a to the intro, b to
// the repeat, c to the ending; an alternative not written gives nothing,
// and a written `[]` ends that pass there. A variation with a third
// alternative in the repeat group sends the group once more as the ending.
enum class IrpPass : std::uint8_t { kIntro, kRepeat, kEnding };

inline constexpr std::size_t kIrpMaxSteps = 512;  // per part

// One thing to send or do: a kFlash, kGap, kExtent, kField or kAssignment
// item, and the bit coding in force there (what a kField is sent with).
struct IrpStep {
  std::uint16_t item = kIrpNone;
  std::uint16_t bit_coding = kIrpNone;
};

struct IrpPart {
  IrpStep steps[kIrpMaxSteps];
  std::uint16_t count = 0;
};

struct IrpVariants {
  IrpPart intro;
  IrpPart repeat;  // empty when nothing repeats without limit: all is intro
  IrpPart ending;
  // The group that repeats without limit (`*`, `+`, `n+`), the first in
  // the text; kIrpNone when there is none.
  std::uint16_t repeat_group = kIrpNone;
  // For each bit coding, the one in force around the group it belongs to:
  // a symbol's own fields (Zenith's `<1:2|2:2>`) are sent with it.
  // kIrpNone for the general one.
  std::uint16_t bit_coding_parent[kIrpMaxBitCodings] = {kIrpNone, kIrpNone, kIrpNone, kIrpNone};
};

// Splits the tree's stream into its parts. Groups send their fewest
// copies (1 for once and `+`, 0 for `*`, n for `n` and `n+`), except the
// repeat group, whose required copies end the intro, and its enclosing
// groups, whose contents are walked once. False with a one-line reason in
// `error` (room for `error_size`) when a part would have more than
// kIrpMaxSteps steps or the tree is broken.
bool irp_variants(const IrpTree& tree, IrpVariants* variants, char* error, std::size_t error_size);

// The steps of a part as IRP items, comma apart ("16,-4,1,^108m"), as
// irp_print writes them; returns the whole length (see print.h).
std::size_t irp_print_part(const IrpTree& tree, const IrpPart& part, char* text, std::size_t size);
