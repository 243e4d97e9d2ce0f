// SPDX-License-Identifier: MIT
#include "irp/variants.h"

#include <cstdio>

#include "irp/print.h"

namespace {

// Deeper than the parser lets any text nest.
constexpr int kMaxDepth = 80;

// Goes over the tree three times, in an order that matters: first_unbounded picks the repeat
// group, find_parents notes the bit coding around each group that brings its own, and walk deals
// the leaf items out to the parts through expand and add. Trouble deep in the recursion is only
// noted in overflow_ or broken_, and split turns it into the error at the end. An instance serves
// one split, since its flags are never reset.
class Splitter {
 public:
  Splitter(const IrpTree& tree, IrpVariants* variants) : tree_(tree), out_(*variants) {}

  bool split(char* error, std::size_t error_size) {
    const IrpItem* stream = group_at(tree_.stream);
    if (stream == nullptr) return fail(error, error_size, "the protocol has no IR stream");
    // Must be set before walk, which compares each group with it to know where the intro stops.
    out_.repeat_group = first_unbounded(tree_.stream, 0);
    find_parents(tree_.stream, kIrpNone, 0);
    walk(tree_.stream, kIrpNone, 0);
    // When both happened, the overflow is the one reported. The parts then hold whatever was added
    // up to that point.
    if (overflow_ != nullptr) {
      return fail(error, error_size, overflow_);
    }
    if (broken_) return fail(error, error_size, "the tree is broken");
    return true;
  }

 private:
  static bool fail(char* error, std::size_t size, const char* why) {
    if (size > 0) std::snprintf(error, size, "%s", why);
    return false;
  }

  const IrpItem* group_at(std::uint16_t index) const {
    if (index >= tree_.item_count || tree_.items[index].kind != IrpItemKind::kGroup) return nullptr;
    const IrpItem& group = tree_.items[index];
    // The sum is worked out as int, so it cannot wrap: 65535 + 2 is 65537 and is refused, where 16
    // bits would give 1.
    if (group.first + group.count > tree_.sequence_count) return nullptr;
    return &group;
  }

  // The item of a group's contents, checked.
  std::uint16_t child(const IrpItem& group, std::uint16_t i) const {
    // An index out of range becomes kIrpNone, which is at or above any item_count. The searches
    // take it for an empty branch, while expand and walk mark the tree as broken.
    const std::uint16_t index = tree_.sequence[group.first + i];
    return index < tree_.item_count ? index : kIrpNone;
  }

  static bool unbounded(const IrpItem& item) {
    return item.repeat == IrpRepeat::kStar || item.repeat == IrpRepeat::kPlus ||
           item.repeat == IrpRepeat::kCountOrMore;
  }

  // The first group in the text, outermost first, that repeats without limit.
  std::uint16_t first_unbounded(std::uint16_t index, int depth) const {
    // The depth limit also ends the descent when the indices of a broken tree lead back to
    // themselves.
    if (index >= tree_.item_count || depth > kMaxDepth) return kIrpNone;
    const IrpItem& item = tree_.items[index];
    if (item.kind == IrpItemKind::kVariation) {
      for (std::uint8_t a = 0; a < item.alternative_count && a < kIrpMaxAlternatives; ++a) {
        const std::uint16_t found = first_unbounded(item.alternatives[a], depth + 1);
        if (found != kIrpNone) return found;
      }
      return kIrpNone;
    }
    const IrpItem* group = group_at(index);
    if (group == nullptr) return kIrpNone;
    // Tested before the contents, so the outer group wins: in `((A)*,B)+` the `+` group is the
    // repeat group, and the inner one is merely expanded with its repeat_count.
    if (unbounded(*group)) return index;
    for (std::uint16_t i = 0; i < group->count; ++i) {
      const std::uint16_t found = first_unbounded(child(*group, i), depth + 1);
      if (found != kIrpNone) return found;
    }
    return kIrpNone;
  }

  // Whether a variation in the group (not in its symbols) has a third alternative.
  bool has_ending_alternative(std::uint16_t index, int depth) const {
    if (index >= tree_.item_count || depth > kMaxDepth) return false;
    const IrpItem& item = tree_.items[index];
    // A written `[]` in third place counts too. The alternatives themselves are not searched for
    // further variations.
    if (item.kind == IrpItemKind::kVariation) return item.alternative_count >= 3;
    const IrpItem* group = group_at(index);
    if (group == nullptr) return false;
    for (std::uint16_t i = 0; i < group->count; ++i) {
      if (has_ending_alternative(child(*group, i), depth + 1)) return true;
    }
    return false;
  }

  bool contains(std::uint16_t index, std::uint16_t wanted, int depth) const {
    // Compared before the range check, so kIrpNone would be found in an absent branch; walk rules
    // out a missing repeat group before it asks.
    if (index == wanted) return true;
    if (index >= tree_.item_count || depth > kMaxDepth) return false;
    const IrpItem& item = tree_.items[index];
    if (item.kind == IrpItemKind::kVariation) {
      for (std::uint8_t a = 0; a < item.alternative_count && a < kIrpMaxAlternatives; ++a) {
        if (contains(item.alternatives[a], wanted, depth + 1)) return true;
      }
      return false;
    }
    const IrpItem* group = group_at(index);
    if (group == nullptr) return false;
    for (std::uint16_t i = 0; i < group->count; ++i) {
      if (contains(child(*group, i), wanted, depth + 1)) return true;
    }
    return false;
  }

  // Notes which bit coding is in force around each group that brings its own.
  void find_parents(std::uint16_t index, std::uint16_t in_force, int depth) {
    if (index >= tree_.item_count || depth > kMaxDepth) return;
    const IrpItem& item = tree_.items[index];
    if (item.kind == IrpItemKind::kVariation) {
      for (std::uint8_t a = 0; a < item.alternative_count && a < kIrpMaxAlternatives; ++a) {
        find_parents(item.alternatives[a], in_force, depth + 1);
      }
      return;
    }
    const IrpItem* group = group_at(index);
    if (group == nullptr) return;
    std::uint16_t inside = in_force;
    if (group->bit_coding != kIrpNone && group->bit_coding < tree_.bit_coding_count) {
      // For a group with coding 1 inside coding 0, entry 1 becomes 0: the fields in its symbols go
      // out through coding 0, while the group's contents use coding 1.
      out_.bit_coding_parent[group->bit_coding] = in_force;
      inside = group->bit_coding;
      // Groups inside the symbols are sent with the bit coding around.
      const IrpBitCoding& coding = tree_.bit_codings[group->bit_coding];
      for (std::uint8_t s = 0; s < coding.symbol_count && s < kIrpMaxSymbols; ++s) {
        find_parents(coding.symbols[s], in_force, depth + 1);
      }
    }
    for (std::uint16_t i = 0; i < group->count; ++i) {
      find_parents(child(*group, i), inside, depth + 1);
    }
  }

  std::size_t part_index(const IrpPart* part) const {
    return part == &out_.intro ? 0 : part == &out_.repeat ? 1 : 2;
  }

  void add(IrpPart* part, std::uint16_t item, std::uint16_t bit_coding) {
    // This is how `[]` ends a pass: the recursion runs on, but nothing more is added. The flag
    // belongs to the part and is never cleared, so a `[]` in the first required copy also silences
    // the later copies of the intro.
    if (ended_[part_index(part)]) return;
    if (part->count >= kIrpMaxSteps) {
      // Only the first overflow is kept, and expand adds nothing more once it is set. A part of
      // exactly 512 steps still fits.
      if (overflow_ == nullptr) {
        overflow_ = part == &out_.intro    ? "the intro has more than 512 steps"
                    : part == &out_.repeat ? "the repeat part has more than 512 steps"
                                           : "the ending has more than 512 steps";
      }
      return;
    }
    part->steps[part->count++] = IrpStep{item, bit_coding};
  }

  // Relies on IrpPass listing its values in the order the alternatives are written: 0 for the
  // intro, 1 for the repeat, 2 for the ending.
  static std::uint8_t pass_index(IrpPass pass) { return static_cast<std::uint8_t>(pass); }

  // Every step of `index` into `part`, alternatives chosen for `pass`.
  void expand(std::uint16_t index, IrpPart* part, IrpPass pass, std::uint16_t bit_coding,
              int depth) {
    // Unlike in the searches, a bad index is an error here, because a step would be missing from
    // the signal.
    if (index >= tree_.item_count || depth > kMaxDepth) {
      broken_ = true;
      return;
    }
    if (overflow_ != nullptr) return;
    const IrpItem& item = tree_.items[index];
    switch (item.kind) {
      case IrpItemKind::kVariation: {
        const std::uint8_t a = pass_index(pass);
        // With `[a][b]` the ending's index 2 is not below the count of 2, so nothing is added and
        // the pass goes on. With `[a][]` the repeat's index 1 is below it but holds kIrpNone, so
        // the pass ends.
        if (a < item.alternative_count && item.alternatives[a] != kIrpNone) {
          expand(item.alternatives[a], part, pass, bit_coding, depth + 1);
        } else if (a < item.alternative_count) {
          ended_[part_index(part)] = true;  // a written `[]` ends this pass here
        }
        return;
      }
      case IrpItemKind::kGroup: {
        const IrpItem* group = group_at(index);
        if (group == nullptr) {
          broken_ = true;
          return;
        }
        const std::uint16_t inside = group->bit_coding != kIrpNone ? group->bit_coding : bit_coding;
        // Only repeat_count is looked at, not the kind of repeat, so the tree must hold the fewest
        // copies there for `*` and `+` as well. The overflow test keeps a large count from looping
        // on for nothing.
        for (std::uint16_t copy = 0; copy < group->repeat_count && overflow_ == nullptr; ++copy) {
          for (std::uint16_t i = 0; i < group->count; ++i) {
            expand(child(*group, i), part, pass, inside, depth + 1);
          }
        }
        return;
      }
      default: add(part, index, bit_coding); return;
    }
  }

  // The stream in text order: into the intro until the repeat group, the
  // ending after it.
  void walk(std::uint16_t index, std::uint16_t bit_coding, int depth) {
    if (index >= tree_.item_count || depth > kMaxDepth) {
      broken_ = true;
      return;
    }
    // Chosen afresh on every call, since after_ can change between one item of a group and the
    // next.
    IrpPart* part = after_ ? &out_.ending : &out_.intro;
    const IrpPass pass = after_ ? IrpPass::kEnding : IrpPass::kIntro;
    const std::uint16_t repeat = out_.repeat_group;
    // Only items on the way to the repeat group are opened by walk; the others are expanded whole.
    // In `A,(B)*,C` the stream is opened, A goes to the intro, B to the repeat and C to the
    // ending.
    if (repeat == kIrpNone || !contains(index, repeat, 0) || after_) {
      expand(index, part, pass, bit_coding, depth);
      return;
    }
    const IrpItem& item = tree_.items[index];
    if (item.kind == IrpItemKind::kVariation) {
      const std::uint8_t a = pass_index(pass);
      if (a < item.alternative_count && item.alternatives[a] != kIrpNone) {
        walk(item.alternatives[a], bit_coding, depth + 1);
      } else if (a < item.alternative_count) {
        ended_[part_index(part)] = true;
      }
      return;
    }
    const IrpItem* group = group_at(index);
    if (group == nullptr) {
      broken_ = true;
      return;
    }
    const std::uint16_t inside = group->bit_coding != kIrpNone ? group->bit_coding : bit_coding;
    if (index == repeat) {
      // The required copies close the intro: for `(B)2+`, with a repeat_count of 2, the intro gets
      // B twice and the repeat part once. For `*` the count is 0 and B is in the repeat part
      // alone.
      for (std::uint16_t copy = 0; copy < group->repeat_count; ++copy) {
        for (std::uint16_t i = 0; i < group->count; ++i) {
          expand(child(*group, i), &out_.intro, IrpPass::kIntro, inside, depth + 1);
        }
      }
      for (std::uint16_t i = 0; i < group->count; ++i) {
        expand(child(*group, i), &out_.repeat, IrpPass::kRepeat, inside, depth + 1);
      }
      // A variation with a third alternative gives the group one more copy
      // when the repeats end (Zaptor's `[][T=0][T=1]`).
      if (has_ending_alternative(index, 0)) {
        // Done before after_ is set, so this copy comes ahead of whatever follows the group in the
        // text. If a `[]` stops it, the items after the group are left out of the ending as well.
        for (std::uint16_t i = 0; i < group->count; ++i) {
          expand(child(*group, i), &out_.ending, IrpPass::kEnding, inside, depth + 1);
        }
      }
      // A member and not an argument, so that the change reaches the loops of all the enclosing
      // groups still under way.
      after_ = true;
      return;
    }
    // A group around the repeat group: its contents once.
    for (std::uint16_t i = 0; i < group->count; ++i) walk(child(*group, i), inside, depth + 1);
  }

  const IrpTree& tree_;
  IrpVariants& out_;
  bool after_ = false;
  bool ended_[3] = {};  // a pass (intro, repeat, ending) stopped by `[]`
  bool broken_ = false;
  const char* overflow_ = nullptr;
};

}  // namespace

bool irp_variants(const IrpTree& tree, IrpVariants* variants, char* error, std::size_t error_size) {
  if (error_size > 0) error[0] = '\0';
  // Resetting the counts is enough to use `variants` again: steps at or beyond a part's count are
  // left over and mean nothing.
  variants->intro.count = variants->repeat.count = variants->ending.count = 0;
  variants->repeat_group = kIrpNone;
  for (std::uint16_t& parent : variants->bit_coding_parent) parent = kIrpNone;
  return Splitter(tree, variants).split(error, error_size);
}

// Counts the whole length even when the text is cut short, as snprintf does, which relies on
// irp_print_item returning its full length too. For "16,-4" the result is 2 + 1 + 2 = 5, even with
// a size of 4.
std::size_t irp_print_part(const IrpTree& tree, const IrpPart& part, char* text, std::size_t size) {
  std::size_t length = 0;
  if (size > 0) text[0] = '\0';
  for (std::uint16_t i = 0; i < part.count; ++i) {
    // Held at `size`, so that the pointer never goes beyond the end of the room once `length` has
    // outgrown it.
    const std::size_t at = length < size ? length : size;
    if (i > 0) {
      // The comma goes in only when its terminator fits as well: with a size of 4 it can stand at
      // 2, ending the text at 3, but not at 3.
      if (at + 1 < size) {
        text[at] = ',';
        text[at + 1] = '\0';
      }
      ++length;
    }
    const std::size_t from = length < size ? length : size;
    length += irp_print_item(tree, part.steps[i].item, text + from, size - from);
  }
  return length;
}
