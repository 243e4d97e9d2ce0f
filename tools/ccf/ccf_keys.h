// SPDX-License-Identifier: MIT
// Key names as find compares them: folded to one spelling, looked up in
// the table of usual synonyms (data/key-names.tsv), and searched for in
// text. Case, blanks, '_' and '-' do not count, but a '-' that ends a
// name does ("vol-" is not "vol").
#pragma once

#include <cstddef>

// Room for a folded key name or search word, terminator included.
inline constexpr std::size_t kKeyRoom = 160;

// Folds `text` into `out` (room `size`): ASCII letters in lower case,
// blanks, tabs, '_' and '-' left out but a final '-'. Returns the length.
std::size_t key_fold(const char* text, std::size_t length, char* out, std::size_t size);

// The table's key a folded name spells ("pwr", "keypower" -> power), or
// -1. A leading "key" may be left out of any spelling.
int key_row(const char* folded, std::size_t length);

// The key's own name, "volume-up".
const char* key_row_name(int row);

// The folded spellings of one key, for searching text for any of them.
std::size_t key_spelling_count(int row);
const char* key_spelling(int row, std::size_t index, std::size_t* length);

// How well a code's folded name answers a folded phrase the user gave:
// kKeySame (the same after folding), kKeySynonym (spellings of one key),
// kKeyStarts (the name starts with it), kKeyHolds (holds it elsewhere; a
// phrase of three or more characters), kKeyNone. `phrase_row` is
// key_row of the phrase.
enum KeyMatch { kKeyNone = 0, kKeyHolds = 1, kKeyStarts = 2, kKeySynonym = 3, kKeySame = 4 };
KeyMatch key_match(const char* phrase, std::size_t phrase_length, int phrase_row, const char* name,
                   std::size_t name_length);

// Whether `text` holds `folded` as a stretch that folds to it: case aside,
// with blanks, '_' and '-' anywhere between its characters.
bool text_holds_folded(const char* text, std::size_t length, const char* folded,
                       std::size_t folded_length);

// The same at one place: `*end` gets where the stretch ends.
bool folded_at(const char* text, std::size_t length, std::size_t at, const char* folded,
               std::size_t folded_length, std::size_t* end);
