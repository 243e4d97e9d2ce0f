// SPDX-License-Identifier: MIT
// The public IRP database whole (irp/IRP-DATABASE.tsv): every protocol's
// own text parses, and the modulated ones render as an independent
// implementation renders them (irp/irp-db-renders.tsv).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "irp/database_data.h"  // generated: the two files above
#include "irp/expression.h"
#include "irp/parse.h"
#include "irp/render.h"
#include "tsv.h"

namespace {

struct Protocol {
  std::string name;
  std::string irp;
};

std::vector<Protocol> database() {
  std::vector<Protocol> protocols;
  for (const TsvRow& columns : tsv_rows(kIrpDatabaseTsv)) {
    if (columns.size() >= 3) protocols.push_back({columns[0], columns[2]});
  }
  return protocols;
}

std::string parse_error(const std::string& irp, IrpTree* tree) {
  IrpError error;
  if (irp_parse(irp, tree, &error)) return "";
  char text[160];
  irp_format_error(error, text, sizeof text);
  return text;
}

TEST(IrpDatabase, EveryProtocolParses) {
  const std::vector<Protocol> protocols = database();
  EXPECT_EQ(protocols.size(), 219u);
  auto tree = std::make_unique<IrpTree>();
  for (const Protocol& p : protocols) {
    EXPECT_EQ(parse_error(p.irp, tree.get()), "") << p.name << ": " << p.irp;
  }
}

// "D=89,S=236" as values of a tree; false when the tree has no such name.
bool values_of(const IrpTree& tree, const std::string& text, IrpValues* values) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t equals = text.find('=', at);
    if (equals == std::string::npos || equals > end) return false;
    const int name = irp_name_index(tree, text.substr(at, equals - at));
    if (name < 0) return false;
    values->value[name] = std::stoll(text.substr(equals + 1, end - equals - 1));
    values->known[name] = true;
    at = end + 1;
  }
  return true;
}

// The CCF of a render, or why there is none.
std::string rendered(const IrpTree& tree, const std::string& parameters) {
  IrpValues values;
  if (!values_of(tree, parameters, &values)) return "no such parameter: " + parameters;
  char error[160];
  if (!irp_complete_values(tree, "X", &values, error, sizeof error)) return error;
  char line[kMaxCcfText];
  bool dropped = false;
  const std::size_t length =
      irp_render_ccf(tree, "X", values, line, sizeof line, &dropped, error, sizeof error);
  return length != 0 ? std::string(line, length) : std::string(error);
}

// Not every render matches yet: the floor keeps those that do.
TEST(IrpDatabase, RendersMatchTheIndependentImplementation) {
  std::map<std::string, std::string> irp_of;
  for (const Protocol& p : database()) irp_of[p.name] = p.irp;
  auto tree = std::make_unique<IrpTree>();
  int modulated = 0;
  for (const TsvRow& row : tsv_rows(kIrpDbRendersTsv)) {
    ASSERT_EQ(row.size(), 4u);
    ASSERT_EQ(irp_of.count(row[0]), 1u) << row[0];
    if (!parse_error(irp_of[row[0]], tree.get()).empty() || !(tree->carrier_hz > 0)) continue;
    ++modulated;
    const std::string ccf = rendered(*tree, row[2]);
    EXPECT_EQ(ccf, row[3]) << row[0] << " " << row[1] << " " << row[2];
  }
  EXPECT_EQ(modulated, 416);
}

}  // namespace
