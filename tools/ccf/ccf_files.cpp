// SPDX-License-Identifier: MIT
#include "ccf_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ircode/format_text.h"

#ifndef O_BINARY
#define O_BINARY 0  // POSIX reads bytes as they are
#endif

bool open_input(InputFile* file, const char* name, Output* out, Output* err, char* why,
                std::size_t why_size) {
  *file = InputFile{};
  file->name = name;
  file->out = out;
  file->err = err;
  if (name == nullptr) {
    file->fd = 0;
    return true;
  }
  // On failure fd is left at -1, which close_input and a later open_input both accept.
  file->fd = ::open(name, O_RDONLY | O_BINARY);
  if (file->fd < 0) {
    format_text(why, why_size, "%s", std::strerror(errno));
    return false;
  }
  return true;
}

void close_input(InputFile* file) {
  // Descriptor 0 stands for standard input, which open_input did not open, so it stays open; -1
  // means there is nothing to close.
  if (file->fd > 0) ::close(file->fd);
  file->fd = -1;
}

std::size_t read_input(InputFile* file, char* buffer, std::size_t size) {
  // Both conditions last until open_input resets the struct, so a caller that keeps asking keeps
  // getting 0.
  if (file->stop || file->error != 0) return 0;
  output_flush(file->err);
  if (!output_flush(file->out)) {
    file->stop = true;
    return 0;
  }
  for (;;) {
    const auto got = ::read(file->fd, buffer, static_cast<unsigned>(size));
    if (got >= 0) return static_cast<std::size_t>(got);
    // A signal arrived before any byte did: nothing is lost by asking again.
    if (errno == EINTR) continue;
    file->error = errno;
    return 0;
  }
}

std::size_t read_input_full(InputFile* file, char* buffer, std::size_t size) {
  std::size_t total = 0;
  // A pipe may give less than asked: with size 100 and reads of 60 and 40, the second asks for 40
  // at offset 60.
  while (total < size) {
    const std::size_t got = read_input(file, buffer + total, size - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

// Leaves stop and error as they are, so neither is cleared by starting over.
bool rewind_input(InputFile* file) { return ::lseek(file->fd, 0, SEEK_SET) == 0; }

namespace {

std::size_t read_file(void* context, char* buffer, std::size_t size) {
  return read_input(static_cast<InputFile*>(context), buffer, size);
}

}  // namespace

ByteSource input_source(InputFile* file) { return ByteSource{read_file, file}; }
