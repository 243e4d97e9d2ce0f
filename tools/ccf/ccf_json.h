// SPDX-License-Identifier: MIT
// JSON written straight to an Output, the commas placed by the writer: the
// callers say what comes, never what separates it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ccf_output.h"

// Objects and arrays open at once; quillet-ccf's records need three.
inline constexpr int kJsonDepth = 8;

struct JsonWriter {
  Output* out = nullptr;
  int depth = 0;                        // open objects and arrays
  bool comma_due[kJsonDepth + 1] = {};  // per level: a value was written there
  char closer[kJsonDepth + 1] = {};     // per level: '}' or ']'; none at the top
  bool after_key = false;               // a key waits for its value
  // Nested too deep, closed too often, a key missing or misplaced: a bug
  // in the caller. Nothing more is written, so the fault shows as cut
  // output rather than as wrong JSON.
  bool broken = false;
};

void json_start(JsonWriter* json, Output* out);

void json_begin_object(JsonWriter* json);
void json_begin_array(JsonWriter* json);
// Closes the innermost open object or array.
void json_end(JsonWriter* json);

void json_key(JsonWriter* json, const char* name);

void json_string(JsonWriter* json, const char* text, std::size_t length);
void json_string(JsonWriter* json, const char* text);
void json_unsigned(JsonWriter* json, unsigned long value);
void json_signed(JsonWriter* json, long value);
void json_int64(JsonWriter* json, std::int64_t value);
// `value` with `decimals` digits after the point, as out_fixed writes it.
void json_fixed(JsonWriter* json, double value, int decimals);
void json_bool(JsonWriter* json, bool value);
void json_null(JsonWriter* json);
