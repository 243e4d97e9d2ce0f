// SPDX-License-Identifier: MIT
#include "ccf_find.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ccf_error.h"
#include "ccf_files.h"
#include "ccf_json.h"
#include "ccf_keys.h"
#include "ccf_named.h"
#include "formats/formats.h"
#include "gateway/platform.h"
#include "ircode/format_text.h"
#include "ircode/signal.h"
#include "irp/decode.h"

namespace {

constexpr int kMaxWords = 16;
constexpr int kWordsWeight = 32;  // a result's quality: its KeyMatch, then its path's words
constexpr std::size_t kPathRoom = 4096;
constexpr int kMaxDepth = 32;
// A whole code file is searched for the key before it is parsed; a larger
// one is parsed without that look.
constexpr std::size_t kFileRoom = 1024 * 1024;
constexpr std::size_t kSniffSize = 64 * 1024;
// Each folder's entries, sorted, while it is walked.
constexpr std::size_t kEntryTextRoom = 1024 * 1024;
constexpr std::size_t kMaxEntries = 64 * 1024;
// Results: their texts (CCF, names, sources) in one arena.
constexpr std::size_t kMaxResults = 8192;
constexpr std::size_t kArenaRoom = 8 * 1024 * 1024;
constexpr std::size_t kBuckets = 16384;
constexpr int kMaxSources = 4;
constexpr std::size_t kMaxValues = 16;

struct Word {
  char text[kKeyRoom];
  std::size_t length;
};

struct Result {
  int quality;     // KeyMatch; kKeyNone: matched by the path alone
  long files;      // how many files hold it
  long last_file;  // the last of them, so each counts once
  std::size_t order;
  int next;  // in its bucket; -1 ends
  // What it decodes to, or for row -1 the shape its durations are compared in.
  int row;
  std::uint8_t value_count;
  std::int64_t values[kMaxValues];
  std::size_t once_length;
  std::size_t repeat_length;
  double frequency;
  // In the arena: the CCF line, the name shown, and "FILE\0NAME" per source.
  std::size_t ccf_at, ccf_length;
  std::size_t name_at, name_length;
  int source_count;
  std::size_t source_at[kMaxSources];
};

struct Entry {
  std::size_t name_at;
  bool directory;
};

struct Find {
  const ToolOptions* options;
  Output* out;
  Output* err;

  Word words[kMaxWords];
  int word_count;
  // Every run of trailing words joined, for files whose path holds them all.
  Word tails[kMaxWords];
  int tail_rows[kMaxWords];

  char path[kPathRoom];  // the file or folder being read
  std::size_t root_length;
  long files;       // searched
  long skipped;     // could not be read, or not code files
  long file_index;  // of the one being parsed

  // The current file's match.
  unsigned mask;  // the words its path holds
  Word phrase;    // the others, joined: what its key names must answer
  int phrase_row;
  bool names_prefixed;       // LIRC with several remotes: "REMOTE/NAME"
  std::size_t shown_length;  // of the path as names show it (no extension)

  Result results[kMaxResults];
  std::size_t result_count;
  bool results_full;
  int buckets[kBuckets];
  char arena[kArenaRoom];
  std::size_t arena_used;

  char entry_text[kEntryTextRoom];
  std::size_t entry_text_used;
  Entry entries[kMaxEntries];
  std::size_t entry_count;
  bool entries_full;

  char text[kFileRoom];
  std::size_t text_length;
  bool whole;  // `text` is the whole file

  char line[kMaxCcfText];
  char why[kErrorText];
  CcfWords words_read;
  IrSignal signal;
  CcfWords other_words;
  IrSignal other;
};

// Made at first use: constructed at start, its pages would be touched
// by every command, not only this one.
Find& find_state() {
  static Find made;
  return made;
}
FormatReader& find_reader() {
  static FormatReader made;
  return made;
}
InputFile input;

// ---- matching ----

bool part_boundary(char c) {
  return c == '/' || c == '\\' || c == '_' || c == '-' || c == ' ' || c == '.' || c == ',' ||
         c == '(' || c == ')' || c == '[' || c == ']' || c == '+' || c == '&';
}

// Whether the path (below the folder, no extension) holds the word at the
// start of one of its parts: "tv" is in "TVs/Samsung", "sam" too.
bool path_holds(const char* path, std::size_t length, const Word& word) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (i > 0 && !part_boundary(path[i - 1])) continue;
    if (folded_at(path, length, i, word.text, word.length, &end)) return true;
  }
  return false;
}

void join_words(const Find* f, unsigned skip_mask, int from, Word* joined) {
  joined->length = 0;
  for (int i = from; i < f->word_count; ++i) {
    if (skip_mask & (1u << i)) continue;
    const Word& w = f->words[i];
    if (joined->length + w.length + 1 > sizeof joined->text) break;
    std::memcpy(joined->text + joined->length, w.text, w.length);
    joined->length += w.length;
  }
  joined->text[joined->length] = '\0';
}

// How well a signal's name answers the words its file's path left over.
int name_quality(const Find* f, const char* name, std::size_t length) {
  if (f->names_prefixed) {
    const char* slash = static_cast<const char*>(std::memchr(name, '/', length));
    if (slash != nullptr) {
      length -= static_cast<std::size_t>(slash + 1 - name);
      name = slash + 1;
    }
  }
  char folded[kKeyRoom];
  const std::size_t folded_length = key_fold(name, length, folded, sizeof folded);
  if (f->phrase.length > 0) {
    return key_match(f->phrase.text, f->phrase.length, f->phrase_row, folded, folded_length);
  }
  // The path holds every word: a name that answers the last of them ranks
  // first ("samsung tv power" in a file named for its power key).
  int best = kKeyNone;
  for (int i = 0; i < f->word_count; ++i) {
    const int q =
        key_match(f->tails[i].text, f->tails[i].length, f->tail_rows[i], folded, folded_length);
    if (q > best) best = q;
  }
  return best;
}

// Whether the file's text can hold a name that answers the phrase: the
// phrase itself, or a spelling of its key, somewhere in it.
bool text_may_answer(const Find* f) {
  if (text_holds_folded(f->text, f->text_length, f->phrase.text, f->phrase.length)) return true;
  const std::size_t count = key_spelling_count(f->phrase_row);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    const char* spelling = key_spelling(f->phrase_row, i, &length);
    if (text_holds_folded(f->text, f->text_length, spelling, length)) return true;
  }
  return false;
}

// ---- results ----

std::size_t arena_put(Find* f, const char* text, std::size_t length) {
  if (f->arena_used + length + 1 > sizeof f->arena) return static_cast<std::size_t>(-1);
  const std::size_t at = f->arena_used;
  std::memcpy(f->arena + at, text, length);
  f->arena[at + length] = '\0';
  f->arena_used += length + 1;
  return at;
}

std::size_t bucket_of(int row, const std::int64_t* values, std::size_t count, std::size_t once,
                      std::size_t repeat) {
  std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(row + 1);
  for (std::size_t i = 0; i < count; ++i) {
    h = (h ^ static_cast<std::uint64_t>(values[i])) * 1099511628211ull;
  }
  h = (h ^ once) * 1099511628211ull;
  h = (h ^ repeat) * 1099511628211ull;
  return static_cast<std::size_t>(h % kBuckets);
}

double tolerance(double nominal) { return 150 + 0.1 * nominal; }

// Two codes that decode as nothing are one when their carriers are within
// 8% and every duration is within a decode's tolerance of the other's.
bool same_durations(Find* f, const Result& r) {
  if (r.once_length != f->signal.once_length || r.repeat_length != f->signal.repeat_length) {
    return false;
  }
  if (std::fabs(r.frequency - f->signal.frequency_hz) > 0.08 * r.frequency) return false;
  parse_ccf(f->arena + r.ccf_at, r.ccf_length, &f->other_words);
  if (!ccf_to_signal(f->other_words, &f->other)) return false;
  const std::size_t count = r.once_length + r.repeat_length;
  for (std::size_t i = 0; i < count; ++i) {
    const double a = f->other.durations[i];
    if (std::fabs(f->signal.durations[i] - a) > tolerance(a)) return false;
  }
  return true;
}

bool same_decode(const Result& r, const IrpDecode& decode) {
  if (r.row != decode.row || r.value_count != decode.value_count) return false;
  for (std::size_t i = 0; i < r.value_count && i < kMaxValues; ++i) {
    if (r.values[i] != decode.values[i]) return false;
  }
  return true;
}

// Sets what a result shows: this signal's line and name.
bool show(Find* f, Result* r, const char* name, std::size_t name_length, std::size_t ccf_length) {
  char shown[kPathRoom + kCodeNameRoom];
  const std::size_t path_length = f->shown_length - f->root_length - 1;
  std::memcpy(shown, f->path + f->root_length + 1, path_length);
  shown[path_length] = '/';
  std::memcpy(shown + path_length + 1, name, name_length);
  const std::size_t ccf_at = arena_put(f, f->line, ccf_length);
  const std::size_t name_at = arena_put(f, shown, path_length + 1 + name_length);
  if (ccf_at == static_cast<std::size_t>(-1) || name_at == static_cast<std::size_t>(-1)) {
    f->results_full = true;
    return false;
  }
  r->ccf_at = ccf_at;
  r->ccf_length = ccf_length;
  r->name_at = name_at;
  r->name_length = path_length + 1 + name_length;
  return true;
}

void add_source(Find* f, Result* r, const char* name, std::size_t name_length) {
  if (r->source_count == kMaxSources) return;
  char source[kPathRoom + kCodeNameRoom + 1];
  const std::size_t path_length = std::strlen(f->path);
  std::memcpy(source, f->path, path_length);
  source[path_length] = '\0';
  std::memcpy(source + path_length + 1, name, name_length);
  const std::size_t at = arena_put(f, source, path_length + 1 + name_length);
  if (at == static_cast<std::size_t>(-1)) return;
  r->source_at[r->source_count++] = at;
}

void fold(Find* f, const NamedCode& code, int quality, std::size_t ccf_length,
          const IrpDecode& decode) {
  const bool known = decode.row >= 0;
  const std::size_t values = decode.value_count < kMaxValues ? decode.value_count : kMaxValues;
  const std::size_t bucket =
      known ? bucket_of(decode.row, decode.values, values, 0, 0)
            : bucket_of(-1, nullptr, 0, f->signal.once_length, f->signal.repeat_length);
  Result* r = nullptr;
  for (int at = f->buckets[bucket]; at >= 0; at = f->results[at].next) {
    Result& candidate = f->results[at];
    if (known ? same_decode(candidate, decode)
              : candidate.row < 0 && same_durations(f, candidate)) {
      r = &candidate;
      break;
    }
  }
  if (r == nullptr) {
    if (f->result_count == kMaxResults) {
      f->results_full = true;
      return;
    }
    r = &f->results[f->result_count];
    *r = Result{};
    r->row = known ? decode.row : -1;
    r->value_count = static_cast<std::uint8_t>(values);
    for (std::size_t i = 0; i < values; ++i) r->values[i] = decode.values[i];
    r->once_length = f->signal.once_length;
    r->repeat_length = f->signal.repeat_length;
    r->frequency = f->signal.frequency_hz;
    r->quality = quality;
    r->last_file = -1;
    r->order = f->result_count;
    if (!show(f, r, code.name, code.name_length, ccf_length)) return;
    r->next = f->buckets[bucket];
    f->buckets[bucket] = static_cast<int>(f->result_count++);
  } else if (quality > r->quality) {
    // A closer name shows the code from now on.
    r->quality = quality;
    show(f, r, code.name, code.name_length, ccf_length);
  }
  if (r->last_file != f->file_index) {
    r->last_file = f->file_index;
    ++r->files;
    add_source(f, r, code.name, code.name_length);
  }
}

// ---- one signal ----

// The CCF line import writes for a code: its protocol rendered, or its
// durations at its carrier (38 kHz when the format stores none).
std::size_t code_line(Find* f, const NamedCode& code) {
  if (code.protocol[0] != '\0') {
    return protocol_code_to_ccf(code, nullptr, 0, f->line, sizeof f->line, nullptr, nullptr, 0,
                                f->why, sizeof f->why);
  }
  const double frequency = code.frequency_hz > 0 ? code.frequency_hz : 38000;
  return durations_code_to_ccf(code, frequency, f->line, sizeof f->line, nullptr, f->why,
                               sizeof f->why);
}

void take_code(void* context, const NamedCode& code) {
  Find* f = static_cast<Find*>(context);
  const int key = name_quality(f, code.name, code.name_length);
  if (key == kKeyNone && f->phrase.length > 0) return;
  // Then the more words the path holds, the closer: "TVs/Samsung/x: Power"
  // before "SoundBars/Samsung/y: TV Power".
  int quality = key * kWordsWeight;
  for (int i = 0; i < f->word_count; ++i) quality += (f->mask >> i) & 1u;
  const std::size_t length = code_line(f, code);
  if (length == 0) return;
  parse_ccf(f->line, length, &f->words_read);
  if (!ccf_to_signal(f->words_read, &f->signal)) return;
  IrpDecode decode;
  irp_decode(f->signal, &decode);
  fold(f, code, quality, length, decode);
}

// ---- files ----

struct TextSource {
  Find* f;
  std::size_t at;
};

// The bytes read already, then the rest of the file.
std::size_t read_text(void* context, char* buffer, std::size_t size) {
  TextSource* s = static_cast<TextSource*>(context);
  if (s->at == s->f->text_length) return s->f->whole ? 0 : read_input(&input, buffer, size);
  const std::size_t left = s->f->text_length - s->at;
  const std::size_t count = left < size ? left : size;
  std::memcpy(buffer, s->f->text + s->at, count);
  s->at += count;
  return count;
}

int count_remotes(const char* text, std::size_t length) {
  int remotes = 0;
  for (std::size_t at = 0; at < length;) {
    const char* end = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
    const std::size_t line_end = end != nullptr ? static_cast<std::size_t>(end - text) : length;
    if (lirc_begins_remote(text + at, line_end - at)) ++remotes;
    at = line_end + 1;
  }
  return remotes;
}

void read_file(Find* f) {
  char why[kMaxProblemText];
  if (!open_input(&input, f->path, f->out, f->err, why, sizeof why)) {
    ++f->skipped;
    return;
  }
  // Enough to tell the format by first: pictures and archives go unread.
  f->text_length = read_input_full(&input, f->text, kSniffSize);
  Format format = Format::kPronto;
  bool code_file = input.error == 0 && sniff_format(f->text, f->text_length, &format);
  if (code_file && f->text_length == kSniffSize) {
    f->text_length += read_input_full(&input, f->text + kSniffSize, sizeof f->text - kSniffSize);
    code_file = input.error == 0;
  }
  if (!code_file) {
    ++f->skipped;
    close_input(&input);
    return;
  }
  f->whole = f->text_length < sizeof f->text;
  if (f->whole && f->phrase.length > 0 && !text_may_answer(f)) {
    close_input(&input);
    return;
  }
  ReadOptions options;
  f->names_prefixed = format == Format::kLirc && count_remotes(f->text, f->text_length) > 1;
  options.lirc_prefix_remote = f->names_prefixed;
  TextSource source{f, 0};
  const CodeSink sink{take_code, nullptr, f};
  ++f->file_index;
  read_codes(&find_reader(), format, options, ByteSource{read_text, &source}, sink);
  if (input.error != 0) ++f->skipped;
  close_input(&input);
}

// A file: which words its path holds decides what its names must answer,
// and whether it can match at all.
void visit_file(Find* f) {
  ++f->files;
  const std::size_t length = std::strlen(f->path);
  const char* relative = f->path + f->root_length + 1;
  std::size_t relative_length = length - f->root_length - 1;
  // The extension says nothing of maker, device or key.
  for (std::size_t i = relative_length; i > 0; --i) {
    const char c = relative[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.' && i > 1 && relative[i - 2] != '/') {
      relative_length = i - 1;
      break;
    }
  }
  f->shown_length = f->root_length + 1 + relative_length;
  unsigned mask = 0;
  for (int i = 0; i < f->word_count; ++i) {
    if (path_holds(relative, relative_length, f->words[i])) mask |= 1u << i;
  }
  if (mask != f->mask || f->phrase.length == 0) {
    f->mask = mask;
    join_words(f, mask, 0, &f->phrase);
    f->phrase_row = key_row(f->phrase.text, f->phrase.length);
  }
  read_file(f);
}

void take_entry(void* context, const char* name, bool directory) {
  Find* f = static_cast<Find*>(context);
  if (name[0] == '.') return;  // .git and the like hold no collection
  const std::size_t length = std::strlen(name);
  if (f->entry_count == kMaxEntries || f->entry_text_used + length + 1 > sizeof f->entry_text) {
    f->entries_full = true;
    return;
  }
  std::memcpy(f->entry_text + f->entry_text_used, name, length + 1);
  f->entries[f->entry_count++] = Entry{f->entry_text_used, directory};
  f->entry_text_used += length + 1;
}

int compare_entries(const void* a, const void* b) {
  const Entry* x = static_cast<const Entry*>(a);
  const Entry* y = static_cast<const Entry*>(b);
  return std::strcmp(find_state().entry_text + x->name_at, find_state().entry_text + y->name_at);
}

// Walks the folder in `path`, its entries in name order, so that a run
// ranks ties the same way every time.
void walk(Find* f, int depth) {
  char why[kMaxProblemText];
  const std::size_t text_mark = f->entry_text_used;
  const std::size_t first = f->entry_count;
  if (!list_directory(f->path, take_entry, f, why, sizeof why)) {
    if (depth == 0) {
      out_error(f->err, f->path, 0, "cannot read the folder: %s", why);
    } else {
      ++f->skipped;
    }
    return;
  }
  std::qsort(f->entries + first, f->entry_count - first, sizeof(Entry), compare_entries);
  const std::size_t path_length = std::strlen(f->path);
  for (std::size_t i = first; i < f->entry_count; ++i) {
    const char* name = f->entry_text + f->entries[i].name_at;
    const std::size_t length = std::strlen(name);
    if (path_length + 1 + length + 1 > sizeof f->path) {
      ++f->skipped;
      continue;
    }
    f->path[path_length] = '/';
    std::memcpy(f->path + path_length + 1, name, length + 1);
    if (!f->entries[i].directory) {
      visit_file(f);
    } else if (depth < kMaxDepth) {
      walk(f, depth + 1);
    }
    f->path[path_length] = '\0';
  }
  f->entry_count = first;
  f->entry_text_used = text_mark;
}

void search_folder(Find* f, const char* folder, std::size_t length) {
  while (length > 1 && (folder[length - 1] == '/' || folder[length - 1] == '\\')) --length;
  if (length == 0 || length + 2 > sizeof f->path) return;
  std::memcpy(f->path, folder, length);
  f->path[length] = '\0';
  f->root_length = length;
  walk(f, 0);
}

// ---- output ----

const char* match_name(int quality) {
  switch (quality / kWordsWeight) {
    case kKeySame: return "same";
    case kKeySynonym: return "synonym";
    case kKeyStarts: return "starts";
    case kKeyHolds: return "holds";
    default: return "path";
  }
}

bool ranks_before(const Result& a, const Result& b) {
  if (a.quality != b.quality) return a.quality > b.quality;
  if (a.files != b.files) return a.files > b.files;
  return a.order < b.order;
}

int compare_results(const void* a, const void* b) {
  const Result& x = find_state().results[*static_cast<const int*>(a)];
  const Result& y = find_state().results[*static_cast<const int*>(b)];
  return ranks_before(x, y) ? -1 : ranks_before(y, x) ? 1 : 0;
}

void write_json(Find* f, const Result& r) {
  IrpDecode decode;
  parse_ccf(f->arena + r.ccf_at, r.ccf_length, &f->words_read);
  if (ccf_to_signal(f->words_read, &f->signal)) irp_decode(f->signal, &decode);
  char decoded[256];
  irp_format_decode(decode, decoded, sizeof decoded);
  const IrpTree* tree = decode.decoder != nullptr ? decode.decoder->tree : nullptr;
  JsonWriter json;
  json_start(&json, f->out);
  json_begin_object(&json);
  json_key(&json, "name");
  json_string(&json, f->arena + r.name_at, r.name_length);
  json_key(&json, "ccf");
  json_string(&json, f->arena + r.ccf_at, r.ccf_length);
  json_key(&json, "protocol");
  if (tree != nullptr) {
    json_string(&json, decode.decoder->name);
  } else {
    json_null(&json);
  }
  json_key(&json, "parameters");
  json_begin_object(&json);
  for (std::uint8_t n = 0; tree != nullptr && n < decode.value_count; ++n) {
    json_key(&json, tree->names[tree->parameters[n].name]);
    json_int64(&json, decode.values[n]);
  }
  json_end(&json);
  json_key(&json, "decode");
  json_string(&json, decoded);
  json_key(&json, "match");
  json_string(&json, match_name(r.quality));
  json_key(&json, "count");
  json_signed(&json, r.files);
  json_key(&json, "sources");
  json_begin_array(&json);
  for (int s = 0; s < r.source_count; ++s) {
    const char* file = f->arena + r.source_at[s];
    const char* name = file + std::strlen(file) + 1;
    json_begin_object(&json);
    json_key(&json, "file");
    json_string(&json, file);
    json_key(&json, "name");
    json_string(&json, name);
    json_end(&json);
  }
  json_end(&json);
  json_end(&json);
  out_char(f->out, '\n');
}

void write_words(Find* f, char* text, std::size_t size) {
  std::size_t used = 0;
  text[0] = '\0';
  for (int i = 0; i < f->options->operand_count && used < size; ++i) {
    used +=
        format_text(text + used, size - used, "%s%s", i > 0 ? " " : "", f->options->operands[i]);
  }
}

// The folders to search: --in, else QUILLET_CODES, else the XDG data folder.
void search_all(Find* f) {
  const ToolOptions& options = *f->options;
  if (options.folder_count > 0) {
    for (int i = 0; i < options.folder_count; ++i) {
      search_folder(f, options.folders[i], std::strlen(options.folders[i]));
    }
    return;
  }
  const char* list = std::getenv("QUILLET_CODES");
  if (list != nullptr && *list != '\0') {
    const char separator = path_list_separator();
    for (const char* at = list;;) {
      const char* end = std::strchr(at, separator);
      const std::size_t length =
          end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
      if (length > 0) search_folder(f, at, length);
      if (end == nullptr) break;
      at = end + 1;
    }
    return;
  }
  char folder[kPathRoom];
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') home = std::getenv("USERPROFILE");
  if (data != nullptr && *data != '\0') {
    format_text(folder, sizeof folder, "%s/quillet/codes", data);
  } else if (home != nullptr && *home != '\0') {
    format_text(folder, sizeof folder, "%s/.local/share/quillet/codes", home);
  } else {
    out_error(f->err, nullptr, 0,
              "no folder to search: give --in DIR, or set QUILLET_CODES or XDG_DATA_HOME");
    return;
  }
  search_folder(f, folder, std::strlen(folder));
}

}  // namespace

int run_find(const ToolOptions& options, Output* out, Output* err) {
  Find* f = &find_state();
  f->options = &options;
  f->out = out;
  f->err = err;
  f->word_count = 0;
  for (int i = 0; i < options.operand_count; ++i) {
    if (f->word_count == kMaxWords) {
      out_error(err, nullptr, 0, "more than %d words", kMaxWords);
      return 2;
    }
    Word& w = f->words[f->word_count];
    const char* operand = options.operands[i];
    w.length = key_fold(operand, std::strlen(operand), w.text, sizeof w.text);
    if (w.length > 0) ++f->word_count;
  }
  if (f->word_count == 0) {
    out_error(err, nullptr, 0, "find needs words with letters or digits, e.g. samsung tv power");
    return 2;
  }
  for (int i = 0; i < f->word_count; ++i) {
    join_words(f, 0, i, &f->tails[i]);
    f->tail_rows[i] = key_row(f->tails[i].text, f->tails[i].length);
  }
  f->files = 0;
  f->skipped = 0;
  f->file_index = 0;
  f->mask = ~0u;
  f->phrase.length = 0;
  f->result_count = 0;
  f->results_full = false;
  f->arena_used = 0;
  f->entry_text_used = 0;
  f->entry_count = 0;
  f->entries_full = false;
  for (int& b : f->buckets) b = -1;

  search_all(f);

  char words[kErrorText];
  write_words(f, words, sizeof words);
  char skipped[128] = "";
  if (f->skipped > 0) {
    format_text(skipped, sizeof skipped, " (%ld skipped: unreadable or not code files)",
                f->skipped);
  }
  if (f->result_count == 0) {
    out_error(err, nullptr, 0, "no code matches '%s' in %ld file%s searched%s", words, f->files,
              f->files == 1 ? "" : "s", skipped);
    return 1;
  }
  static int order[kMaxResults];
  for (std::size_t i = 0; i < f->result_count; ++i) order[i] = static_cast<int>(i);
  std::qsort(order, f->result_count, sizeof order[0], compare_results);
  if (options.first) {
    // The best the client sends: a capture longer than it takes is passed over.
    std::size_t best = 0;
    for (std::size_t i = 0; i < f->result_count; ++i) {
      const Result& r = f->results[order[i]];
      parse_ccf(f->arena + r.ccf_at, r.ccf_length, &f->words_read);
      if (f->words_read.client_accepts) {
        best = i;
        break;
      }
    }
    const Result& r = f->results[order[best]];
    out_text(out, f->arena + r.ccf_at, r.ccf_length);
    out_char(out, '\n');
    return 0;
  }
  const std::size_t shown = f->result_count < static_cast<std::size_t>(options.limit)
                                ? f->result_count
                                : static_cast<std::size_t>(options.limit);
  for (std::size_t i = 0; i < shown; ++i) {
    const Result& r = f->results[order[i]];
    if (options.json) {
      write_json(f, r);
    } else {
      out_text(out, f->arena + r.name_at, r.name_length);
      out_char(out, '\t');
      out_text(out, f->arena + r.ccf_at, r.ccf_length);
      out_char(out, '\n');
    }
  }
  if (shown < f->result_count || f->results_full || f->entries_full) {
    char more[128] = "";
    if (shown < f->result_count) {
      format_text(more, sizeof more, "; %lu shown, --limit N shows more",
                  static_cast<unsigned long>(shown));
    }
    out_error(err, nullptr, 0, "note: %lu code%s%s for '%s' in %ld files searched%s%s",
              static_cast<unsigned long>(f->result_count), f->result_count == 1 ? "" : "s",
              f->results_full || f->entries_full ? " (more than there is room for)" : "", words,
              f->files, skipped, more);
  }
  return 0;
}
