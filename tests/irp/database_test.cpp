// SPDX-License-Identifier: MIT
// The public IRP database whole (irp/IRP-DATABASE.tsv): every protocol's
// own text parses, and the modulated ones render as an independent
// implementation renders them (irp/irp-db-renders.tsv).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "irp/database_data.h"  // generated: the two files above
#include "irp/decode.h"
#include "irp/expression.h"
#include "irp/parse.h"
#include "irp/protocols.h"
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

// A CCF line as durations, as a learner would give the code back.
bool signal_of_ccf(const std::string& line, IrSignal* signal) {
  std::istringstream in(line);
  std::vector<unsigned> words;
  for (std::string word; in >> word;)
    words.push_back(static_cast<unsigned>(std::stoul(word, nullptr, 16)));
  if (words.size() < 4 || words[1] == 0) return false;
  const double period = words[1] * 0.241246;
  signal->frequency_hz = 1e6 / period;
  signal->once_length = 2 * words[2];
  signal->repeat_length = 2 * words[3];
  if (words.size() != 4 + signal->once_length + signal->repeat_length) return false;
  for (std::size_t i = 4; i < words.size(); ++i) signal->durations[i - 4] = words[i] * period;
  return true;
}

// The CCF of a row of the table with decoded values.
std::string rendered_row(const IrpDecode& decode) {
  const IrpProtocol* row = irp_protocol_at(static_cast<std::size_t>(decode.row));
  IrpValues values;
  for (std::uint8_t n = 0; n < decode.value_count; ++n) {
    values.value[row->tree.parameters[n].name] = decode.values[n];
    values.known[row->tree.parameters[n].name] = true;
  }
  char error[160];
  if (!irp_complete_values(row->tree, row->name, &values, error, sizeof error)) return error;
  char line[kMaxCcfText];
  bool dropped = false;
  const std::size_t length = irp_render_ccf(row->tree, row->name, values, line, sizeof line,
                                            &dropped, error, sizeof error);
  return length != 0 ? std::string(line, length) : std::string(error);
}

// Whether code `a`'s bursts are those `b` sends from its start (its once
// part, then its repeat part over and over), the last gap free.
bool sent_alike(const std::string& a, const std::string& b) {
  const auto words = [](const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    return w;
  };
  const std::vector<std::string> x = words(a), y = words(b);
  if (x.size() < 6 || y.size() < 6 || x[1] != y[1]) return false;
  const std::size_t once = 2 * std::stoul(y[2], nullptr, 16);
  const std::size_t repeat = 2 * std::stoul(y[3], nullptr, 16);
  if (y.size() != 4 + once + repeat) return false;
  for (std::size_t i = 0; i + 1 < x.size() - 4; ++i) {
    std::size_t at = i;
    if (at >= once) {
      if (repeat == 0) return false;
      at = once + (at - once) % repeat;
    }
    if (x[4 + i] != y[4 + at]) return false;
  }
  return true;
}

// Every render of the database decodes back: to its own protocol and
// values, or to a row whose render with the decoded values is the very
// same code. The protocols that do not are listed, each with why.
TEST(IrpDatabase, EveryRenderDecodesBack) {
  const std::set<std::string> known_misses = {
      // No decoder: a duration given by a name.
      "B&O",
      "B&O repeat",
      // A row of the table reads the first frame and is named before the
      // database's row that reads the whole code (the added row is in `also`).
      "Aiwa2",
      "Anthem_relaxed",
      "Audiovox",
      "CanalSatLD",
      "DirecTV_P1",
      "JVC_squashed",
      "NECx1-f16",
      "NECx3",
      "Ortek_NEClike",
      "Proton-40",
      "Roku",
      "SonyDSP",
      "SonyDSP_relaxed",
      // One part of a table row's code: the whole row is named.
      "JVC{2}",
  };
  auto signal = std::make_unique<IrSignal>();
  std::set<std::string> missed;
  for (const TsvRow& row : tsv_rows(kIrpDbRendersTsv)) {
    const IrpProtocol* own = irp_find_protocol(row[0]);
    ASSERT_NE(own, nullptr) << row[0];
    if (own->unmodulated || !signal_of_ccf(row[3], signal.get())) continue;
    IrpDecode decode;
    const bool named = irp_decode(*signal, &decode);
    std::string values;
    if (named) {
      const IrpProtocol* found = irp_protocol_at(static_cast<std::size_t>(decode.row));
      const IrpTree& tree = found->tree;
      for (std::uint8_t n = 0; n < decode.value_count; ++n) {
        values += (n > 0 ? "," : "") + std::string(tree.names[tree.parameters[n].name]) + "=" +
                  std::to_string(decode.values[n]);
      }
      // The render's values are all among the decode's.
      bool same = irp_same_name(found->name, row[0]);
      std::istringstream given(row[2]);
      for (std::string value; same && std::getline(given, value, ',');) {
        same = ("," + values + ",").find("," + value + ",") != std::string::npos;
      }
      if (same || sent_alike(row[3], rendered_row(decode))) continue;
    }
    missed.insert(row[0]);
    if (known_misses.count(row[0]) == 0) {
      ADD_FAILURE() << row[0] << " " << row[2] << " decodes as "
                    << (named ? irp_protocol_at(static_cast<std::size_t>(decode.row))->name
                              : "unknown")
                    << " " << values;
    }
  }
  for (const std::string& name : known_misses) EXPECT_EQ(missed.count(name), 1u) << name;
}

}  // namespace
