/*
 * Moves bytes in and out of in-memory nodes, resizes them and keeps their advisory locks. The
 * position is the caller's: each transfer gets an offset and answers how many bytes moved, which
 * may be fewer than asked. Space is charged through the reference in MemoryLimits, so growing or
 * cutting a file changes the caller's own count.
 */
#include "host/memory_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kaldir {

namespace {

std::size_t Capped(std::size_t count, const MemoryLimits& limits) {
  return limits.MaxTransfer ? std::min(count, *limits.MaxTransfer) : count;
}

}  // namespace

HostResult<std::size_t> ReadNode(const MemoryNode& node, std::span<uint8_t> bytes, uint64_t offset,
                                 const MemoryLimits& limits, const char* call) {
  switch (node.Type) {
    case HostFileType::Regular:
      break;
    case HostFileType::Folder:
      return HostError{EISDIR, call};
    default:
      if (node.Stuck) return HostError{EAGAIN, call};
      return std::size_t{0};
  }
  // This also keeps the subtraction below from wrapping around.
  if (offset >= node.Bytes.size()) return std::size_t{0};
  const std::size_t count =
      Capped(std::min<std::size_t>(bytes.size(), node.Bytes.size() - offset), limits);
  std::memcpy(bytes.data(), node.Bytes.data() + offset, count);
  return count;
}

HostResult<std::size_t> WriteNode(MemoryNode& node, std::span<const uint8_t> bytes, uint64_t offset,
                                  const MemoryLimits& limits, const char* call) {
  if (node.Type != HostFileType::Regular) {
    if (node.Stuck) return HostError{EAGAIN, call};
    if (node.Full) return HostError{ENOSPC, call};
    return bytes.size();
  }
  std::size_t count = Capped(bytes.size(), limits);
  // With a limit of 100, 20 bytes at offset 90 are cut to 10; the next write, at offset 100, fails
  // with EFBIG.
  if (limits.FileSizeLimit && offset + count > *limits.FileSizeLimit) {
    if (offset >= *limits.FileSizeLimit && count > 0) return HostError{EFBIG, call};
    count = static_cast<std::size_t>(*limits.FileSizeLimit - offset);
  }
  std::optional<uint64_t>& spaceLeft = limits.SpaceLeft;
  if (spaceLeft && offset + count > node.Bytes.size()) {
    // Only growth costs space, the gap before the offset included. With 10 bytes in the file and 5
    // left, fits is 15: 8 bytes at offset 12 are cut to 3, and at offset 15 nothing fits.
    const uint64_t fits = node.Bytes.size() + *spaceLeft;
    count = fits > offset ? static_cast<std::size_t>(std::min<uint64_t>(count, fits - offset)) : 0;
    if (count == 0 && !bytes.empty()) return HostError{ENOSPC, call};
  }
  const uint64_t end = offset + count;
  if (end > node.Bytes.size()) {
    // Charged before the resize, while the old size is still known.
    if (spaceLeft) *spaceLeft -= end - node.Bytes.size();
    node.Bytes.resize(static_cast<std::size_t>(end), '\0');
  }
  std::memcpy(node.Bytes.data() + offset, bytes.data(), count);
  return count;
}

HostStatus ResizeNode(MemoryNode& node, uint64_t size, const MemoryLimits& limits) {
  if (node.Type != HostFileType::Regular) return HostError{EINVAL, "ftruncate"};
  std::string& bytes = node.Bytes;
  std::optional<uint64_t>& spaceLeft = limits.SpaceLeft;
  if (size > bytes.size()) {
    // Growth here is all or nothing, unlike a write: both limits are checked before anything
    // changes.
    if (limits.FileSizeLimit && size > *limits.FileSizeLimit) return HostError{EFBIG, "ftruncate"};
    if (spaceLeft && size - bytes.size() > *spaceLeft) return HostError{ENOSPC, "ftruncate"};
    if (spaceLeft) *spaceLeft -= size - bytes.size();
  } else if (spaceLeft) {
    *spaceLeft += bytes.size() - size;
  }
  bytes.resize(static_cast<std::size_t>(size), '\0');
  return Success();
}

bool TakeLock(MemoryNode& node, int holder, HostLock kind) {
  // All other holders are checked before the old lock is dropped, so a refused request leaves the
  // holder with the lock it had. A sole shared holder can thus move to an exclusive lock.
  for (const MemoryLock& lock : node.Locks) {
    if (lock.Holder == holder) continue;
    if (kind == HostLock::Exclusive || lock.Kind == HostLock::Exclusive) return false;
  }
  DropLocks(node, holder);
  node.Locks.push_back(MemoryLock{holder, kind});
  return true;
}

void DropLocks(MemoryNode& node, int holder) {
  std::erase_if(node.Locks, [holder](const MemoryLock& lock) { return lock.Holder == holder; });
}

}  // namespace kaldir
