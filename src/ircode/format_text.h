// SPDX-License-Identifier: MIT
// printf into a fixed buffer, cut to fit and always terminated.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into `text` (room for `size` bytes, terminator included). A text
// that does not fit is cut; the result is terminated unless `size` is 0.
// Returns the length written, which is less than `size` (0 for size 0).
std::size_t format_text(char* text, std::size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

std::size_t format_text_v(char* text, std::size_t size, const char* format, va_list arguments)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 0)))
#endif
    ;
