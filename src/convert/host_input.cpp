#include "convert/host_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kaldir {

namespace {

HostKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return HostKind::Regular;
  if (S_ISCHR(mode)) return HostKind::CharDevice;
  if (S_ISDIR(mode)) return HostKind::Folder;
  if (S_ISFIFO(mode)) return HostKind::Fifo;
  if (S_ISSOCK(mode)) return HostKind::Socket;
  return HostKind::Other;
}

// Closes the descriptor on every way out.
struct FdCloser {
  int Fd;
  ~FdCloser() {
    if (Fd >= 0) close(Fd);
  }
};

}  // namespace

HostKind HostKindOf(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return HostKind::Missing;
  return KindOfMode(info.st_mode);
}

std::string RefusedKindText(HostKind kind) {
  switch (kind) {
    case HostKind::Fifo:
      return "a FIFO";
    case HostKind::Socket:
      return "a socket";
    case HostKind::Folder:
      return "a folder";
    default:
      return "";
  }
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  std::size_t limit, std::string& error) {
  // A first look without opening: opening a socket fails oddly and a FIFO must not be read.
  if (const std::string refused = RefusedKindText(HostKindOf(path)); !refused.empty()) {
    error = "is " + refused + ", not a file";
    return std::nullopt;
  }
  // Without blocking, in case the name was swapped for a FIFO since the look.
  const FdCloser file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.Fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(file.Fd, &info) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  if (const std::string refused = RefusedKindText(KindOfMode(info.st_mode)); !refused.empty()) {
    error = "is " + refused + ", not a file";
    return std::nullopt;
  }
  const int flags = fcntl(file.Fd, F_GETFL);
  if (flags >= 0) fcntl(file.Fd, F_SETFL, flags & ~O_NONBLOCK);
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > limit) {
    error = "larger than " + std::to_string(limit) + " bytes";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size));
  uint8_t buffer[65536];
  while (true) {
    const ssize_t got = read(file.Fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      error = "larger than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

}  // namespace kaldir
