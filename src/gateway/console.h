// SPDX-License-Identifier: MIT
// Console input and error output for the client.
#pragma once

#include <cstddef>

enum class LineRead { kLine, kTooLong, kInputEnded };

// Reads the next line of standard input into `line` (room for `size`
// bytes), without its line feed or a carriage return right before it.
// A line that does not fit is read to its end and reported as kTooLong;
// input that ends before any character gives kInputEnded. Standard output
// is flushed before the read waits, so a prompt is seen first.
LineRead read_line(char* line, std::size_t size);

// One formatted write to standard output, of at most kMaxMessage
// characters. On a terminal it is out before this returns; elsewhere it
// waits in the client's buffer until flush_output.
inline constexpr std::size_t kMaxMessage = 4095;
[[gnu::format(printf, 1, 2)]] void print_output(const char* format, ...);

// Writes out what standard output holds. Called before every wait, and at
// exit, so that nothing written is held back or lost.
void flush_output();

// One formatted write to standard error, after what standard output holds,
// so the two keep their order when they go to the same place.
[[gnu::format(printf, 1, 2)]] void print_error(const char* format, ...);
