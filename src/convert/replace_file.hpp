#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

// The pieces of replacing a host file safely, as the converter writes its outputs:
// a temporary file beside the target takes the new contents and is renamed over the target only
// when everything was written, so a failure at any point leaves the old file as it was.
// Functions that can fail return 0 or the errno value of the failure.
namespace kaldir::replace_file {

// Moves up to the whole span, going on after signals and partial transfers; the count moved.
std::size_t WriteFully(int fd, std::span<const uint8_t> bytes);
std::size_t ReadFully(int fd, std::span<uint8_t> bytes);

// Follows symbolic links to the file they finally name, which need not exist yet.
int FollowLinks(std::filesystem::path& path);

// The mode bits and owner that a replacement takes over from the file it replaces.
struct Attributes {
  uint32_t Mode = 0;
  uint32_t Owner = 0;
  uint32_t Group = 0;
};

// True when no write bit is set at all or the host refuses this process write access. Renaming
// over such a file would succeed where writing it would not, so it is not replaced, not even by
// root.
bool RefusesWrites(const std::filesystem::path& file, uint32_t mode);

// Creates a new temporary file beside `target`, exclusively, under a name that starts with a
// dot and ends in .tmp (`serial` makes it unique within the process and goes up with each
// try). With `existing`, it takes over the owner where the host allows it, then the mode bits;
// without, it is created with mode 0666 less the umask.
int CreateReplacement(const std::filesystem::path& target, const Attributes* existing,
                      uint32_t& serial, int& fd, std::filesystem::path& tempPath);

// The name of temporary file number `serial` for `target`: beside it, ".NAME.PID-SERIAL.tmp".
std::filesystem::path TemporaryName(const std::filesystem::path& target, uint32_t serial);

// Makes a completed rename durable; a folder that cannot be synced is no reason to fail.
void SyncFolder(const std::filesystem::path& folder);

}  // namespace kaldir::replace_file
