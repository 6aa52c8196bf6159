#include "convert/safe_file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "convert/replace_file.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) { return std::strerror(error); }

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  errno = 0;
  return replace_file::WriteFully(fd, bytes) == bytes.size();
}

bool WriteInPlace(const fs::path& target, std::span<const uint8_t> bytes, std::string& error) {
  const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes);
  const int writeErrno = errno;
  if (close(fd) != 0 && written) {
    error = Reason(errno);
    return false;
  }
  if (!written) error = Reason(writeErrno != 0 ? writeErrno : EIO);
  return written;
}

}  // namespace

bool WriteFileSafely(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
  fs::path target = path;
  if (const int failure = replace_file::FollowLinks(target); failure != 0) {
    error = Reason(failure);
    return false;
  }

  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) {
    error = Reason(errno);
    return false;
  }
  if (exists && S_ISDIR(info.st_mode)) {
    error = Reason(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) return WriteInPlace(target, bytes, error);
  if (exists && replace_file::RefusesWrites(target, info.st_mode)) {
    // Renaming over a file that may not be written would succeed where writing it would not;
    // a file nobody may write stays as it is even for root.
    error = Reason(EACCES);
    return false;
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const replace_file::Attributes attributes{info.st_mode & 07777u, info.st_uid, info.st_gid};
  uint32_t serial = 0;
  int fd = -1;
  fs::path tempPath;
  if (const int failure = replace_file::CreateReplacement(target, exists ? &attributes : nullptr,
                                                       serial, fd, tempPath);
      failure != 0) {
    error = Reason(failure);
    return false;
  }
  auto fail = [&](int failure) {
    if (fd >= 0) close(fd);
    unlink(tempPath.c_str());
    error = Reason(failure);
    return false;
  };
  if (!WriteAll(fd, bytes)) return fail(errno != 0 ? errno : EIO);
  if (fsync(fd) != 0) return fail(errno);
  const int closing = close(fd);
  fd = -1;
  if (closing != 0) return fail(errno);
  if (rename(tempPath.c_str(), target.c_str()) != 0) return fail(errno);
  replace_file::SyncFolder(folder);
  return true;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& path, std::size_t limit,
                                                  std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = Reason(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    error = Reason(EISDIR);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = Reason(errno);
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > limit) {
      close(fd);
      error = "larger than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  close(fd);
  return bytes;
}

}  // namespace kaldir
