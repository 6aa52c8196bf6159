/*
 * Moves byte spans over a POSIX descriptor, looping until the span is done, the input ends or a
 * call fails.
 */
#include "dos/host_file.hpp"

#include <unistd.h>

#include <cerrno>

namespace kaldir::host_file {

std::size_t WriteFully(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t moved = write(fd, bytes.data() + done, bytes.size() - done);
    // EINTR means no byte had moved yet, so the same call is repeated.
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

std::size_t ReadFully(int fd, std::span<uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t moved = read(fd, bytes.data() + done, bytes.size() - done);
    if (moved < 0 && errno == EINTR) continue;
    // Zero is end of file.
    if (moved <= 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

}  // namespace kaldir::host_file
