// SPDX-License-Identifier: MIT
// A compiled tree back to IRP text, in one canonical form: no blanks or
// comments, the general part as {carrier,unit[,msb][,duty%]}, numbers in
// their shortest exact form, and only the parentheses an expression needs.
// irp_parse of the text gives the same tree, so a stage's result can be
// compared as text in a test. No I/O, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "irp/tree.h"

// Each writes into `text` (room for `size` bytes, always terminated when
// size > 0, cut to fit) and returns the length of the whole text, as
// snprintf does: the text is complete when the result is below `size`.

// The whole protocol: "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,...)[D:0..255,...]".
std::size_t irp_print(const IrpTree& tree, char* text, std::size_t size);

// One expression: "255-D", "(D^S^F):8", "~Y:1:1".
std::size_t irp_print_expression(const IrpTree& tree, std::uint16_t expression, char* text,
                                 std::size_t size);

// One item as it stands in a stream: "16", "-8", "^108m", "~F:8", a group
// with its bit coding and repeat marker, "[10][5]", "T=1-T".
std::size_t irp_print_item(const IrpTree& tree, std::uint16_t item, char* text, std::size_t size);

// The general part, "{38.4k,564}"; the definitions, "{C=...,S=135}" ("" for
// none); the parameter list, "[D:0..255,S:0..255=255-D,F:0..255]" ("" for
// none).
std::size_t irp_print_general_part(const IrpTree& tree, char* text, std::size_t size);
std::size_t irp_print_definitions(const IrpTree& tree, char* text, std::size_t size);
std::size_t irp_print_parameters(const IrpTree& tree, char* text, std::size_t size);

// A number as IRP writes it, shortest first: 38400 with scale 3 is "38.4"
// (kilohertz), 4.5 with scale 0 is "4.5".
std::size_t irp_print_decimal(double value, int scale, char* text, std::size_t size);
