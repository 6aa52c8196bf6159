#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "host/host_file_system.hpp"

namespace kaldir {

// Whole transfers over any host: they go on after partial transfers and answer the count moved
// together with the failure that stopped them, if any (a count short of the span with success
// means the end of the file).
struct Transfer {
  std::size_t Moved = 0;
  HostStatus Status = Success();
};
Transfer ReadFully(HostFileSystem& host, int fd, std::span<uint8_t> bytes);
Transfer WriteFully(HostFileSystem& host, int fd, std::span<const uint8_t> bytes);
// The same at a position (ReadAt, WriteAt), the descriptor's own position left alone.
Transfer ReadFullyAt(HostFileSystem& host, int fd, std::span<uint8_t> bytes, uint64_t offset);
Transfer WriteFullyAt(HostFileSystem& host, int fd, std::span<const uint8_t> bytes,
                      uint64_t offset);

// Why something is not a file to read or write whole: a folder (EISDIR), a pipe or a socket,
// which would make the transfer wait for the other end (ENXIO); each with the sentence that
// names it ("is a FIFO, not a file"). Nothing for the other kinds.
std::optional<HostError> NotAFile(HostFileType type, const char* call);

// A host file read whole, at most `limit` bytes: a larger one fails with EFBIG, and a folder,
// pipe or socket is refused (NotAFile) before anything is read, also when another takes its
// name between the look and the open, which never waits. A regular file is read under a shared
// lock, waiting a moment for a program that writes it in place; then it fails with EAGAIN.
HostResult<std::vector<uint8_t>> ReadWholeFile(HostFileSystem& host,
                                               const std::filesystem::path& path,
                                               std::size_t limit);

// Writes a host file whole where it is, made with mode 0666 less the umask when it is new and
// cut to nothing first when it is not: for a program's own outputs (pictures, dumps), which
// are no user's work. A regular file that could not be written whole is removed, when the path
// still names it: it would hold only a part of the output. Whatever else the path names (a
// device, a pipe, a symbolic link) is never removed.
HostStatus WriteWholeFile(HostFileSystem& host, const std::filesystem::path& path,
                          std::span<const uint8_t> bytes);

}  // namespace kaldir
