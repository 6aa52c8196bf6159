#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host/host_file_system.hpp"
#include "host/memory_tree.hpp"

namespace kaldir {

// What bounds the bytes of an in-memory host's files: the space left on its disk, the size
// limit of the process (RLIMIT_FSIZE), and the most bytes one transfer moves.
struct MemoryLimits {
  std::optional<uint64_t>& SpaceLeft;
  std::optional<uint64_t> FileSizeLimit;
  std::optional<std::size_t> MaxTransfer;
};

// The transfers on one in-memory file or device, as the host's calls make them. A regular file
// grows as it is written past its end (zeros fill a gap), up to the space left (ENOSPC) and the
// size limit (EFBIG: a write that crosses it moves what fits). A device takes everything and
// gives nothing, or refuses every write (`Full`, ENOSPC), or never moves a byte (`Stuck`,
// EAGAIN, as after a bounded wait). `call` names the call in an error.
HostResult<std::size_t> ReadNode(const MemoryNode& node, std::span<uint8_t> bytes, uint64_t offset,
                                 const MemoryLimits& limits, const char* call);
HostResult<std::size_t> WriteNode(MemoryNode& node, std::span<const uint8_t> bytes, uint64_t offset,
                                  const MemoryLimits& limits, const char* call);
// Cuts or grows a regular file to `size`.
HostStatus ResizeNode(MemoryNode& node, uint64_t size, const MemoryLimits& limits);

// Advisory locks on a node: `holder` is a descriptor, or kOtherProcess for a lock held from
// outside. A holder's new lock replaces its old one; a conflicting holder makes TakeLock fail.
inline constexpr int kOtherProcess = -1;
bool TakeLock(MemoryNode& node, int holder, HostLock kind);
void DropLocks(MemoryNode& node, int holder);

}  // namespace kaldir
