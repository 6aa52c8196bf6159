#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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

}  // namespace kaldir
