// SPDX-License-Identifier: MIT
// printf into a fixed buffer, cut to fit and always terminated.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Format checks by the printf that formats: on mingw-w64 that is its C99
// printf (C++ asks for it), which knows %zu; the archetype `printf` there
// would be the system one, which does not.
#if defined(__MINGW32__)
#define QUILLET_PRINTF_FORMAT(string_index, first_to_check) \
  __attribute__((format(__MINGW_PRINTF_FORMAT, string_index, first_to_check)))
#elif defined(__GNUC__)
#define QUILLET_PRINTF_FORMAT(string_index, first_to_check) \
  __attribute__((format(printf, string_index, first_to_check)))
#else
#define QUILLET_PRINTF_FORMAT(string_index, first_to_check)
#endif

// Formats into `text` (room for `size` bytes, terminator included). A text
// that does not fit is cut; the result is terminated unless `size` is 0.
// Returns the length written, which is less than `size` (0 for size 0).
std::size_t format_text(char* text, std::size_t size, const char* format, ...)
    QUILLET_PRINTF_FORMAT(3, 4);

std::size_t format_text_v(char* text, std::size_t size, const char* format, va_list arguments)
    QUILLET_PRINTF_FORMAT(3, 0);

// format_text, then false: what a check that fails returns, with its reason.
bool format_failure(char* text, std::size_t size, const char* format, ...)
    QUILLET_PRINTF_FORMAT(3, 4);
