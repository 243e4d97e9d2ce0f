// SPDX-License-Identifier: MIT
// The value of a compiled expression, and a protocol's parameters made
// whole: defaults filled in, ranges checked. 64-bit integers throughout;
// no I/O, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "irp/tree.h"

// Why an evaluation gave no value.
enum class IrpEvaluationError : std::uint8_t {
  kNone,
  kNoValue,         // a name that is neither known nor defined (`name` says which)
  kDivisionByZero,  // a / 0 or a % 0
  kNegativeShift,   // a << b, a >> b, a::b or a field's offset with b < 0
  kNegativePower,   // a ** b with b < 0
  kTooDeep,         // definitions within definitions past kIrpMaxEvaluationDepth (a cycle)
  kBadExpression,   // an index out of the tree, an operand missing
};

struct IrpEvaluationFailure {
  IrpEvaluationError error = IrpEvaluationError::kNone;
  std::uint8_t name = 0;  // kNoValue: the name
};

// How deep expressions and the definitions they name may nest.
inline constexpr int kIrpMaxEvaluationDepth = 200;

// The value of expression `expression` of `tree`. A name is its value in
// `values` when known, else its definition's value (worked out where it
// is used, from the same values). Arithmetic wraps at 64 bits; `a / b`
// and `a % b` truncate as in C; `>>` and `a::b` keep the sign; shifts of
// 64 or more give 0 (or -1 for a negative value shifted right). `a:w:o`
// is (a >> o) & (2^w - 1) for w of 0..64, the w bits reversed when w < 0.
// False when there is no value (see IrpEvaluationError).
bool irp_evaluate(const IrpTree& tree, std::uint16_t expression, const IrpValues& values,
                  std::int64_t* result);
bool irp_evaluate(const IrpTree& tree, std::uint16_t expression, const IrpValues& values,
                  std::int64_t* result, IrpEvaluationFailure* failure);

// "X has no value", "division by zero", ... into `text`; returns the length.
std::size_t irp_describe_failure(const IrpTree& tree, const IrpEvaluationFailure& failure,
                                 char* text, std::size_t size);

// The low `width` bits of `value` (0..64; 64 keeps them all).
// IRP's arithmetic on 64-bit values, as irp_evaluate works it, for the
// decoder's compiled checks to agree with it to the bit: two's complement
// wrap without signed overflow, shifts that sign-fill, a bit count, and
// one binary operator (false with the error where it has no value: a
// negative power or shift, a division by zero, no binary operator).
std::int64_t irp_wrap(std::uint64_t value);
std::int64_t irp_shift_right(std::int64_t value, std::int64_t count);
int irp_bit_count(std::int64_t value);
bool irp_binary(IrpOp op, std::int64_t a, std::int64_t b, std::int64_t* out,
                IrpEvaluationError* error);

std::uint64_t irp_low_bits(std::int64_t value, int width);
// The low `width` bits of `value` in the other order (width 0..64).
std::uint64_t irp_reverse_bits(std::uint64_t value, int width);

// The index into tree.parameters of the parameter named by `name` (an
// index into tree.names), or -1.
int irp_parameter_index(const IrpTree& tree, std::uint8_t name);

// The definition of a name: an index into tree.definitions, or -1.
int irp_definition_index(const IrpTree& tree, std::uint8_t name);

// Makes given values whole for a render: checks each known value against
// the parameter list and fills the defaults of those not given (a default
// may use other parameters, in any order). False with a one-line error in
// `error` (room for `error_size`), naming the protocol as `protocol`:
//   "RC5 takes no S"                          a known value that is no parameter
//   "D=300 is out of range 0..255 for NEC1"   a value outside its range
//   "NEC1 needs F"                            a parameter without value or default
//   "the default S=-1 is out of range 0..255 for X"
//   "X: the default of S has no value (a cycle?)"
// Parameters are checked in the order the parameter list gives them; values of
// names that are not parameters first. A tree without a parameter list
// takes any values and checks nothing.
bool irp_complete_values(const IrpTree& tree, std::string_view protocol, IrpValues* values,
                         char* error, std::size_t error_size);
