/*
 * Helpers for replacing a file by way of a temporary one in the same folder: resolving links,
 * creating the temporary file with the old one's attributes, moving whole buffers and syncing the
 * folder. The functions that can fail with a reason return an errno value, 0 meaning success,
 * while the two transfer loops return the byte count reached.
 */
#include "convert/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace kaldir::replace_file {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;
constexpr int kMaxTempTries = 100;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

}  // namespace

// A result below bytes.size() means failure, so the caller must compare the two. Partial writes
// are continued and interrupted ones repeated.
std::size_t WriteFully(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t moved = write(fd, bytes.data() + done, bytes.size() - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

// A short count can mean the end of the file as well as an error; the result does not tell them
// apart.
std::size_t ReadFully(int fd, std::span<uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t moved = read(fd, bytes.data() + done, bytes.size() - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

// Rewrites path in place, one link per pass, until it names something that is no link. A missing
// file counts as success, so a path yet to be created, or a link's missing target, can be used.
int FollowLinks(fs::path& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) return 0;
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return ec.value() != 0 ? ec.value() : EACCES;
    // A relative target counts from the folder of the link: /a/link pointing to b/c becomes
    // /a/b/c.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return ELOOP;
}

// The mode is tested as well because access lets root write even to a file with no write bit set.
bool RefusesWrites(const fs::path& file, uint32_t mode) {
  return (mode & kAnyWrite) == 0 || access(file.c_str(), W_OK) != 0;
}

// On success the caller owns the open descriptor and the file at tempPath; on failure neither
// output is touched and no file is left behind.
int CreateReplacement(const fs::path& target, const Attributes* existing, uint32_t& serial, int& fd,
                      fs::path& tempPath) {
  // Until the mode is set, only the owner may reach a replacement's contents.
  const mode_t createMode = existing != nullptr ? S_IRUSR | S_IWUSR : 0666;
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    const fs::path candidate = TemporaryName(target, serial++);
    // O_EXCL makes the call fail if the name exists, even as a link, so another file is never
    // opened or truncated; the next serial is tried instead.
    const int opened = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (opened < 0 && errno == EEXIST) continue;
    if (opened < 0) return errno;
    if (existing != nullptr) {
      // Only root may give a file away; anyone else's replacement stays their own. The mode
      // comes second because a change of owner may clear the set-id bits.
      const bool ownerKept = fchown(opened, existing->Owner, existing->Group) == 0;
      static_cast<void>(ownerKept);
      if (fchmod(opened, existing->Mode) != 0) {
        // Saved first, since close and unlink may overwrite errno.
        const int failure = errno;
        close(opened);
        unlink(candidate.c_str());
        return failure;
      }
    }
    fd = opened;
    tempPath = candidate;
    return 0;
  }
  return EEXIST;
}

// For /a/font.bin, process 123 and serial 0 this gives /a/.font.bin.123-0.tmp. Staying in the
// target's folder keeps both on one file system, which a rename requires.
fs::path TemporaryName(const fs::path& target, uint32_t serial) {
  // Appended piece by piece: a chain of + makes GCC warn of overlapping copies.
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += std::to_string(getpid());
  name += '-';
  name += std::to_string(serial);
  name += ".tmp";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return folder / name;
}

// Makes changes to the folder's entries, such as a rename, last through a crash. Done as best it
// can be: failures are not reported.
void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace kaldir::replace_file
