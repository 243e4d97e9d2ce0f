// SPDX-License-Identifier: MIT
#include "irp/protocols.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "irp/parse.h"
#include "irp/protocol_data.h"  // generated: the data files
#include "tsv.h"

namespace {

// The protocol list is the table's rows followed by the database's rows marked "no" in their
// fourth column, each group in file order. Row i of the added group therefore sits at rows.size()
// + i.
TEST(IrpProtocols, EveryRowInTableOrder) {
  const std::vector<TsvRow> rows = tsv_rows(kIrpProtocolsTsv);
  std::vector<TsvRow> added;
  for (const TsvRow& row : tsv_rows(kIrpDatabaseTsv)) {
    if (row[3] == "no") added.push_back(row);
  }
  // Fatal on a mismatch, since the loops below index by these two sizes.
  ASSERT_EQ(irp_protocol_count(), rows.size() + added.size());
  // Then the database's rows the table lacks, in its order, with its facts.
  for (std::size_t i = 0; i < added.size(); ++i) {
    const IrpProtocol* row = irp_protocol_at(rows.size() + i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, added[i][0]);
    EXPECT_EQ(row->irp, added[i][2]);
    EXPECT_TRUE(row->from_database && row->in_database);
    EXPECT_EQ(row->unmodulated, !(row->tree.carrier_hz > 0)) << row->name;
    // Each flag is expected only for one exact word in its column, so any other text leaves it
    // clear. The never_decoded column reads the other way round: there it is "false" that sets the
    // flag.
    EXPECT_EQ(row->facts.decode_only, added[i][4] == "true") << row->name;
    EXPECT_EQ(row->facts.never_decoded, added[i][5] == "false") << row->name;
    EXPECT_EQ(row->facts.reject_repeatless, added[i][13] == "true") << row->name;
  }
  EXPECT_EQ(irp_protocol_at(irp_protocol_count()), nullptr);
  // Without a lower bound, a table that read as empty would let the loop below pass with nothing
  // checked.
  ASSERT_GE(rows.size(), 60u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i][0]);
    const IrpProtocol* row = irp_protocol_at(i);
    ASSERT_NE(row, nullptr);
    // The index must equal the position, because the spelling test further down compares indexes
    // to tell which row comes first.
    EXPECT_EQ(row->index, i);
    EXPECT_EQ(row->name, rows[i][0]);
    EXPECT_EQ(row->irp, rows[i][2]);
    EXPECT_EQ(row->note, rows[i].size() > 3 ? rows[i][3] : "");
    EXPECT_NE(row->tree.stream, kIrpNone);
    // The table's own rows must have a carrier, unlike the database rows above, which may be
    // unmodulated.
    EXPECT_GT(row->tree.carrier_hz, 0);
    EXPECT_GT(row->tree.parameter_count, 0);
  }
  EXPECT_STREQ(irp_protocol_at(0)->name, "NEC1");
}

TEST(IrpProtocols, AlsoCalledSpellings) {
  const IrpProtocol* replay = irp_find_protocol("Replay");
  ASSERT_NE(replay, nullptr);
  ASSERT_EQ(replay->also_called_count, 2);
  EXPECT_STREQ(replay->also_called[0], "RC6-6-24");
  EXPECT_STREQ(replay->also_called[1], "RC6A");
  EXPECT_EQ(irp_find_protocol("NEC1")->also_called_count, 0);
}

// Every row's name and also-called spellings, in upper and lower case,
// find the first row in table order that has that spelling: the lookup
// must agree with reading the table row by row.
TEST(IrpProtocols, EverySpellingFindsTheFirstRowWithIt) {
  // Compares without regard to case. The casts to unsigned char matter because tolower is
  // undefined for a negative char.
  const auto same = [](const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  };
  // The plain reference for the lookup: a scan in table order that tries a row's name and then its
  // other spellings before moving to the next row.
  const auto first_with = [&](const std::string& spelling) -> const IrpProtocol* {
    for (std::size_t i = 0; i < irp_protocol_count(); ++i) {
      const IrpProtocol* row = irp_protocol_at(i);
      if (same(spelling, row->name)) return row;
      for (std::uint8_t a = 0; a < row->also_called_count; ++a) {
        if (same(spelling, row->also_called[a])) return row;
      }
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < irp_protocol_count(); ++i) {
    const IrpProtocol* row = irp_protocol_at(i);
    std::vector<std::string> names = {row->name};
    for (std::uint8_t a = 0; a < row->also_called_count; ++a) names.push_back(row->also_called[a]);
    for (const std::string& name : names) {
      std::string lower = name, upper = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (const std::string& spelling : {name, lower, upper}) {
        SCOPED_TRACE(spelling);
        const IrpProtocol* first = first_with(spelling);
        ASSERT_NE(first, nullptr);
        // An earlier row may share the spelling, so the first match can come before the row the
        // spelling was taken from, but never after it.
        EXPECT_LE(first->index, row->index);
        IrpProtocolName result;
        ASSERT_TRUE(irp_find_protocol(spelling, &result));
        EXPECT_EQ(result.protocol, first);
      }
    }
  }
}

// Turns a lookup into text that one comparison can check: the row's name, then each value the
// spelling fixed, in the order of the tree's names. "nec1-Y2" gives "NEC1-Yamaha Y=2", and a
// failed lookup gives "none" after checking that the result's protocol is null.
std::string found(const std::string& name) {
  IrpProtocolName result;
  if (!irp_find_protocol(name, &result)) {
    EXPECT_EQ(result.protocol, nullptr);
    return "none";
  }
  std::string text = result.protocol->name;
  const IrpTree& tree = result.protocol->tree;
  for (std::uint8_t n = 0; n < kIrpMaxNames; ++n) {
    if (!result.fixed.known[n]) continue;
    // A known value past the tree's last name would belong to no name of this protocol.
    EXPECT_LT(n, tree.name_count);
    text += std::string(" ") + tree.names[n] + "=" + std::to_string(result.fixed.value[n]);
  }
  return text;
}

TEST(IrpProtocols, FindsEverySpellingInAnyCase) {
  struct Case {
    const char* name;
    const char* found;
  };
  // The "none" rows show that the whole spelling has to match: a prefix such as "RC", a trailing
  // space or newline, and a missing or non-numeric value after "unit=" are all refused.
  const Case cases[] = {
      {"NEC1", "NEC1"},
      {"nec1", "NEC1"},
      {"necX1", "NECx1"},
      {"NEC", "NEC"},
      {"nec", "NEC"},
      {"RC6A", "Replay"},
      {"rc6-6-24", "Replay"},
      {"RC6-6-32", "MCE"},
      {"motorola", "Blaupunkt"},
      {"GI Cable", "G.I.Cable"},
      {"g.i.cable", "G.I.Cable"},
      {"DirecTV", "DirecTV_P3"},
      {"RCMM32", "Nokia32"},
      {"rca(old)", "RCA(Old)"},
      {"JVC{2}", "JVC{2}"},
      {"denon{1}", "Denon{1}"},
      {"NEC1-Yamaha", "NEC1-Yamaha"},
      {"NEC1-y1", "NEC1-Yamaha Y=1"},
      {"nec1-Y2", "NEC1-Yamaha Y=2"},
      {"NEC1-y3", "NEC1-Yamaha Y=3"},
      {"Tivo", "Tivo"},
      {"Tivo unit=5", "Tivo U=5"},
      {"TIVO UNIT=15", "Tivo U=15"},
      {"Tivo unit=99", "Tivo U=99"},  // the range check comes with the other values
      {"Tivo unit=", "none"},
      {"Tivo unit=x", "none"},
      {"Tivo unit=5 ", "none"},
      {"Tivo unit", "none"},
      {"NEC1-y4", "none"},
      {"NEC1-y", "none"},
      {"NEC3", "none"},
      {"NEC1 ", "none"},
      {"", "none"},
      {"RC", "none"},
      {"Sony", "none"},
      {"JVC\n", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.name), c.found);
  }
  EXPECT_EQ(irp_find_protocol("nec1"), irp_protocol_at(0));
  EXPECT_EQ(irp_find_protocol("NEC1-y1"), nullptr);  // it fixes a value
  EXPECT_EQ(irp_find_protocol("nothing"), nullptr);
}

// "a, b" as {"a", "b"}.
std::vector<std::string> comma_list(const std::string& text) {
  // Only leading spaces are stripped, so "a ,b" gives "a " with its space, which the exact
  // comparison below then rejects. An empty text or a trailing comma yields an empty item for the
  // same reason, and nothing is dropped silently.
  std::vector<std::string> items;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    items.push_back(item);
    if (comma == std::string::npos) return items;
    at = comma + 1;
  }
}

// Every name in the names and preferences files is a row of the table,
// written as the table writes it: a typo would silently drop a line.
TEST(IrpProtocols, DataFilesNameRowsOfTheTable) {
  // The lookup ignores case and accepts other spellings, so finding a row is not enough. "nec1"
  // finds NEC1 but fails here, because the name must equal the row's own.
  const auto exact_row = [](const std::string& name) {
    const IrpProtocol* row = irp_find_protocol(name);
    return row != nullptr && name == row->name;
  };
  const std::vector<TsvRow> names = tsv_rows(kIrpNamesTsv);
  EXPECT_EQ(names.size(), kIrpNamesTsvRows);
  for (const TsvRow& row : names) {
    SCOPED_TRACE(row[0]);
    ASSERT_GE(row.size(), 2u);
    if (row[1] == "0k") {
      // Sent without a carrier: no row, and said so in any case.
      EXPECT_TRUE(irp_unmodulated_name(row[0]));
      std::string other_case = row[0];
      for (char& c : other_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(irp_unmodulated_name(other_case));
      EXPECT_EQ(irp_find_protocol(row[0]), nullptr);
      // One extra letter must stop the match, which shows that the whole name is compared and not
      // just its start.
      EXPECT_FALSE(irp_unmodulated_name(row[0] + "x"));
      continue;
    }
    EXPECT_TRUE(exact_row(row[1])) << row[1];
    std::string spelling = row[0];
    // A spelling with a braced part stands for several, so the braces and what they hold are
    // replaced by the digit 1 to make one that can be looked up.
    const std::size_t open = spelling.find('{');
    if (open != std::string::npos) spelling.replace(open, spelling.find('}') - open + 1, "1");
    IrpProtocolName result;
    EXPECT_TRUE(irp_find_protocol(spelling, &result)) << spelling;
    EXPECT_NE(result.protocol, nullptr);
    if (result.protocol != nullptr) {
      EXPECT_EQ(result.protocol->name, row[1]);
    }
  }
  const std::vector<TsvRow> preferences = tsv_rows(kIrpPreferencesTsv);
  EXPECT_EQ(preferences.size(), kIrpPreferencesTsvRows);
  for (const TsvRow& row : preferences) {
    SCOPED_TRACE(row[0]);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_TRUE(exact_row(row[0]));
    const std::vector<std::string> others = comma_list(row[1]);
    for (const std::string& other : others) {
      EXPECT_TRUE(exact_row(other)) << other;
      // A name that is no row was reported above, and its lookup may be null, so the pair is
      // compared only when both are found.
      if (exact_row(row[0]) && exact_row(other)) {
        EXPECT_TRUE(irp_preferred_over(*irp_find_protocol(row[0]), *irp_find_protocol(other)));
      }
    }
    // The IRP database's prefer-over facts may add to the file's.
    EXPECT_GE(irp_find_protocol(row[0])->preferred_over_count, others.size());
  }
}

// Preference must run one way: a row preferred over another is not also less preferred, and no row
// beats itself.
TEST(IrpProtocols, PreferencesAreAnOrder) {
  const auto nec1 = irp_find_protocol("NEC1");
  const auto nec = irp_find_protocol("NEC");
  const auto f16 = irp_find_protocol("NEC1-f16");
  EXPECT_TRUE(irp_preferred_over(*nec1, *nec));
  EXPECT_TRUE(irp_preferred_over(*nec1, *f16));
  EXPECT_FALSE(irp_preferred_over(*nec, *nec1));
  EXPECT_FALSE(irp_preferred_over(*f16, *nec1));
  EXPECT_FALSE(irp_preferred_over(*nec1, *nec1));
  // No row is preferred over itself, by any chain of preferences.
  const std::size_t n = irp_protocol_count();
  // over[a][b] starts as the direct preferences and is then extended in place to those reached
  // through other rows.
  std::vector<std::vector<bool>> over(n, std::vector<bool>(n));
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      over[a][b] = irp_preferred_over(*irp_protocol_at(a), *irp_protocol_at(b));
    }
  }
  // Warshall's transitive closure. The middle row k has to be the outermost loop: after its pass,
  // over[a][b] covers every chain whose middle rows are numbered k or lower, and the next pass
  // builds on that.
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = 0; b < n; ++b) {
        if (over[a][k] && over[k][b]) over[a][b] = true;
      }
    }
  }
  // A true diagonal entry means a cycle. If a were preferred over b and b over a, the pass with k
  // = b would set over[a][a].
  for (std::size_t a = 0; a < n; ++a) EXPECT_FALSE(over[a][a]) << irp_protocol_at(a)->name;
}

}  // namespace
