#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kaldir {

// Writes a host file whole, the way the editor saves: a temporary file in the same folder,
// flushed to disk and renamed over the target, so that a failure at any point leaves the old
// file as it was. A symbolic link is followed and the file it names is replaced; an existing
// file keeps its mode (and its owner where the host allows). A target that is not a regular
// file (a device, a pipe) is written in place. Returns false, with the reason in `error`.
bool WriteFileSafely(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     std::string& error);

// Reads a host file whole, refusing one larger than `limit` bytes; nothing, with the reason in
// `error`, on failure.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  std::size_t limit, std::string& error);

}  // namespace kaldir
