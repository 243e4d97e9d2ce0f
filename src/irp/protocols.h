// SPDX-License-Identifier: MIT
// The protocol table: data/IRP-PROTOCOLS.tsv, then the protocols of the
// public IRP database (data/IRP-DATABASE.tsv) that it lacks, built into the
// program and read once, on first use, into a static table; each row's IRP
// is compiled when the row is first given out. The database's decoder facts
// go with every row it lists; where it writes one of the table's rows with
// other codes, its text is kept as a second form that decodes under the
// row's name. With them, data/protocol-names.tsv (code lists' spellings
// that fix parameters) and data/protocol-preferences.tsv (which row a
// decode names when several fit; the database's prefer-over facts add to
// it). No protocol is named in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "irp/tree.h"

inline constexpr std::size_t kIrpMaxAlsoCalled = 4;
inline constexpr std::size_t kIrpMaxPreferredOver = 12;

// What the public IRP database says of a row's decodes; each is empty
// (0, false) where it says nothing.
struct IrpRowFacts {
  bool decode_only = false;        // its renders are not what it is for
  bool never_decoded = false;      // a decode never names it
  double relative_tolerance = 0;   // of a duration, replacing the decoder's own
  double absolute_tolerance = -1;  // us, replacing the decoder's own; -1 for none
  double carrier_tolerance = 0;    // Hz either way; -1: any carrier
  double carrier_low = 0;          // Hz, bounds of the carrier
  double carrier_high = 0;
  double minimum_leadout = 0;      // us: a shorter last gap is no code of the row
  bool reject_repeatless = false;  // a signal without a repeat frame is no code of the row
};

// A row of the table. Every text is terminated and lives as long as the
// program; nothing changes after the table is built.
struct IrpProtocol {
  std::uint16_t index = 0;                          // its place in the table
  const char* name = "";                            // the first column, "NEC1"
  const char* also_called[kIrpMaxAlsoCalled] = {};  // "RC6-6-24", "RC6A"
  std::uint8_t also_called_count = 0;
  const char* irp = "";        // the IRP text, as the table writes it
  const char* note = "";       // the last column, maybe ""
  IrpTree tree;                // the IRP compiled
  bool in_database = false;    // the database lists it: `facts` are its
  bool from_database = false;  // the table lacks it: the database's row
  bool unmodulated = false;    // sent without a carrier (0k): no gateway sends it
  IrpRowFacts facts;
  // Rows this one is preferred over when a signal fits both, by index.
  std::uint16_t preferred_over[kIrpMaxPreferredOver] = {};
  std::uint8_t preferred_over_count = 0;
};

// The rows, in table order, their trees compiled. The first call builds the
// table; calls from several threads at once are safe.
std::size_t irp_protocol_count();
const IrpProtocol* irp_protocol_at(std::size_t index);  // nullptr past the end

// A name as a code list writes it: the row, and the values the spelling
// fixes (`fixed.known`), by the row's tree.names index.
struct IrpProtocolName {
  const IrpProtocol* protocol = nullptr;
  IrpValues fixed;
};

// A form of a row that decodes under the row's name: the database's IRP
// where it gives other codes than the table's (a gap as an extent).
struct IrpProtocolForm {
  const IrpProtocol* row = nullptr;
  const char* irp = "";
  IrpTree tree;
};
std::size_t irp_protocol_form_count();
const IrpProtocolForm* irp_protocol_form_at(std::size_t index);  // nullptr past the end

// The database's texts of the table's rows where they differ from the
// table's own, each with its row: a form is one whose codes differ too.
// Listing them renders nothing, as finding the forms does.
std::size_t irp_protocol_form_candidate_count();
const IrpProtocolForm* irp_protocol_form_candidate_at(std::size_t index);  // nullptr past the end

// Finds a row by name, any case: its name, any of its "also called"
// spellings, or a spelling of data/protocol-names.tsv ("NEC1-y2" is
// NEC1-Yamaha with Y=2, "Tivo unit=5" Tivo with U=5). False when no row
// has that name; `found` is then empty.
bool irp_find_protocol(std::string_view name, IrpProtocolName* found);

// The same, for names without fixed values: nullptr also when the
// spelling fixes values.
const IrpProtocol* irp_find_protocol(std::string_view name);

// Whether a protocol name is one sent without a carrier: a row whose IRP
// has no carrier, or a name protocol-names.tsv lists with the row "0k".
bool irp_unmodulated_name(std::string_view name);

// Whether a decode that finds both rows names `row` rather than `other`.
bool irp_preferred_over(const IrpProtocol& row, const IrpProtocol& other);

// Whether two names are the same in any case (ASCII letters only, as IRP
// names and the table's are).
bool irp_same_name(std::string_view a, std::string_view b);
