#include "convert/safe_file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kaldir {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kMaxTempTries = 100;

std::string Reason(int error) { return std::strerror(error); }

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t moved = write(fd, bytes.data() + done, bytes.size() - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

// The file a chain of symbolic links finally names; it need not exist yet.
std::optional<fs::path> FollowLinks(fs::path path, std::string& error) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      error = Reason(errno);
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) {
      error = ec.message();
      return std::nullopt;
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  error = Reason(ELOOP);
  return std::nullopt;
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
  if (!written) error = Reason(writeErrno);
  return written;
}

}  // namespace

bool WriteFileSafely(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
  const std::optional<fs::path> followed = FollowLinks(path, error);
  if (!followed) return false;
  const fs::path& target = *followed;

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
  if (exists &&
      ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target.c_str(), W_OK) != 0)) {
    // Renaming over a file that may not be written would succeed where writing it would not;
    // a file nobody may write stays as it is even for root.
    error = Reason(EACCES);
    return false;
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string baseName = target.filename().string();
  int fd = -1;
  fs::path tempPath;
  for (int attempt = 0; attempt < kMaxTempTries && fd < 0; ++attempt) {
    tempPath = folder / ("." + baseName + "." + std::to_string(getpid()) + "-" +
                         std::to_string(attempt) + ".tmp");
    fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
              exists ? S_IRUSR | S_IWUSR : 0666);
    if (fd < 0 && errno != EEXIST) {
      error = Reason(errno);
      return false;
    }
  }
  if (fd < 0) {
    error = Reason(EEXIST);
    return false;
  }
  auto fail = [&](int failure) {
    if (fd >= 0) close(fd);
    unlink(tempPath.c_str());
    error = Reason(failure);
    return false;
  };
  if (exists) {
    // Only root may give a file away; anyone else's replacement stays their own. The mode
    // comes second because a change of owner may clear the set-id bits.
    const bool ownerKept = fchown(fd, info.st_uid, info.st_gid) == 0;
    static_cast<void>(ownerKept);
    if (fchmod(fd, info.st_mode & 07777) != 0) return fail(errno);
  }
  if (!WriteAll(fd, bytes)) return fail(errno != 0 ? errno : EIO);
  if (fsync(fd) != 0) return fail(errno);
  const int closing = close(fd);
  fd = -1;
  if (closing != 0) return fail(errno);
  if (rename(tempPath.c_str(), target.c_str()) != 0) return fail(errno);
  // Makes the rename durable; a folder that cannot be synced is no reason to fail.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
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
