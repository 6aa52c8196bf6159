#include "host/whole_transfer.hpp"

#include <cerrno>

namespace kaldir {

namespace fs = std::filesystem;

namespace {

// How long a read waits for a program elsewhere that writes the file in place.
constexpr int kLockWaitMilliseconds = 1000;

}  // namespace

namespace {

// Repeats a transfer step, given the count moved so far, until `size` bytes have moved, a step
// fails or moves nothing (the end of a file; for a write, a disk that takes no more).
template <typename Step>
Transfer Repeat(std::size_t size, const char* writeCall, Step step) {
  Transfer transfer;
  while (transfer.Moved < size) {
    const HostResult<std::size_t> moved = step(transfer.Moved);
    if (!moved) {
      transfer.Status = moved.Error();
      break;
    }
    if (*moved == 0) {
      if (writeCall != nullptr) transfer.Status = HostError{ENOSPC, writeCall};
      break;
    }
    transfer.Moved += *moved;
  }
  return transfer;
}

}  // namespace

Transfer ReadFully(HostFileSystem& host, int fd, std::span<uint8_t> bytes) {
  return Repeat(bytes.size(), nullptr,
                [&](std::size_t done) { return host.Read(fd, bytes.subspan(done)); });
}

Transfer WriteFully(HostFileSystem& host, int fd, std::span<const uint8_t> bytes) {
  return Repeat(bytes.size(), "write",
                [&](std::size_t done) { return host.Write(fd, bytes.subspan(done)); });
}

Transfer ReadFullyAt(HostFileSystem& host, int fd, std::span<uint8_t> bytes, uint64_t offset) {
  return Repeat(bytes.size(), nullptr, [&](std::size_t done) {
    return host.ReadAt(fd, bytes.subspan(done), offset + done);
  });
}

Transfer WriteFullyAt(HostFileSystem& host, int fd, std::span<const uint8_t> bytes,
                      uint64_t offset) {
  return Repeat(bytes.size(), "pwrite", [&](std::size_t done) {
    return host.WriteAt(fd, bytes.subspan(done), offset + done);
  });
}

std::optional<HostError> NotAFile(HostFileType type, const char* call) {
  switch (type) {
    case HostFileType::Folder:
      return HostError{EISDIR, call, "is a folder, not a file"};
    case HostFileType::Fifo:
      return HostError{ENXIO, call, "is a FIFO, not a file"};
    case HostFileType::Socket:
      return HostError{ENXIO, call, "is a socket, not a file"};
    default:
      return std::nullopt;
  }
}

HostResult<std::vector<uint8_t>> ReadWholeFile(HostFileSystem& host, const fs::path& path,
                                               std::size_t limit) {
  // A first look without opening: opening a socket fails oddly and a FIFO must not be read.
  // A path that cannot be looked at shows its error when it is opened.
  if (const HostResult<HostFileInfo> looked = host.Stat(path); looked) {
    if (std::optional<HostError> refused = NotAFile(looked->Type, "open")) return *refused;
  }
  const HostResult<int> fd = host.Open(path, HostOpen{HostAccess::Read});
  if (!fd) return fd.Error();
  const auto fail = [&host, &fd](const HostError& error) -> HostResult<std::vector<uint8_t>> {
    static_cast<void>(host.Close(*fd));
    return error;
  };
  const HostResult<HostFileInfo> info = host.StatOpen(*fd);
  if (!info) return fail(info.Error());
  if (std::optional<HostError> refused = NotAFile(info->Type, "open")) return fail(*refused);
  const bool regular = info->Type == HostFileType::Regular;
  if (regular && info->Size > limit) return fail(HostError{EFBIG, "read"});
  if (regular) {
    // Another program writing the file in place holds it alone; what is there now may be half
    // written. A host without such locks reads all the same.
    const HostStatus locked = host.Lock(*fd, HostLock::Shared, kLockWaitMilliseconds);
    if (!locked && locked.Code() == EAGAIN) {
      return fail(HostError{EAGAIN, "read", "is being written by another program"});
    }
  }
  std::vector<uint8_t> bytes;
  if (regular) bytes.reserve(static_cast<std::size_t>(info->Size));
  std::vector<uint8_t> block(std::size_t{64} << 10);
  for (;;) {
    const HostResult<std::size_t> got = host.Read(*fd, block);
    if (!got) return fail(got.Error());
    if (*got == 0) break;
    if (bytes.size() + *got > limit) return fail(HostError{EFBIG, "read"});
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  static_cast<void>(host.Close(*fd));
  return bytes;
}

HostStatus WriteWholeFile(HostFileSystem& host, const fs::path& path,
                          std::span<const uint8_t> bytes) {
  const HostResult<int> fd = host.Open(path, HostOpen{HostAccess::Write, true, false, true, 0666});
  if (!fd) return fd.Error();
  // What the name led to: after a failed write only a regular file is removed, and only by the
  // name it was opened through. A device (/dev/full), a pipe or a terminal given as the name
  // stays, and so does a symbolic link to the file.
  const HostResult<HostFileInfo> opened = host.StatOpen(*fd);
  const HostStatus written = WriteFully(host, *fd, bytes).Status;
  const HostStatus closed = host.Close(*fd);
  if (written && closed) return Success();
  if (opened && opened->Type == HostFileType::Regular) {
    const HostResult<HostFileInfo> named = host.LinkStat(path);
    if (named && named->Type == HostFileType::Regular && named->Device == opened->Device &&
        named->Inode == opened->Inode) {
      static_cast<void>(host.Unlink(path));
    }
  }
  return written ? closed : written;
}

}  // namespace kaldir
