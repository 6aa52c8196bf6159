#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Whole transfers on a raw host descriptor, for front ends that write their own files (screen
// pictures). The DOS layer's own files go through HostFileSystem.
namespace kaldir::host_file {

// Moves up to the whole span, going on after signals and partial transfers; the count moved.
std::size_t WriteFully(int fd, std::span<const uint8_t> bytes);
std::size_t ReadFully(int fd, std::span<uint8_t> bytes);

}  // namespace kaldir::host_file
