// SPDX-License-Identifier: MIT
#include "irp/protocols.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ircode/signal.h"
#include "irp/parse.h"
#include "irp/protocol_data.h"  // generated: the data files' bytes
#include "irp/render.h"

namespace {

// Room for the table's rows: each file's row count, taken when the build
// was configured.
constexpr std::size_t kRowRoom = kIrpProtocolsTsvRows + kIrpDatabaseTsvRows;
constexpr std::size_t kNameRoom = kIrpNamesTsvRows;
constexpr std::size_t kMaxFixed = 4;
// The database writes few of the table's rows with other codes.
constexpr std::size_t kFormRoom = 16;

// A spelling of protocol-names.tsv: `prefix`, maybe a number for parameter
// `placeholder`, then `suffix`; with the values it fixes.
struct Spelling {
  // Points into the Table's own copy of the names text, as `suffix` does when there is a
  // placeholder. "Tivo unit={U}" would give prefix "Tivo unit=", an empty suffix and the index of
  // U.
  const char* prefix = "";
  const char* suffix = "";
  std::int16_t placeholder = -1;  // a name index of the row's tree, or -1
  std::uint16_t row = 0;
  std::uint8_t fixed_count = 0;
  std::uint8_t fixed_name[kMaxFixed] = {};
  std::int64_t fixed_value[kMaxFixed] = {};
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A decimal number of at most 18 digits, all of `text`.
bool decimal(std::string_view text, std::int64_t* value) {
  // Eighteen digits stay below 10^18, which fits in 64 signed bits, so the loop needs no overflow
  // check. Signs and blanks are refused.
  if (text.empty() || text.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// Blanks off both ends of a piece that ends at `end`, in place.
char* trimmed(char* piece, char* end) {
  while (piece < end && *piece == ' ') ++piece;
  std::size_t length = static_cast<std::size_t>(end - piece);
  while (length > 0 && (piece[length - 1] == ' ' || piece[length - 1] == '\r')) {
    piece[--length] = '\0';
  }
  return piece;
}

// The same, of a terminated piece.
char* trimmed(char* piece) { return trimmed(piece, piece + std::strlen(piece)); }

// Splits a mutable text at `separator`, ending each piece with '\0';
// each call gives the next piece, nullptr at the end.
struct Cutter {
  char* at;
  char* end;
  char* stop = nullptr;  // where the last piece ends
  char* next(char separator) {
    if (at == nullptr || at > end) return nullptr;
    char* piece = at;
    stop = static_cast<char*>(std::memchr(at, separator, static_cast<std::size_t>(end - at)));
    if (stop == nullptr) stop = end;
    *stop = '\0';
    at = stop + 1;
    return piece;
  }
  // The next piece with blanks off both ends.
  char* next_trimmed(char separator) {
    char* piece = next(separator);
    return piece != nullptr ? trimmed(piece, stop) : nullptr;
  }
};

class Table {
 public:
  Table() {
    copy(kIrpProtocolsTsv, sizeof kIrpProtocolsTsv, protocols_text_);
    copy(kIrpNamesTsv, sizeof kIrpNamesTsv, names_text_);
    copy(kIrpPreferencesTsv, sizeof kIrpPreferencesTsv, preferences_text_);
    copy(kIrpDatabaseTsv, sizeof kIrpDatabaseTsv, database_text_);
    read_rows();
    read_database();
    read_spellings();
    read_preferences();
    read_database_preferences();
  }

  std::size_t count() const { return count_; }
  // The database's texts of the table's rows, written otherwise: forms,
  // when their codes differ too (Forms).
  std::size_t candidate_count() const { return form_count_; }
  const IrpProtocolForm& candidate(std::size_t index) const { return forms_[index]; }

  bool unmodulated(std::string_view name) const {
    if (const IrpProtocol* row = row_named(name, true)) return ready(row)->unmodulated;
    for (std::size_t i = 0; i < unmodulated_count_; ++i) {
      if (irp_same_name(name, unmodulated_[i])) return true;
    }
    return false;
  }
  const IrpProtocol* at(std::size_t index) const {
    return index < count_ ? ready(&rows_[index]) : nullptr;
  }

  // The row with its IRP compiled: a row's text is parsed at its first
  // use, as most runs use a few rows.
  const IrpProtocol* ready(IrpProtocol* row) const {
    std::atomic<std::uint8_t>& state = parsed_[row->index];
    if (state.load(std::memory_order_acquire) == kParsed) return row;
    std::uint8_t expected = kNotParsed;
    if (state.compare_exchange_strong(expected, kParsing, std::memory_order_acq_rel)) {
      IrpError error;
      // The tests see that every row parses; one that did not would stay
      // empty, without a carrier.
      if (!irp_parse(row->irp, &row->tree, &error)) row->tree = IrpTree{};
      row->unmodulated = !(row->tree.carrier_hz > 0);
      state.store(kParsed, std::memory_order_release);
    } else {
      while (state.load(std::memory_order_acquire) != kParsed) std::this_thread::yield();
    }
    return row;
  }
  const IrpProtocol* ready(const IrpProtocol* row) const { return ready(&rows_[row->index]); }

  const IrpProtocol* row_named(std::string_view name, bool also_called) const {
    if (slots_full_) return row_named_in_order(name, also_called);
    // Every spelling with this hash: the first row in table order that has it.
    const std::uint32_t hash = name_hash(name);
    const IrpProtocol* first = nullptr;
    for (std::size_t at = hash & (kSlotRoom - 1); slots_[at].used;
         at = (at + 1) & (kSlotRoom - 1)) {
      const Slot& slot = slots_[at];
      if (slot.hash != hash || (slot.spelling > 0 && !also_called)) continue;
      if (first != nullptr && slot.row >= first->index) continue;
      const IrpProtocol& row = rows_[slot.row];
      const char* spelling = slot.spelling == 0 ? row.name : row.also_called[slot.spelling - 1];
      if (irp_same_name(name, std::string_view(spelling, slot.length))) first = &row;
    }
    return first;
  }

  // The same, row by row: when the slots are full.
  const IrpProtocol* row_named_in_order(std::string_view name, bool also_called) const {
    for (std::size_t i = 0; i < count_; ++i) {
      const IrpProtocol& row = rows_[i];
      if (irp_same_name(name, row.name)) return &row;
      for (std::uint8_t a = 0; also_called && a < row.also_called_count; ++a) {
        if (irp_same_name(name, row.also_called[a])) return &row;
      }
    }
    return nullptr;
  }

  bool find(std::string_view name, IrpProtocolName* found) const {
    *found = IrpProtocolName{};
    if (const IrpProtocol* row = row_named(name, true)) {
      found->protocol = ready(row);
      return true;
    }
    for (std::size_t s = 0; s < spelling_count_; ++s) {
      const Spelling& spelling = spellings_[s];
      const std::size_t prefix = std::strlen(spelling.prefix);
      const std::size_t suffix = std::strlen(spelling.suffix);
      if (name.size() < prefix + suffix) continue;
      if (!irp_same_name(name.substr(0, prefix), spelling.prefix)) continue;
      if (!irp_same_name(name.substr(name.size() - suffix), spelling.suffix)) continue;
      const std::string_view middle = name.substr(prefix, name.size() - prefix - suffix);
      std::int64_t number = 0;
      if (spelling.placeholder < 0 ? !middle.empty() : !decimal(middle, &number)) continue;
      found->protocol = ready(&rows_[spelling.row]);
      for (std::uint8_t f = 0; f < spelling.fixed_count; ++f) {
        found->fixed.value[spelling.fixed_name[f]] = spelling.fixed_value[f];
        found->fixed.known[spelling.fixed_name[f]] = true;
      }
      if (spelling.placeholder >= 0) {
        found->fixed.value[spelling.placeholder] = number;
        found->fixed.known[spelling.placeholder] = true;
      }
      return true;
    }
    return false;
  }

 private:
  static void copy(const unsigned char* bytes, std::size_t size, char* to) {
    std::memcpy(to, bytes, size);  // the terminating zero too
  }

  // Each line of a text that is neither empty nor a comment, in turn.
  template <typename Handle>
  static void each_line(char* text, Handle handle) {
    // The end is measured before any cut, since each cut puts a terminator into the text.
    Cutter lines{text, text + std::strlen(text)};
    while (char* line = lines.next('\n')) {
      const std::size_t length = std::strlen(line);
      if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
      if (line[0] == '\0' || line[0] == '#') continue;
      handle(Cutter{line, line + std::strlen(line)});
    }
  }

  void read_rows() {
    each_line(protocols_text_, [this](Cutter columns) {
      char* name = columns.next('\t');
      char* also = columns.next('\t');
      char* irp = columns.next('\t');
      char* note = columns.next('\t');
      if (name == nullptr || irp == nullptr || count_ >= kRowRoom) return;
      add_row(name, also, irp, note != nullptr ? note : "");
    });
  }

  // A row into rows_[count_], named and counted; its IRP is parsed when
  // it is first used.
  void add_row(char* name, char* also, const char* irp, const char* note) {
    IrpProtocol& row = rows_[count_];
    row.index = static_cast<std::uint16_t>(count_);
    row.name = trimmed(name);
    row.irp = irp;
    row.note = note;
    Cutter spellings{also, also + std::strlen(also)};
    while (char* spelling = spellings.next(',')) {
      spelling = trimmed(spelling);
      if (*spelling != '\0' && row.also_called_count < kIrpMaxAlsoCalled) {
        row.also_called[row.also_called_count++] = spelling;
      }
    }
    remember(row, 0, row.name);
    for (std::uint8_t a = 0; a < row.also_called_count; ++a) {
      remember(row, static_cast<std::uint8_t>(a + 1), row.also_called[a]);
    }
    ++count_;
  }

  // A 32-bit hash of a name in any case.
  static std::uint32_t name_hash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(lower(c))) * 16777619u;
    return hash;
  }

  // A row's name (`spelling` 0) or its also-called spelling `spelling - 1`
  // into the slots, kept at most half full; past that, names are looked up
  // row by row.
  void remember(const IrpProtocol& row, std::uint8_t spelling, const char* text) {
    const std::size_t length = std::strlen(text);
    if (slot_count_ >= kSlotRoom / 2 || length > 0xFFFF) {
      slots_full_ = true;
      return;
    }
    const std::uint32_t hash = name_hash(std::string_view(text, length));
    std::size_t at = hash & (kSlotRoom - 1);
    while (slots_[at].used) at = (at + 1) & (kSlotRoom - 1);
    slots_[at] = Slot{hash, row.index, static_cast<std::uint16_t>(length), spelling, true};
    ++slot_count_;
  }

  static double number(const char* text, double none) {
    if (*text == '\0') return none;  // most facts are not stated
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && *end == '\0' ? value : none;
  }

  static IrpRowFacts facts_of(char* const* column) {
    IrpRowFacts facts;
    facts.decode_only = std::strcmp(column[0], "true") == 0;
    facts.never_decoded = std::strcmp(column[1], "false") == 0;
    facts.relative_tolerance = number(column[3], 0);
    facts.absolute_tolerance = number(column[4], -1);
    facts.carrier_tolerance = number(column[5], 0);
    facts.carrier_low = number(column[6], 0);
    facts.carrier_high = number(column[7], 0);
    facts.minimum_leadout = number(column[8], 0);
    facts.reject_repeatless = std::strcmp(column[9], "true") == 0;
    return facts;
  }

  // The database: rows the table lacks are added, with their facts; the
  // table's own rows take the facts, and the database's text as a form of
  // theirs when it gives other codes.
  void read_database() {
    each_line(database_text_, [this](Cutter columns) {
      char* name = columns.next('\t');
      char* also = columns.next('\t');
      char* irp = columns.next('\t');
      char* in_table = columns.next('\t');
      char* fact[10];
      for (char*& column : fact) {
        column = columns.next_trimmed('\t');
        if (column == nullptr) return;
      }
      if (name == nullptr || in_table == nullptr) return;
      name = trimmed(name);
      const IrpProtocol* known = row_named(name, false);
      IrpProtocol* row = nullptr;
      if (known != nullptr) {
        row = &rows_[known->index];
        if (!same_but_blanks(irp, row->irp) && form_count_ < kFormRoom) {
          IrpProtocolForm& form = forms_[form_count_];
          form = IrpProtocolForm{};
          IrpError error;
          if (irp_parse(irp, &form.tree, &error) && same_parameters(ready(row)->tree, form.tree)) {
            form.row = row;
            form.irp = irp;
            ++form_count_;
          }
        }
      } else {
        if (count_ >= kRowRoom) return;
        row = &rows_[count_];
        add_row(name, also, irp, "");
        row->from_database = true;
      }
      row->in_database = true;
      row->facts = facts_of(fact);
      if (*fact[2] != '\0' && database_preference_count_ < kRowRoom) {
        database_preferences_[database_preference_count_++] = {row->index, fact[2]};
      }
    });
  }

  static bool same_but_blanks(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) return true;  // as most are
    for (;; ++a, ++b) {
      while (*a == ' ') ++a;
      while (*b == ' ') ++b;
      if (*a != *b) return false;
      if (*a == '\0') return true;
    }
  }

  // Whether a form names its parameters as the row does, in the same
  // order: else a decode of it could not be the row's.
  static bool same_parameters(const IrpTree& row, const IrpTree& form) {
    if (row.parameter_count != form.parameter_count) return false;
    for (std::uint8_t n = 0; n < row.parameter_count; ++n) {
      if (std::strcmp(row.names[row.parameters[n].name], form.names[form.parameters[n].name]) !=
          0) {
        return false;
      }
    }
    return true;
  }

  void read_spellings() {
    each_line(names_text_, [this](Cutter columns) {
      char* spelling = columns.next('\t');
      char* row_name = columns.next('\t');
      char* values = columns.next('\t');
      if (spelling == nullptr || row_name == nullptr || spelling_count_ >= kNameRoom) return;
      row_name = trimmed(row_name);
      if (std::strcmp(row_name, "0k") == 0) {
        if (row_named(trimmed(spelling), true) != nullptr) return;  // a row says it
        if (unmodulated_count_ < kNameRoom) unmodulated_[unmodulated_count_++] = trimmed(spelling);
        return;
      }
      const IrpProtocol* row = row_named(row_name, false);
      if (row == nullptr) return;
      Spelling made;
      made.row = row->index;
      made.prefix = spelling;
      if (char* open = std::strchr(spelling, '{')) {
        char* close = std::strchr(open, '}');
        if (close == nullptr) return;
        *open = *close = '\0';
        const int name = irp_name_index(ready(row)->tree, open + 1);
        if (name < 0) return;
        made.placeholder = static_cast<std::int16_t>(name);
        made.suffix = close + 1;
      }
      Cutter pairs{values, values + (values != nullptr ? std::strlen(values) : 0)};
      while (char* pair = pairs.next(' ')) {
        char* equals = std::strchr(pair, '=');
        if (equals == nullptr) continue;
        *equals = '\0';
        const int name = irp_name_index(ready(row)->tree, pair);
        std::int64_t value = 0;
        if (name < 0 || !decimal(equals + 1, &value) || made.fixed_count >= kMaxFixed) return;
        made.fixed_name[made.fixed_count] = static_cast<std::uint8_t>(name);
        made.fixed_value[made.fixed_count++] = value;
      }
      spellings_[spelling_count_++] = made;
    });
  }

  void read_preferences() {
    each_line(preferences_text_, [this](Cutter columns) {
      char* name = columns.next('\t');
      char* others = columns.next('\t');
      if (name == nullptr || others == nullptr) return;
      const IrpProtocol* found = row_named(trimmed(name), false);
      if (found == nullptr) return;
      // row_named gives a const row, so its index is used to reach the one to be changed.
      IrpProtocol& row = rows_[found->index];
      Cutter list{others, others + std::strlen(others)};
      while (char* other_name = list.next(',')) {
        const IrpProtocol* other = row_named(trimmed(other_name), false);
        // Unknown names, and those beyond the room, are passed over; the rest of the list still
        // counts.
        if (other != nullptr && row.preferred_over_count < kIrpMaxPreferredOver) {
          row.preferred_over[row.preferred_over_count++] = other->index;
        }
      }
    });
  }

  // "Anthem_relaxed,NEC2-f16": rows named after the row they are for. A
  // preference with a condition on the values ("D==168 ; NEC2") is left out:
  // the decoder ranks by the signal, not by what it says.
  void read_database_preferences() {
    for (std::size_t i = 0; i < database_preference_count_; ++i) {
      IrpProtocol& row = rows_[database_preferences_[i].row];
      char* list = database_preferences_[i].others;
      Cutter names{list, list + std::strlen(list)};
      while (char* other_name = names.next(',')) {
        if (std::strchr(other_name, ';') != nullptr) continue;
        const IrpProtocol* other = row_named(trimmed(other_name), false);
        if (other == nullptr || other == &row || irp_preferred_over(row, *other) ||
            irp_preferred_over(*other, row)) {
          continue;
        }
        if (row.preferred_over_count < kIrpMaxPreferredOver) {
          row.preferred_over[row.preferred_over_count++] = other->index;
        }
      }
    }
  }

  struct DatabasePreference {
    std::uint16_t row;
    char* others;
  };

  // The rows' names and also-called spellings, by hash.
  struct Slot {
    std::uint32_t hash;
    std::uint16_t row;
    std::uint16_t length;
    std::uint8_t spelling;  // 0: the row's name; else also_called[spelling - 1]
    bool used;
  };
  static constexpr std::size_t kSlotRoom = 512;
  static_assert((kSlotRoom & (kSlotRoom - 1)) == 0, "a power of two");
  Slot slots_[kSlotRoom] = {};
  std::size_t slot_count_ = 0;
  bool slots_full_ = false;

  mutable IrpProtocol rows_[kRowRoom];
  static constexpr std::uint8_t kNotParsed = 0, kParsing = 1, kParsed = 2;
  mutable std::atomic<std::uint8_t> parsed_[kRowRoom] = {};
  IrpProtocolForm forms_[kFormRoom];
  std::size_t form_count_ = 0;
  DatabasePreference database_preferences_[kRowRoom] = {};
  std::size_t database_preference_count_ = 0;

  std::size_t count_ = 0;
  Spelling spellings_[kNameRoom > 0 ? kNameRoom : 1];
  std::size_t spelling_count_ = 0;
  const char* unmodulated_[kNameRoom > 0 ? kNameRoom : 1] = {};
  std::size_t unmodulated_count_ = 0;
  char protocols_text_[sizeof kIrpProtocolsTsv];
  char names_text_[sizeof kIrpNamesTsv];
  char preferences_text_[sizeof kIrpPreferencesTsv];
  char database_text_[sizeof kIrpDatabaseTsv];
};

const Table& table() {
  // Static storage keeps the rows at a fixed address, so the pointers handed out stay valid after
  // the call.
  static const Table built;
  return built;
}

// The forms whose codes differ from their row's, at the low and the high
// end of every parameter. Rendering needs the table built: so this is
// worked out after it, on first use.
class Forms {
 public:
  Forms() {
    const Table& rows = table();
    for (std::size_t i = 0; i < rows.candidate_count(); ++i) {
      const IrpProtocolForm& form = rows.candidate(i);
      if (other_codes(form.row->tree, form.tree)) forms_[count_++] = &form;
    }
  }

  std::size_t count() const { return count_; }
  const IrpProtocolForm* at(std::size_t index) const {
    return index < count_ ? forms_[index] : nullptr;
  }

 private:
  bool other_codes(const IrpTree& row, const IrpTree& form) {
    for (int high = 0; high < 2; ++high) {
      IrpValues mine;
      IrpValues theirs;
      for (std::uint8_t n = 0; n < row.parameter_count; ++n) {
        const IrpParameter& p = row.parameters[n];
        mine.value[p.name] = high != 0 ? p.max : p.min;
        mine.known[p.name] = true;
        theirs.value[form.parameters[n].name] = mine.value[p.name];
        theirs.known[form.parameters[n].name] = true;
      }
      char error[8];
      const bool a = irp_render(row, "", mine, &first_, nullptr, error, sizeof error);
      const bool b = irp_render(form, "", theirs, &second_, nullptr, error, sizeof error);
      if (a != b) return true;
      if (!a) continue;
      const std::size_t total = first_.once_length + first_.repeat_length;
      if (first_.frequency_hz != second_.frequency_hz ||
          first_.once_length != second_.once_length ||
          first_.repeat_length != second_.repeat_length ||
          std::memcmp(first_.durations, second_.durations, total * sizeof first_.durations[0]) !=
              0) {
        return true;
      }
    }
    return false;
  }

  const IrpProtocolForm* forms_[kFormRoom] = {};
  std::size_t count_ = 0;
  IrSignal first_;  // renders of a row and a form, compared
  IrSignal second_;
};

const Forms& forms() {
  static const Forms checked;
  return checked;
}

}  // namespace

std::size_t irp_protocol_count() { return table().count(); }

const IrpProtocol* irp_protocol_at(std::size_t index) { return table().at(index); }

std::size_t irp_protocol_form_count() { return forms().count(); }

std::size_t irp_protocol_form_candidate_count() { return table().candidate_count(); }

const IrpProtocolForm* irp_protocol_form_candidate_at(std::size_t index) {
  const Table& rows = table();
  return index < rows.candidate_count() ? &rows.candidate(index) : nullptr;
}

const IrpProtocolForm* irp_protocol_form_at(std::size_t index) { return forms().at(index); }

bool irp_find_protocol(std::string_view name, IrpProtocolName* found) {
  return table().find(name, found);
}

const IrpProtocol* irp_find_protocol(std::string_view name) {
  IrpProtocolName found;
  if (!table().find(name, &found)) return nullptr;
  // Fixed values cannot be returned through a bare row pointer, so a spelling that sets even one
  // counts as not found here.
  for (bool known : found.fixed.known) {
    if (known) return nullptr;
  }
  return found.protocol;
}

bool irp_unmodulated_name(std::string_view name) { return table().unmodulated(name); }

bool irp_preferred_over(const IrpProtocol& row, const IrpProtocol& other) {
  // Looks only at what `row` itself lists: preference is neither mutual nor carried on through a
  // third row.
  for (std::uint8_t i = 0; i < row.preferred_over_count; ++i) {
    if (row.preferred_over[i] == other.index) return true;
  }
  return false;
}

bool irp_same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
