#include "host/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace kaldir {

namespace fs = std::filesystem;

namespace {

HostError Failed(const char* call) { return HostError{errno != 0 ? errno : EIO, call}; }

HostStatus StatusOf(int result, const char* call) {
  if (result != 0) return Failed(call);
  return Success();
}

HostFileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return HostFileType::Regular;
  if (S_ISDIR(mode)) return HostFileType::Folder;
  if (S_ISCHR(mode)) return HostFileType::CharDevice;
  if (S_ISBLK(mode)) return HostFileType::BlockDevice;
  if (S_ISFIFO(mode)) return HostFileType::Fifo;
  if (S_ISSOCK(mode)) return HostFileType::Socket;
  if (S_ISLNK(mode)) return HostFileType::Link;
  return HostFileType::Other;
}

HostFileInfo InfoOf(const struct stat& info) {
  return HostFileInfo{TypeOf(info.st_mode),
                      static_cast<uint32_t>(info.st_mode & 07777u),
                      static_cast<uint32_t>(info.st_uid),
                      static_cast<uint32_t>(info.st_gid),
                      static_cast<uint64_t>(info.st_size),
                      static_cast<uint64_t>(info.st_dev),
                      static_cast<uint64_t>(info.st_ino)};
}

// The signals that ask a process to end and that a hold makes wait.
sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

HostResult<int> PosixFileSystem::Open(const fs::path& path, const HostOpen& how) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= how.Access == HostAccess::Read    ? O_RDONLY
           : how.Access == HostAccess::Write ? O_WRONLY
                                             : O_RDWR;
  if (how.Create) flags |= O_CREAT;
  if (how.Exclusive) flags |= O_EXCL;
  if (how.Truncate) flags |= O_TRUNC;
  int fd = -1;
  do {
    fd = open(path.c_str(), flags, static_cast<mode_t>(how.Mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed("open");
  // Opened without waiting for a pipe's other end; transfers wait as they normally do.
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

HostResult<int> PosixFileSystem::OpenUnnamed(const fs::path& folder, uint32_t mode) {
#ifdef O_TMPFILE
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return Failed("open O_TMPFILE");
  return fd;
#else
  static_cast<void>(folder);
  static_cast<void>(mode);
  return HostError{EOPNOTSUPP, "open O_TMPFILE"};
#endif
}

HostStatus PosixFileSystem::LinkUnnamed(int fd, const fs::path& path) {
  // Through /proc any user may link the file; AT_EMPTY_PATH needs a privilege most lack.
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return Success();
  }
  const HostError viaProc = Failed("linkat");
#ifdef AT_EMPTY_PATH
  if (viaProc.Code == ENOENT && linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
    return Success();
  }
#endif
  return viaProc;
}

HostResult<std::size_t> PosixFileSystem::Read(int fd, std::span<uint8_t> bytes) {
  for (;;) {
    const ssize_t moved = read(fd, bytes.data(), bytes.size());
    if (moved >= 0) return static_cast<std::size_t>(moved);
    if (errno != EINTR) return Failed("read");
  }
}

HostResult<std::size_t> PosixFileSystem::Write(int fd, std::span<const uint8_t> bytes) {
  for (;;) {
    const ssize_t moved = write(fd, bytes.data(), bytes.size());
    if (moved >= 0) return static_cast<std::size_t>(moved);
    if (errno != EINTR) return Failed("write");
  }
}

HostStatus PosixFileSystem::Seek(int fd, uint64_t offset) {
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return Failed("lseek");
  return Success();
}

HostStatus PosixFileSystem::Truncate(int fd, uint64_t size) {
  int result = 0;
  do {
    result = ftruncate(fd, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return StatusOf(result, "ftruncate");
}

HostStatus PosixFileSystem::Sync(int fd) { return StatusOf(fsync(fd), "fsync"); }

HostStatus PosixFileSystem::Close(int fd) {
  // Linux releases the descriptor even when close reports EINTR.
  if (close(fd) != 0 && errno != EINTR) return Failed("close");
  return Success();
}

HostResult<HostFileInfo> PosixFileSystem::StatOpen(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return Failed("fstat");
  return InfoOf(info);
}

HostStatus PosixFileSystem::ChangeOwner(int fd, uint32_t owner, uint32_t group) {
  return StatusOf(fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)), "fchown");
}

HostStatus PosixFileSystem::ChangeMode(int fd, uint32_t mode) {
  return StatusOf(fchmod(fd, static_cast<mode_t>(mode)), "fchmod");
}

HostResult<HostFileInfo> PosixFileSystem::Stat(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Failed("stat");
  return InfoOf(info);
}

HostResult<HostFileInfo> PosixFileSystem::LinkStat(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return Failed("lstat");
  return InfoOf(info);
}

HostResult<fs::path> PosixFileSystem::ReadLink(const fs::path& path) {
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return Failed("readlink");
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return fs::path(target);
    }
    target.resize(target.size() * 2);
  }
}

HostResult<fs::path> PosixFileSystem::RealPath(const fs::path& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return Failed("realpath");
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

HostResult<std::vector<std::string>> PosixFileSystem::ListFolder(const fs::path& path) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return Failed("opendir");
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int failure = errno;
  closedir(folder);
  if (failure != 0) return HostError{failure, "readdir"};
  return names;
}

HostStatus PosixFileSystem::MayWrite(const fs::path& path) {
  return StatusOf(access(path.c_str(), W_OK), "access");
}

HostStatus PosixFileSystem::Rename(const fs::path& from, const fs::path& to) {
  return StatusOf(rename(from.c_str(), to.c_str()), "rename");
}

HostStatus PosixFileSystem::Link(const fs::path& existing, const fs::path& newName) {
  return StatusOf(link(existing.c_str(), newName.c_str()), "link");
}

HostStatus PosixFileSystem::Unlink(const fs::path& path) {
  return StatusOf(unlink(path.c_str()), "unlink");
}

HostStatus PosixFileSystem::SyncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed("open folder");
  const HostStatus synced = StatusOf(fsync(fd), "fsync folder");
  close(fd);
  return synced;
}

HostStatus PosixFileSystem::ChangeDir(const fs::path& path) {
  return StatusOf(chdir(path.c_str()), "chdir");
}

HostResult<fs::path> PosixFileSystem::CurrentDir() {
  std::string buffer(PATH_MAX, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return Failed("getcwd");
    buffer.resize(buffer.size() * 2);
  }
  return fs::path(buffer.c_str());
}

HostResult<fs::path> PosixFileSystem::ExecutablePath() { return ReadLink("/proc/self/exe"); }

void PosixFileSystem::HoldTermination() {
  if (holds_++ > 0) return;
  const sigset_t signals = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, &savedMask_);
}

void PosixFileSystem::ReleaseTermination() {
  if (holds_ == 0 || --holds_ > 0) return;
  // A signal that came during the hold is delivered here, once the files are in order.
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

}  // namespace kaldir
