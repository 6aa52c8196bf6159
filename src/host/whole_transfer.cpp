#include "host/whole_transfer.hpp"

#include <cerrno>

namespace kaldir {

Transfer ReadFully(HostFileSystem& host, int fd, std::span<uint8_t> bytes) {
  Transfer transfer;
  while (transfer.Moved < bytes.size()) {
    const HostResult<std::size_t> moved = host.Read(fd, bytes.subspan(transfer.Moved));
    if (!moved) {
      transfer.Status = moved.Error();
      break;
    }
    if (*moved == 0) break;
    transfer.Moved += *moved;
  }
  return transfer;
}

Transfer WriteFully(HostFileSystem& host, int fd, std::span<const uint8_t> bytes) {
  Transfer transfer;
  while (transfer.Moved < bytes.size()) {
    const HostResult<std::size_t> moved = host.Write(fd, bytes.subspan(transfer.Moved));
    if (!moved) {
      transfer.Status = moved.Error();
      break;
    }
    if (*moved == 0) {
      transfer.Status = HostError{ENOSPC, "write"};
      break;
    }
    transfer.Moved += *moved;
  }
  return transfer;
}

}  // namespace kaldir
