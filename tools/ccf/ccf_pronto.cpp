// SPDX-License-Identifier: MIT
#include "ccf_pronto.h"

#include "ccf_named.h"
#include "formats/pronto.h"

namespace {

// The format word, when the text starts with four hex digits.
bool format_word(const char* text, std::size_t length, unsigned* word) {
  // Blanks are skipped only in front of the word; the four digits must stand together. What
  // follows them is not looked at here.
  std::size_t at = 0;
  while (at < length && is_blank(text[at])) ++at;
  if (length - at < 4) return false;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return false;
    // Each digit shifts the earlier ones up by four bits: 900A runs through 9, 144 and 2304 to
    // 36874, which is 0x900A.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  *word = value;
  return true;
}

// Shared by successive calls, so expand_short_pronto clears it before reading and must not run
// twice at the same time.
NamedCode code;  // large: one for the program

}  // namespace

ShortPronto expand_short_pronto(const char* text, std::size_t length, char* ccf, std::size_t size,
                                std::size_t* ccf_length, const char** form, char* why,
                                std::size_t why_size) {
  *form = nullptr;
  *ccf_length = 0;
  unsigned word = 0;
  // Learned codes, the common case, are not read twice.
  if (!format_word(text, length, &word) || word == 0x0000) return ShortPronto::kAsIs;
  code_clear(&code, 0);
  bool converted = false;
  const ProntoForm read = pronto_read_code(text, length, &code, &converted, why, why_size);
  switch (read) {
    case ProntoForm::kNone:
    case ProntoForm::kLearned:
    case ProntoForm::kUnknown: return ShortPronto::kAsIs;
    default: break;
  }
  *form = pronto_form_name(read);
  // The form's name is already set here, so a refused form can still be named by the caller.
  if (!converted) return ShortPronto::kRefused;
  *ccf_length =
      protocol_code_to_ccf(code, nullptr, 0, ccf, size, nullptr, nullptr, 0, why, why_size);
  return *ccf_length > 0 ? ShortPronto::kRendered : ShortPronto::kRefused;
}
