// SPDX-License-Identifier: MIT
// A CCF line made one the client sends: at most kClientMaxWords words. A
// longer capture that repeats a frame is folded (the frame becomes the
// repeat part), one that decodes is written from its decode; the rest are
// refused with the reason.
#pragma once

#include <cstddef>

// The most words a line the client sends may have.
inline constexpr std::size_t kClientMaxWords = 260;

// Words in a CCF line of `length` bytes, its words one blank apart.
inline std::size_t ccf_line_words(std::size_t length) { return (length + 1) / 5; }

enum class ClientFit {
  kAsIs,        // short enough already
  kFolded,      // repeated copies of a frame became the repeat part
  kFromDecode,  // rendered from the protocol it decodes as
  kRefused,     // `why` says why
};

// Makes the CCF line in `line` (`*length` bytes, room `size`) fit the
// client, rewriting it in place; `*length` is the new length.
ClientFit fit_for_client(char* line, std::size_t* length, std::size_t size, char* why,
                         std::size_t why_size);

// The refusal for a line of `words` words that is written as it is.
void too_long_for_client(std::size_t words, char* why, std::size_t why_size);
