// SPDX-License-Identifier: MIT
#include "ccf_keys.h"

#include <cstring>

#include "ccf/key_names_data.h"

namespace {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool ignored(char c) { return c == ' ' || c == '\t' || c == '_' || c == '-'; }

// Fixed room, so loading allocates nothing. kSpellingRoom counts the terminator: a folded spelling
// keeps at most 31 characters.
constexpr std::size_t kMaxSpellings = 512;
constexpr std::size_t kSpellingRoom = 32;
constexpr std::size_t kMaxKeys = kKeyNamesTsvRows;

struct Spelling {
  char text[kSpellingRoom];
  std::size_t length;
  int row;
};

// Key r owns the spellings from first[r] up to, but not including, first[r + 1]; the extra entry
// in `first` gives the last key its end too.
struct KeyTable {
  bool ready = false;
  char names[kMaxKeys][kSpellingRoom] = {};
  std::size_t key_count = 0;
  Spelling spellings[kMaxSpellings] = {};
  std::size_t spelling_count = 0;
  std::size_t first[kMaxKeys + 1] = {};  // each key's spellings, in a row
};

KeyTable table;

// Folds straight into the next free slot and counts it only when something is left, so the slot of
// a blank item is used again. Once all slots are taken, further spellings are left out.
void add_spelling(const char* text, std::size_t length, int row) {
  if (table.spelling_count == kMaxSpellings) return;
  Spelling& s = table.spellings[table.spelling_count];
  s.length = key_fold(text, length, s.text, sizeof s.text);
  s.row = row;
  if (s.length > 0) ++table.spelling_count;
}

// Rows are "KEY<TAB>spelling, spelling, ...".
void load() {
  if (table.ready) return;
  table.ready = true;
  const char* at = reinterpret_cast<const char*>(kKeyNamesTsv);
  while (*at != '\0') {
    const char* end = std::strchr(at, '\n');
    if (end == nullptr) end = at + std::strlen(at);
    const char* tab = static_cast<const char*>(std::memchr(at, '\t', end - at));
    if (*at != '#' && tab != nullptr && table.key_count < kMaxKeys) {
      const int row = static_cast<int>(table.key_count);
      const std::size_t name_length = static_cast<std::size_t>(tab - at);
      // At most 31 bytes are copied, so the zeroed array supplies the terminator.
      std::memcpy(table.names[row], at,
                  name_length < kSpellingRoom - 1 ? name_length : kSpellingRoom - 1);
      table.first[row] = table.spelling_count;
      // The key's own name is a spelling too: "volume-up" is found as "volumeup".
      add_spelling(at, name_length, row);
      for (const char* item = tab + 1; item < end;) {
        const char* comma = static_cast<const char*>(std::memchr(item, ',', end - item));
        const char* item_end = comma != nullptr ? comma : end;
        add_spelling(item, static_cast<std::size_t>(item_end - item), row);
        // After the last item this is end + 1, which stops the loop. A blank after the comma needs
        // no skipping here, since key_fold drops it.
        item = item_end + 1;
      }
      ++table.key_count;
      table.first[table.key_count] = table.spelling_count;
    }
    at = *end == '\0' ? end : end + 1;
  }
}

// Rows are tried in table order, so a spelling listed under two keys gives the earlier one.
int lookup(const char* folded, std::size_t length) {
  for (std::size_t i = 0; i < table.spelling_count; ++i) {
    const Spelling& s = table.spellings[i];
    if (s.length == length && std::memcmp(s.text, folded, length) == 0) return s.row;
  }
  return -1;
}

bool holds(const char* text, std::size_t length, const char* part, std::size_t part_length) {
  if (part_length == 0 || part_length > length) return false;
  for (std::size_t i = 0; i + part_length <= length; ++i) {
    if (std::memcmp(text + i, part, part_length) == 0) return true;
  }
  return false;
}

}  // namespace

std::size_t key_fold(const char* text, std::size_t length, char* out, std::size_t size) {
  // Blanks around a final '-' do not hide it: "vol -" is "vol-".
  std::size_t last = length;
  while (last > 0 && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  std::size_t used = 0;
  // `used + 1 < size` keeps a byte for the terminator; longer text is cut there, and the length
  // returned is that of the cut text.
  for (std::size_t i = 0; i < last && used + 1 < size; ++i) {
    const char c = text[i];
    // In "vol -" the '-' is at i = 4 with last = 5, so it stays while the blank goes.
    if (ignored(c) && !(c == '-' && i + 1 == last)) continue;
    out[used++] = lower(c);
  }
  if (size > 0) out[used] = '\0';
  return used;
}

int key_row(const char* folded, std::size_t length) {
  load();
  // The whole name goes first, so a spelling that itself begins with "key" is found before the
  // prefix is taken off.
  const int row = lookup(folded, length);
  if (row >= 0 || length <= 3 || std::memcmp(folded, "key", 3) != 0) return row;
  return lookup(folded + 3, length - 3);
}

const char* key_row_name(int row) {
  load();
  return row >= 0 && static_cast<std::size_t>(row) < table.key_count ? table.names[row] : "";
}

std::size_t key_spelling_count(int row) {
  load();
  if (row < 0 || static_cast<std::size_t>(row) >= table.key_count) return 0;
  return table.first[row + 1] - table.first[row];
}

// Neither loads the table nor checks its arguments: call key_spelling_count first and keep `index`
// below what it returned.
const char* key_spelling(int row, std::size_t index, std::size_t* length) {
  const Spelling& s = table.spellings[table.first[row] + index];
  *length = s.length;
  return s.text;
}

KeyMatch key_match(const char* phrase, std::size_t phrase_length, int phrase_row, const char* name,
                   std::size_t name_length) {
  if (phrase_length == 0 || name_length == 0) return kKeyNone;
  if (phrase_length == name_length && std::memcmp(phrase, name, name_length) == 0) return kKeySame;
  // "KEY_POWER" is "power" spelt the LIRC way.
  if (name_length == phrase_length + 3 && std::memcmp(name, "key", 3) == 0 &&
      std::memcmp(name + 3, phrase, phrase_length) == 0) {
    return kKeySame;
  }
  // key_row gives -1 for any name not in the table; without the test of phrase_row, two such names
  // would pass as synonyms.
  if (phrase_row >= 0 && key_row(name, name_length) == phrase_row) return kKeySynonym;
  if (name_length > phrase_length && std::memcmp(name, phrase, phrase_length) == 0) {
    return kKeyStarts;
  }
  if (phrase_length >= 3 && holds(name, name_length, phrase, phrase_length)) return kKeyHolds;
  return kKeyNone;
}

// `text` is raw, `folded` already folded. "volup" at 0 in "Vol_Up" passes over the '_' at k = 3
// and sets `*end` to 6. A stretch cannot begin with a skipped character, and `*end` is left alone
// on false.
bool folded_at(const char* text, std::size_t length, std::size_t at, const char* folded,
               std::size_t folded_length, std::size_t* end) {
  std::size_t k = 0;
  std::size_t i = at;
  while (k < folded_length) {
    if (i == length) return false;
    const char c = lower(text[i]);
    // Compared before separators are passed over, so a '-' that ends `folded` can match one in the
    // text.
    if (c == folded[k]) {
      ++k;
    } else if (!ignored(c) || k == 0) {
      return false;
    }
    ++i;
  }
  *end = i;
  return true;
}

bool text_holds_folded(const char* text, std::size_t length, const char* folded,
                       std::size_t folded_length) {
  if (folded_length == 0) return false;
  const char first = folded[0];
  const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  std::size_t end = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if ((c == first || c == upper) && folded_at(text, length, i, folded, folded_length, &end)) {
      return true;
    }
  }
  return false;
}
