#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kaldir {

// What kind of host object a path names, as far as the converter cares; a FIFO, a socket or a
// folder is never opened for reading or writing, because opening or reading one may block.
enum class HostKind { Missing, Regular, CharDevice, Folder, Fifo, Socket, Other };

// The kind of what `path` names, symbolic links followed; Missing also when it cannot be
// examined (the error then shows when the file is opened).
HostKind HostKindOf(const std::filesystem::path& path);

// "a FIFO", "a socket", "a folder" for the kinds the converter refuses; empty for the others.
std::string RefusedKindText(HostKind kind);

// Reads a host file whole, refusing one larger than `limit` bytes and any FIFO, socket or
// folder (it is opened without blocking and its type checked before anything is read);
// nothing, with the reason in `error`, on failure.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  std::size_t limit, std::string& error);

}  // namespace kaldir
