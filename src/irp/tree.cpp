// SPDX-License-Identifier: MIT
#include "irp/tree.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// The block is filled with memcpy and freed as bytes.
static_assert(std::is_trivially_copyable_v<IrpBitCoding> && std::is_trivially_copyable_v<IrpItem> &&
              std::is_trivially_copyable_v<IrpExpression> &&
              std::is_trivially_copyable_v<IrpParameter> &&
              std::is_trivially_copyable_v<IrpDefinition>);

// Everything but the block, as it stands.
void copy_fields(const IrpTree& from, IrpTree* to) {
  // The array pointers are copied as they stand, so `to` shares the storage of `from` until
  // irp_tree_own gives it a block. A field added to IrpTree but not listed here would be lost by
  // every move and copy.
  to->carrier_hz = from.carrier_hz;
  to->unit = from.unit;
  to->unit_in_periods = from.unit_in_periods;
  to->msb = from.msb;
  to->duty_cycle = from.duty_cycle;
  to->bit_codings = from.bit_codings;
  to->bit_coding_count = from.bit_coding_count;
  to->items = from.items;
  to->item_count = from.item_count;
  to->sequence = from.sequence;
  to->sequence_count = from.sequence_count;
  to->expressions = from.expressions;
  to->expression_count = from.expression_count;
  to->names = from.names;
  to->name_count = from.name_count;
  to->parameters = from.parameters;
  to->parameter_count = from.parameter_count;
  to->definitions = from.definitions;
  to->definition_count = from.definition_count;
  to->stream = from.stream;
}

// Where each array goes in a block, widest records first so that none
// needs padding before it; `size` is the whole block's.
struct Layout {
  std::size_t items = 0, expressions = 0, parameters = 0, definitions = 0, bit_codings = 0,
              sequence = 0, names = 0, size = 0;

  explicit Layout(const IrpTree& t) {
    place(&items, alignof(IrpItem), sizeof(IrpItem) * t.item_count);
    place(&expressions, alignof(IrpExpression), sizeof(IrpExpression) * t.expression_count);
    place(&parameters, alignof(IrpParameter), sizeof(IrpParameter) * t.parameter_count);
    place(&definitions, alignof(IrpDefinition), sizeof(IrpDefinition) * t.definition_count);
    place(&bit_codings, alignof(IrpBitCoding), sizeof(IrpBitCoding) * t.bit_coding_count);
    place(&sequence, alignof(std::uint16_t), sizeof(std::uint16_t) * t.sequence_count);
    place(&names, 1, kIrpNameRoom * t.name_count);
  }

  void place(std::size_t* offset, std::size_t align, std::size_t bytes) {
    // Rounds the running size up to the next multiple of `align` before placing the array: 10 with
    // an alignment of 4 becomes (10 + 3) / 4 * 4 = 12, and 12 stays 12.
    size = (size + align - 1) / align * align;
    *offset = size;
    size += bytes;
  }
};

// `count` records from `from` (which may be null when count is 0) to
// `block + offset`, as `T`.
template <typename T>
const T* put(unsigned char* block, std::size_t offset, const T* from, std::size_t count) {
  // memcpy may not be given a null pointer, even for zero bytes.
  if (count > 0) std::memcpy(block + offset, from, sizeof(T) * count);
  // With a count of 0 this still gives a pointer that is not null, perhaps just past the block's
  // end, so readers must go by the count.
  return reinterpret_cast<const T*>(block + offset);
}

}  // namespace

IrpTree::IrpTree(IrpTree&& other) noexcept { *this = std::move(other); }

IrpTree& IrpTree::operator=(IrpTree&& other) noexcept {
  // Without this, the reset of `other` below would wipe the tree's own fields.
  if (this == &other) return *this;
  copy_fields(other, this);
  // Frees the block this tree had. The bytes of the block taken over stay where they are, so the
  // pointers copied above remain good.
  block = std::move(other.block);
  copy_fields(IrpTree{}, &other);
  return *this;
}

bool irp_tree_own(IrpTree* tree) {
  const Layout at(*tree);
  // Never empty, so that no array of an owned tree is null.
  std::unique_ptr<unsigned char[]> block(
      new (std::nothrow) unsigned char[at.size > 0 ? at.size : 1]);
  if (block == nullptr) {
    *tree = IrpTree{};
    return false;
  }
  unsigned char* b = block.get();
  // Each source pointer is read before it is replaced. The arrays may lie in the tree's own old
  // block, which is why `block` is assigned only after the last put.
  tree->items = put(b, at.items, tree->items, tree->item_count);
  tree->expressions = put(b, at.expressions, tree->expressions, tree->expression_count);
  tree->parameters = put(b, at.parameters, tree->parameters, tree->parameter_count);
  tree->definitions = put(b, at.definitions, tree->definitions, tree->definition_count);
  tree->bit_codings = put(b, at.bit_codings, tree->bit_codings, tree->bit_coding_count);
  tree->sequence = put(b, at.sequence, tree->sequence, tree->sequence_count);
  using Name = char[kIrpNameRoom];
  tree->names = put<Name>(b, at.names, tree->names, tree->name_count);
  tree->block = std::move(block);
  return true;
}

bool irp_tree_copy(const IrpTree& from, IrpTree* to) {
  if (to == &from) return true;
  *to = IrpTree{};
  // `to` has just been emptied, which freed its old block, so the arrays of `from` must not point
  // into that one. From here `to` borrows the arrays of `from`, and irp_tree_own replaces them
  // with copies or empties `to`.
  copy_fields(from, to);
  return irp_tree_own(to);
}
