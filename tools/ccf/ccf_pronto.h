// SPDX-License-Identifier: MIT
// Pronto's short forms (5000 RC5, 5001 RC5x, 6000 RC6, 900A NEC1) read as
// the learned 0000 code each stands for, so every command that reads a
// code takes them; 0100 and 6001 are refused with their reason.
#pragma once

#include <cstddef>

enum class ShortPronto {
  kAsIs,      // 0000, another format word, or not Pronto: the text stays
  kRendered,  // a short form: `ccf` holds the code it stands for
  kRefused,   // a form no gateway can send, or bad words: `why` says so
};

// Reads `text` (`length` bytes, blanks between the words or none). For a
// short form writes the 0000 line to `ccf` (room `size`; kMaxCcfText fits
// any), its length to `*ccf_length` and the form's name ("5000 (RC5)") to
// `*form`, which lives as long as the program.
ShortPronto expand_short_pronto(const char* text, std::size_t length, char* ccf, std::size_t size,
                                std::size_t* ccf_length, const char** form, char* why,
                                std::size_t why_size);
