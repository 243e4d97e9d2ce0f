// SPDX-License-Identifier: MIT
#include "irp/tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "irp/decode.h"
#include "irp/parse.h"
#include "irp/print.h"
#include "irp/protocols.h"
#include "irp/render.h"
#include "irp/variants.h"
#include "tree_compare.h"

namespace {

void expect_empty(const IrpTree& tree) {
  EXPECT_EQ(tree.block, nullptr);
  EXPECT_EQ(tree.items, nullptr);
  EXPECT_EQ(tree.names, nullptr);
  EXPECT_EQ(tree.item_count + tree.sequence_count + tree.expression_count + tree.name_count +
                tree.parameter_count + tree.definition_count + tree.bit_coding_count,
            0);
  EXPECT_EQ(tree.stream, kIrpNone);
}

// Texts that fill the parser's room: as many names as it has, and as many
// items, each in a tree of its own.
std::vector<std::string> room_filling_texts() {
  std::string names = "{38k}<1,-1|1,-3>(A:8,-9){";
  for (std::size_t i = 1; i < kIrpMaxNames; ++i) {
    names += (i > 1 ? ",N" : "N") + std::to_string(i) + "=" + std::to_string(i);
  }
  names += "}[A:0..255]";
  // The bit coding takes 6 items, the stream's group 1.
  std::string items = "{38k}<1,-1|1,-3>(";
  for (std::size_t i = 0; i + 7 < kIrpMaxItems; ++i) items += i > 0 ? ",1" : "1";
  items += ")";
  return {names, items};
}

// Each array of a tree is kept whole in its block, apart from any other:
// a copy that outlives its source and a move of it are the text parsed
// again, for every row of the table, every other form and the fullest
// trees the parser makes.
TEST(IrpTree, CopiesAndMovesKeepEveryArrayWhole) {
  std::vector<std::string> texts = room_filling_texts();
  for (std::size_t i = 0; i < irp_protocol_count(); ++i) texts.push_back(irp_protocol_at(i)->irp);
  for (std::size_t i = 0; i < irp_protocol_form_count(); ++i) {
    texts.push_back(irp_protocol_form_at(i)->irp);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto source = parsed(text);
    IrpTree copy;
    ASSERT_TRUE(irp_tree_copy(*source, &copy));
    EXPECT_NE(copy.block, source->block);
    EXPECT_NE(copy.items, source->items);
    source.reset();
    const auto fresh = parsed(text);
    EXPECT_TRUE(same_tree(copy, *fresh));
    EXPECT_EQ(printed(copy), printed(*fresh));

    IrpTree moved(std::move(copy));
    expect_empty(copy);
    IrpTree assigned;
    ASSERT_TRUE(irp_tree_copy(*fresh, &assigned));
    assigned = std::move(moved);  // its own block is let go
    expect_empty(moved);
    EXPECT_TRUE(same_tree(assigned, *fresh));
  }
  const std::vector<std::string> full = room_filling_texts();
  EXPECT_EQ(parsed(full[0])->name_count, kIrpMaxNames);
  EXPECT_EQ(parsed(full[1])->item_count, kIrpMaxItems);
}

// Parsing into a tree that holds another lets the old block go; a parse
// that fails leaves the tree empty, and an empty tree is refused (not
// read) by everything that takes one.
TEST(IrpTree, AFailedParseLeavesAnEmptyTreeThatEveryReaderRefuses) {
  auto tree = parsed("{40k,500}<1,-1|1,-3>(A:4,B:4,-30)[A:0..15,B:0..15]");
  ASSERT_EQ(tree->parameter_count, 2);
  IrpError error;
  ASSERT_TRUE(irp_parse("{38k}<1,-1|1,-3>(C:8,-50)[C:0..255]", tree.get(), &error));
  EXPECT_EQ(printed(*tree), "{38k,1}<1,-1|1,-3>(C:8,-50)[C:0..255]");
  EXPECT_FALSE(irp_parse("{38k}<1,-1|1,-3>(C:8,", tree.get(), &error));
  EXPECT_GT(error.column, 0u);
  expect_empty(*tree);

  const IrpTree made_empty;
  for (const IrpTree* empty : {static_cast<const IrpTree*>(tree.get()), &made_empty}) {
    char why[128];
    auto variants = std::make_unique<IrpVariants>();
    EXPECT_FALSE(irp_variants(*empty, variants.get(), why, sizeof why));
    auto signal = std::make_unique<IrSignal>();
    EXPECT_FALSE(irp_render(*empty, "X", IrpValues{}, signal.get(), nullptr, why, sizeof why));
    auto decoder = std::make_unique<IrpDecoder>();
    EXPECT_FALSE(irp_make_decoder(*empty, "X", decoder.get(), why, sizeof why));
    IrpTree copy;
    EXPECT_TRUE(irp_tree_copy(*empty, &copy));
    EXPECT_EQ(copy.item_count, 0);
  }
}

}  // namespace
