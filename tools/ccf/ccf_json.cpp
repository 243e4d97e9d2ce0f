// SPDX-License-Identifier: MIT
#include "ccf_json.h"

#include <cstring>

namespace {

// Before any value or key: the comma, unless it is the first at its level
// or the value of a key. In an object a key comes before each value; in an
// array or at the top there are no keys. False when nothing may be written.
bool separate(JsonWriter* json, bool key) {
  if (json->broken) return false;
  const bool in_object = json->closer[json->depth] == '}';
  if (key ? !in_object || json->after_key : in_object && !json->after_key) {
    json->broken = true;
    return false;
  }
  if (json->after_key) {
    json->after_key = false;
    return true;
  }
  if (json->comma_due[json->depth]) out_char(json->out, ',');
  json->comma_due[json->depth] = true;
  return true;
}

void begin(JsonWriter* json, char opener, char closer) {
  if (json->depth == kJsonDepth) json->broken = true;
  if (!separate(json, false)) return;
  out_char(json->out, opener);
  ++json->depth;
  json->comma_due[json->depth] = false;
  json->closer[json->depth] = closer;
}

}  // namespace

void json_start(JsonWriter* json, Output* out) {
  json->out = out;
  json->depth = 0;
  json->comma_due[0] = false;
  json->closer[0] = '\0';
  json->after_key = false;
  json->broken = false;
}

void json_begin_object(JsonWriter* json) { begin(json, '{', '}'); }

void json_begin_array(JsonWriter* json) { begin(json, '[', ']'); }

void json_end(JsonWriter* json) {
  if (json->depth == 0 || json->after_key) json->broken = true;
  if (json->broken) return;
  out_char(json->out, json->closer[json->depth]);
  --json->depth;
}

void json_key(JsonWriter* json, const char* name) {
  if (!separate(json, true)) return;
  out_json_string(json->out, name, std::strlen(name));
  out_char(json->out, ':');
  json->after_key = true;
}

void json_string(JsonWriter* json, const char* text, std::size_t length) {
  if (separate(json, false)) out_json_string(json->out, text, length);
}

void json_string(JsonWriter* json, const char* text) { json_string(json, text, std::strlen(text)); }

void json_unsigned(JsonWriter* json, unsigned long value) {
  if (separate(json, false)) out_unsigned(json->out, value);
}

void json_signed(JsonWriter* json, long value) {
  if (separate(json, false)) out_signed(json->out, value);
}

void json_int64(JsonWriter* json, std::int64_t value) {
  if (separate(json, false)) out_int64(json->out, value);
}

void json_fixed(JsonWriter* json, double value, int decimals) {
  if (separate(json, false)) out_fixed(json->out, value, decimals);
}

void json_bool(JsonWriter* json, bool value) {
  if (separate(json, false)) out_string(json->out, value ? "true" : "false");
}

void json_null(JsonWriter* json) {
  if (separate(json, false)) out_string(json->out, "null");
}
