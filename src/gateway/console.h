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

// One formatted write to standard error, after what standard output holds,
// so the two keep their order when they go to the same place.
void print_error(const char* format, ...);
