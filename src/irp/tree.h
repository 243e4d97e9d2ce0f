// SPDX-License-Identifier: MIT
// A protocol's IRP text in compiled form: arrays of plain records that
// point at each other by index. The parser fills one; render and decode
// only read it, so one compiled row serves every call at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The parser's room, and so the most a tree holds: the public IRP
// database's largest use 77 items (XMPff), 102 expressions and 26 names
// (Fujitsu_Aircon_old); about half as much again. A tree itself keeps
// only what it uses, since every row is kept compiled for the whole run.
inline constexpr std::size_t kIrpMaxNames = 40;  // parameters and definitions
inline constexpr std::size_t kIrpNameRoom = 16;  // a name's bytes, terminator included
inline constexpr std::size_t kIrpMaxExpressions = 160;
inline constexpr std::size_t kIrpMaxItems = 120;
inline constexpr std::size_t kIrpMaxSequence = 120;
inline constexpr std::size_t kIrpMaxBitCodings = 4;  // the general one and group-local ones
inline constexpr std::size_t kIrpMaxSymbols = 16;
inline constexpr std::size_t kIrpMaxAlternatives = 3;

// "No index": an absent expression, bit coding or alternative.
inline constexpr std::uint16_t kIrpNone = 0xFFFF;

enum class IrpOp : std::uint8_t {
  kNumber,      // `number`
  kName,        // `name`: a parameter or a definition
  kNegate,      // -a
  kComplement,  // ~a
  kNot,         // !a
  kBitCount,    // #a
  kPower,       // a ** b
  kMultiply,
  kDivide,
  kModulo,
  kAdd,
  kSubtract,
  kShiftLeft,   // a << b
  kShiftRight,  // a >> b
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kEqual,
  kNotEqual,
  kAnd,          // a & b
  kXor,          // a ^ b
  kOr,           // a | b
  kLogicalAnd,   // a && b
  kLogicalOr,    // a || b
  kConditional,  // a ? b : c
  kField,        // a:b:c, (a >> c) & ((1 << b) - 1); c may be kIrpNone (0). b < 0 reverses.
  kShift,        // a::c, a >> c
};

struct IrpExpression {
  IrpOp op = IrpOp::kNumber;
  std::uint8_t name = 0;       // kName: index into IrpTree::names
  std::uint16_t a = kIrpNone;  // operands, indices into IrpTree::expressions
  std::uint16_t b = kIrpNone;
  std::uint16_t c = kIrpNone;
  std::int64_t number = 0;  // kNumber
};

// What a duration counts: the general part's unit, or an absolute time.
enum class IrpUnit : std::uint8_t { kUnits, kMicroseconds, kMilliseconds, kPeriods };

enum class IrpItemKind : std::uint8_t {
  kFlash,       // on for `amount` `unit`
  kGap,         // off for `amount` `unit`
  kExtent,      // off until `amount` `unit` since the last extent (or the start)
  kField,       // a bit field sent through the bit coding in force
  kGroup,       // a parenthesised stream, maybe repeated, maybe with its own bit coding
  kVariation,   // [a][b][c]: one alternative per pass (first, repeat, ending)
  kAssignment,  // name = expression
};

// How often a group is sent. kCount sends it `repeat_count` times;
// kCountOrMore `repeat_count` times and then like kStar.
enum class IrpRepeat : std::uint8_t { kOnce, kStar, kPlus, kCount, kCountOrMore };

// The widest field first, so that an item packs into 40 bytes: the table
// keeps thousands.
struct IrpItem {
  // kFlash, kGap, kExtent: a positive amount (the sign is the kind).
  double amount = 0;
  IrpUnit unit = IrpUnit::kUnits;

  IrpItemKind kind = IrpItemKind::kFlash;  // which of the fields are its

  // kField: value:width:offset, each an expression (offset kIrpNone for 0).
  std::uint16_t value = kIrpNone;
  std::uint16_t width = kIrpNone;
  std::uint16_t offset = kIrpNone;
  bool complement = false;  // ~value:width
  bool reversed = false;    // the width was written negative: bits go in the other order

  // kGroup: its items are sequence[first .. first + count); bit_coding is an
  // index into IrpTree::bit_codings, or kIrpNone to use the enclosing one.
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  std::uint16_t bit_coding = kIrpNone;
  IrpRepeat repeat = IrpRepeat::kOnce;
  std::uint16_t repeat_count = 1;

  // kVariation: each alternative is a kGroup item (once, no bit coding of its
  // own), or kIrpNone for `[]`; alternative_count is how many were written.
  std::uint16_t alternatives[kIrpMaxAlternatives] = {kIrpNone, kIrpNone, kIrpNone};
  std::uint8_t alternative_count = 0;

  // kAssignment: names[target] = expression `value`.
  std::uint8_t target = 0;
};

// How bits are sent: 2 symbols carry one bit each, 4 carry two, 16 four.
// Each symbol is a kGroup item (durations, or fields sent with the
// enclosing bit coding, as Zenith's `<1:2|2:2>`).
struct IrpBitCoding {
  std::uint8_t symbol_count = 0;
  std::uint16_t symbols[kIrpMaxSymbols] = {};
};

// A parameter list entry: `name:min..max=default`, `@` for memory.
struct IrpParameter {
  std::uint8_t name = 0;
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::uint16_t default_value = kIrpNone;  // an expression, or none: the parameter is required
  bool memory = false;
};

struct IrpDefinition {
  std::uint8_t name = 0;
  std::uint16_t value = 0;  // an expression
};

// Each array holds its count of records, in one block the tree owns, made
// when the tree is parsed or copied. A tree made empty has no block, null
// arrays and every count 0.
struct IrpTree {
  // General part.
  double carrier_hz = 38000;  // 0 for `0k`
  double unit = 1;            // the time unit: microseconds, or carrier periods (`1p`)
  bool unit_in_periods = false;
  bool msb = false;
  double duty_cycle = 0;  // 0 when not given; CCF drops it

  // bit_codings[0] is the protocol's own; the rest are group-local.
  const IrpBitCoding* bit_codings = nullptr;
  std::uint8_t bit_coding_count = 0;

  const IrpItem* items = nullptr;
  std::uint16_t item_count = 0;
  // Groups' contents: runs of item indices.
  const std::uint16_t* sequence = nullptr;
  std::uint16_t sequence_count = 0;
  const IrpExpression* expressions = nullptr;
  std::uint16_t expression_count = 0;

  // Every name the text uses, in order of first appearance.
  const char (*names)[kIrpNameRoom] = nullptr;
  std::uint8_t name_count = 0;

  // In the order the parameter list writes them: the order they are shown.
  const IrpParameter* parameters = nullptr;
  std::uint8_t parameter_count = 0;
  const IrpDefinition* definitions = nullptr;
  std::uint8_t definition_count = 0;

  // The bare IR stream: a kGroup item.
  std::uint16_t stream = kIrpNone;

  // What the arrays point into.
  std::unique_ptr<unsigned char[]> block;

  IrpTree() = default;
  // A moved-from tree is left empty.
  IrpTree(IrpTree&& other) noexcept;
  IrpTree& operator=(IrpTree&& other) noexcept;
  // A copy makes a block: irp_tree_copy, where it is meant.
  IrpTree(const IrpTree&) = delete;
  IrpTree& operator=(const IrpTree&) = delete;
};

// Gives `tree` a block of its own holding, count for count, what its
// arrays point at now (another tree's block, or the parser's room), and
// points them there. False, with `tree` made empty, when there is no memory for it.
bool irp_tree_own(IrpTree* tree);

// Makes `to` a copy of `from` with a block of its own; false, with `to`
// empty, when there is no memory for it.
bool irp_tree_copy(const IrpTree& from, IrpTree* to);

// Values by name index (IrpTree::names); `known` marks those set.
struct IrpValues {
  std::int64_t value[kIrpMaxNames] = {};
  bool known[kIrpMaxNames] = {};
};
