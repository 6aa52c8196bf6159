/*
 * Carries out the host file system's operations with POSIX calls and turns their errno into
 * HostError values. Open never waits for a pipe's other end; Read and Write then wait in
 * AwaitOtherEnd when such a descriptor has nothing to move. Calls that a signal may interrupt are
 * mostly repeated on EINTR, so callers seldom see it. Since the error helpers read errno, they
 * must run straight after the failed call. HoldTermination and ReleaseTermination work as a nested
 * pair around work that must not be cut short.
 */
#include "host/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#ifndef __EMSCRIPTEN__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace kaldir {

namespace fs = std::filesystem;

namespace {

// How long a transfer on a device or pipe waits for the other end to move any bytes.
constexpr int kOtherEndWaitMilliseconds = 3000;
// F_OFD_SETLK returns at once when the lock is taken, so Lock sleeps this long between tries.
constexpr auto kLockRetry = std::chrono::milliseconds(10);

// EIO stands in when errno is 0, so that an error never carries the code of a success.
HostError Failed(const char* call) { return HostError{errno != 0 ? errno : EIO, call}; }

// For calls that return 0 on success. The call is made in the argument itself, which leaves
// nothing between it and the reading of errno.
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
  // Seen through LinkStat; Stat follows links and reports what they lead to.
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
                      static_cast<uint64_t>(info.st_ino),
                      static_cast<uint64_t>(info.st_nlink)};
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
  // O_CLOEXEC keeps the descriptor out of programs started by exec, and O_NOCTTY keeps a terminal
  // from becoming the controlling one. With O_NONBLOCK a pipe opened for reading opens at once,
  // and one opened for writing only fails with ENXIO when nobody reads it.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= how.Access == HostAccess::Read    ? O_RDONLY
           : how.Access == HostAccess::Write ? O_WRONLY
                                             : O_RDWR;
  if (how.Create) flags |= O_CREAT;
  if (how.Exclusive) flags |= O_EXCL;
  if (how.Truncate) flags |= O_TRUNC;
  int fd = -1;
  do {
    // The mode counts only when the file is created, and the umask still takes bits from it.
    fd = open(path.c_str(), flags, static_cast<mode_t>(how.Mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed("open");
  // Opened without waiting for a pipe's other end. A regular file's transfers wait as they
  // normally do; anything else stays without waiting, and its transfers wait a bounded time.
  struct stat info {};
  const int status = fcntl(fd, F_GETFL);
  // Should either query fail, the descriptor is still returned, merely left without waiting.
  if (status >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  return fd;
}

PosixFileSystem::PosixFileSystem() { signal(SIGXFSZ, SIG_IGN); }

HostResult<int> PosixFileSystem::OpenUnnamed(const fs::path& folder, uint32_t mode) {
#ifdef O_TMPFILE
  // The file vanishes with its last descriptor unless LinkUnnamed names it first. O_EXCL is left
  // out because it would forbid that naming, and read access lets SafeSave::CopyToNamed read the
  // bytes back.
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return Failed("open O_TMPFILE");
  return fd;
#else
  static_cast<void>(folder);
  static_cast<void>(mode);
  // One of the codes SafeSave::Begin takes as a cue to create a named temporary file instead.
  return HostError{EOPNOTSUPP, "open O_TMPFILE"};
#endif
}

HostStatus PosixFileSystem::LinkUnnamed(int fd, const fs::path& path) {
  // Through /proc any user may link the file; AT_EMPTY_PATH needs a privilege most lack.
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  // AT_SYMLINK_FOLLOW leads from the /proc entry to the open file; without it the call would try
  // to link the entry itself. A name already in use gives EEXIST and is not replaced.
  if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return Success();
  }
  // Kept before the second linkat can overwrite errno, and returned even if that one fails too.
  const HostError viaProc = Failed("linkat");
#ifdef AT_EMPTY_PATH
  // ENOENT is what a missing /proc gives. Other errors, EEXIST among them, go back unchanged, so
  // that the caller can try another name.
  if (viaProc.Code == ENOENT && linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
    return Success();
  }
#endif
  return viaProc;
}

namespace {

// Waits a bounded time for a descriptor without waiting to take or give bytes; false when the
// time ran out (errno EAGAIN) or the wait failed.
bool AwaitOtherEnd(int fd, short events) {
  // An interrupted poll starts again with the full wait.
  pollfd one{fd, events, 0};
  int ready = 0;
  do {
    ready = poll(&one, 1, kOtherEndWaitMilliseconds);
  } while (ready < 0 && errno == EINTR);
  // poll leaves errno alone when time runs out, so it is set here for the caller's Failed to
  // report.
  if (ready == 0) errno = EAGAIN;
  // Also true for a hang-up or an error on the descriptor; the repeated transfer then shows which.
  return ready > 0;
}

}  // namespace

// Gives 0 at the end of the file and may give fewer bytes than asked for. The time limit holds for
// each wait, not for the whole transfer.
HostResult<std::size_t> PosixFileSystem::Read(int fd, std::span<uint8_t> bytes) {
  for (;;) {
    const ssize_t moved = read(fd, bytes.data(), bytes.size());
    if (moved >= 0) return static_cast<std::size_t>(moved);
    // After a wait that timed out errno is still EAGAIN, so the next line ends the loop with that
    // error.
    if (errno == EAGAIN && AwaitOtherEnd(fd, POLLIN)) continue;
    if (errno != EINTR) return Failed("read");
  }
}

// May take only part of the bytes; the count tells the caller where to go on.
HostResult<std::size_t> PosixFileSystem::Write(int fd, std::span<const uint8_t> bytes) {
  for (;;) {
    const ssize_t moved = write(fd, bytes.data(), bytes.size());
    if (moved >= 0) return static_cast<std::size_t>(moved);
    if (errno == EAGAIN && AwaitOtherEnd(fd, POLLOUT)) continue;
    if (errno != EINTR) return Failed("write");
  }
}

// Leaves the descriptor's own position where it was, as WriteAt does. A pipe or socket answers
// ESPIPE, so there is no other end to wait for.
HostResult<std::size_t> PosixFileSystem::ReadAt(int fd, std::span<uint8_t> bytes, uint64_t offset) {
  for (;;) {
    const ssize_t moved = pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (moved >= 0) return static_cast<std::size_t>(moved);
    if (errno != EINTR) return Failed("pread");
  }
}

HostResult<std::size_t> PosixFileSystem::WriteAt(int fd, std::span<const uint8_t> bytes,
                                                 uint64_t offset) {
  for (;;) {
    const ssize_t moved = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (moved >= 0) return static_cast<std::size_t>(moved);
    if (errno != EINTR) return Failed("pwrite");
  }
}

// Moves the position that Read and Write share. SafeSave::CopyToNamed rewinds with it before
// reading back what it wrote.
HostStatus PosixFileSystem::Seek(int fd, uint64_t offset) {
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return Failed("lseek");
  return Success();
}

// A larger size extends the file with zeros; the descriptor's position does not move.
HostStatus PosixFileSystem::Truncate(int fd, uint64_t size) {
  int result = 0;
  do {
    result = ftruncate(fd, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return StatusOf(result, "ftruncate");
}

HostStatus PosixFileSystem::Sync(int fd) { return StatusOf(fsync(fd), "fsync"); }

// The descriptor must not be closed again after a failure: its number may already belong to a file
// opened since.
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

// An owner or group of 0xFFFFFFFF becomes -1, which leaves that one unchanged.
HostStatus PosixFileSystem::ChangeOwner(int fd, uint32_t owner, uint32_t group) {
  return StatusOf(fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)), "fchown");
}

HostStatus PosixFileSystem::ChangeMode(int fd, uint32_t mode) {
  return StatusOf(fchmod(fd, static_cast<mode_t>(mode)), "fchmod");
}

#ifdef __EMSCRIPTEN__
// The browser's file system keeps no extended attributes.
HostResult<std::vector<std::string>> PosixFileSystem::ListAttributes(const fs::path&) {
  // An empty list rather than an error, because KeepProperties in the save code gives up when the
  // list fails.
  return std::vector<std::string>{};
}

HostResult<std::string> PosixFileSystem::GetAttribute(const fs::path&, const std::string&) {
  return HostError{ENOTSUP, "getxattr"};
}

HostStatus PosixFileSystem::SetAttribute(int, const std::string&, const std::string&) {
  return HostError{ENOTSUP, "fsetxattr"};
}
#else
// Asks for the size, then for the names, and starts over when the list outgrew the buffer in
// between.
HostResult<std::vector<std::string>> PosixFileSystem::ListAttributes(const fs::path& path) {
  for (;;) {
    const ssize_t size = listxattr(path.c_str(), nullptr, 0);
    // A file system without attributes counts as a file that has none.
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return std::vector<std::string>{};
    if (size < 0) return Failed("listxattr");
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = listxattr(path.c_str(), names.data(), names.size());
    if (listed < 0 && errno == ERANGE) continue;  // an attribute came meanwhile
    if (listed < 0) return Failed("listxattr");
    std::vector<std::string> list;
    // Each name ends in a zero byte: "user.a" and "user.b" fill 14 bytes, with starts at 0 and 7,
    // and the loop stops at 14. It is bounded by what was listed, since the list may have shrunk
    // after the size was asked.
    for (std::size_t start = 0; start < static_cast<std::size_t>(listed);) {
      const std::size_t end = names.find('\0', start);
      list.emplace_back(names, start, end - start);
      start = end + 1;
    }
    return list;
  }
}

// Values may hold zero bytes, so lengths come from the calls and not from a terminator. A missing
// attribute fails with ENODATA, which KeepProperties skips.
HostResult<std::string> PosixFileSystem::GetAttribute(const fs::path& path,
                                                      const std::string& name) {
  for (;;) {
    const ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return Failed("getxattr");
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return Failed("getxattr");
    // The value may have become shorter since its size was asked.
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
}

HostStatus PosixFileSystem::SetAttribute(int fd, const std::string& name,
                                         const std::string& value) {
  // Flags of 0 create the attribute or replace its value.
  return StatusOf(fsetxattr(fd, name.c_str(), value.data(), value.size(), 0), "fsetxattr");
}
#endif

// The lock belongs to the open file description, not the process: separate opens conflict even
// within one process, and closing another descriptor of the file does not drop it. A shared lock
// needs a descriptor open for reading, an exclusive one a descriptor open for writing.
HostStatus PosixFileSystem::Lock(int fd, HostLock kind, int waitMilliseconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  // Zeroed because the OFD calls demand an l_pid of 0.
  struct flock lock {};
  lock.l_type = kind == HostLock::Shared ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however long it grows
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Success();
    if (errno == EINTR) continue;
    // These two mean that someone else holds the lock. Anything else, such as a host without these
    // locks, is reported without waiting.
    if (errno != EAGAIN && errno != EACCES) return Failed("fcntl F_OFD_SETLK");
    // Checked after a try, so a wait of 0 still makes one attempt.
    if (std::chrono::steady_clock::now() >= deadline) return HostError{EAGAIN, "fcntl F_OFD_SETLK"};
    std::this_thread::sleep_for(kLockRetry);
  }
}

uint64_t PosixFileSystem::FileSizeLimit() {
  rlimit limit{};
  // UINT64_MAX stands for no limit, so a caller's "end > limit" test cannot hold.
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<uint64_t>(limit.rlim_cur);
}

// Signal 0 delivers nothing and only asks whether the process exists. The check for a positive
// number matters because kill treats 0 and negative numbers as groups of processes.
bool PosixFileSystem::ProcessAlive(int pid) {
  // A process that exists but belongs to someone else answers EPERM: it runs all the same.
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

HostResult<HostFileInfo> PosixFileSystem::Stat(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Failed("stat");
  return InfoOf(info);
}

// Describes a link itself: for one that leads nowhere, Stat fails with ENOENT and this succeeds.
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
    // readlink cuts a long target silently, so a completely filled buffer may hold only part of it
    // and is doubled for another try.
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
  // realpath allocated the buffer, which is freed once the path holds its own copy.
  std::free(resolved);
  return result;
}

HostResult<std::vector<std::string>> PosixFileSystem::ListFolder(const fs::path& path) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return Failed("opendir");
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it must
  // start at 0.
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Saved before closedir can change it.
  const int failure = errno;
  closedir(folder);
  if (failure != 0) return HostError{failure, "readdir"};
  return names;
}

// Root passes this whatever the mode bits say, which is why SafeSave::Begin tests the bits as
// well. access judges by the real user, not the effective one.
HostStatus PosixFileSystem::MayWrite(const fs::path& path) {
  return StatusOf(access(path.c_str(), W_OK), "access");
}

HostStatus PosixFileSystem::MayEnter(const fs::path& path) {
  return StatusOf(access(path.c_str(), X_OK), "access");
}

// Replaces an existing file at the new name in one step, within one file system; across two it
// fails with EXDEV.
HostStatus PosixFileSystem::Rename(const fs::path& from, const fs::path& to) {
  return StatusOf(rename(from.c_str(), to.c_str()), "rename");
}

// Fails with EEXIST where Rename would replace; exclusive saves depend on that difference.
HostStatus PosixFileSystem::Link(const fs::path& existing, const fs::path& newName) {
  return StatusOf(link(existing.c_str(), newName.c_str()), "link");
}

HostStatus PosixFileSystem::Unlink(const fs::path& path) {
  return StatusOf(unlink(path.c_str()), "unlink");
}

HostStatus PosixFileSystem::MakeFolder(const fs::path& path, uint32_t mode) {
  return StatusOf(mkdir(path.c_str(), static_cast<mode_t>(mode)), "mkdir");
}

// A new or changed name is recorded in the folder, so syncing the file alone need not make the
// name outlast a crash.
HostStatus PosixFileSystem::SyncFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed("open folder");
  // Turned into a status before close can change errno.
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
  // Built from c_str() so that the path ends at the terminator and leaves out the buffer's zero
  // filling.
  return fs::path(buffer.c_str());
}

HostResult<fs::path> PosixFileSystem::ExecutablePath() { return ReadLink("/proc/self/exe"); }

void PosixFileSystem::HoldTermination() {
  // Only the outermost hold saves the mask; an inner one would save it with the signals already
  // blocked, and they would stay so.
  if (holds_++ > 0) return;
  const sigset_t signals = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, &savedMask_);
}

void PosixFileSystem::ReleaseTermination() {
  // With two holds the first release goes from 2 to 1 and returns, and the second reaches 0 and
  // restores the mask. A release without a hold does nothing.
  if (holds_ == 0 || --holds_ > 0) return;
  // A signal that came during the hold is delivered here, once the files are in order.
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

}  // namespace kaldir
