/*
 * Wraps another file system, inner_, and can make a call fail with a chosen error number before
 * that file system is reached. Each operation first goes through Strike, which runs the BeforeCall
 * hook if one is set and then asks faults_; zero lets the call through to inner_, and another
 * number comes back as a HostError naming the system call. Operations on a descriptor carry no
 * path, so opened_ remembers the path given when it was opened and the fault check uses that.
 * Close is the exception to the pattern: it reaches inner_ even when a fault strikes.
 */
#include "host/faulty_file_system.hpp"

#include <utility>

namespace kaldir {

namespace fs = std::filesystem;

// The hook runs before faults_ is asked, so whatever it changes is in place for the decision and
// for the real call, and it runs even when the call then fails. It sees only the first path; the
// second goes to faults_ alone.
int FaultyFileSystem::Strike(HostCall call, const fs::path& path, const fs::path& other) {
  if (BeforeCall) BeforeCall(call, path);
  return faults_.Strike(call, path, other);
}

// An unknown descriptor gives an empty path, held in a static so that the returned reference stays
// valid. Otherwise the reference points into opened_ and lasts only until that entry is erased.
const fs::path& FaultyFileSystem::PathOf(int fd) const {
  static const fs::path kNone;
  const auto found = opened_.find(fd);
  return found == opened_.end() ? kNone : found->second;
}

int FaultyFileSystem::StrikeOpen(HostCall call, int fd) { return Strike(call, PathOf(fd)); }

HostResult<int> FaultyFileSystem::Open(const fs::path& path, const HostOpen& how) {
  if (const int error = Strike(HostCall::Open, path)) return HostError{error, "open"};
  HostResult<int> fd = inner_.Open(path, how);
  // Only a successful open is recorded. Assigning through the index replaces an old entry if the
  // host hands out the same number again.
  if (fd) opened_[*fd] = path;
  return fd;
}

HostResult<int> FaultyFileSystem::OpenUnnamed(const fs::path& folder, uint32_t mode) {
  if (const int error = Strike(HostCall::OpenUnnamed, folder)) {
    return HostError{error, "open O_TMPFILE"};
  }
  HostResult<int> fd = inner_.OpenUnnamed(folder, mode);
  // The file has no name yet, so its folder stands in: a later Write on this descriptor is checked
  // against the folder's path.
  if (fd) opened_[*fd] = folder;
  return fd;
}

// The fault check gets the new name, but opened_ is left alone, so later calls on the descriptor
// still go by the folder.
HostStatus FaultyFileSystem::LinkUnnamed(int fd, const fs::path& path) {
  if (const int error = Strike(HostCall::LinkUnnamed, path)) return HostError{error, "linkat"};
  return inner_.LinkUnnamed(fd, path);
}

HostStatus FaultyFileSystem::Close(int fd) {
  // The check must come before the erase, since it looks the path up in opened_. The real close
  // runs whatever the check says, so an injected failure does not leak the descriptor; the
  // injected error then takes precedence over the real result.
  const int error = StrikeOpen(HostCall::Close, fd);
  opened_.erase(fd);
  const HostStatus closed = inner_.Close(fd);
  if (error != 0) return HostError{error, "close"};
  return closed;
}

// When a fault strikes, inner_ is not called, so the buffer is not filled and the file position
// does not move.
HostResult<std::size_t> FaultyFileSystem::Read(int fd, std::span<uint8_t> bytes) {
  if (const int error = StrikeOpen(HostCall::Read, fd)) return HostError{error, "read"};
  return inner_.Read(fd, bytes);
}

// An injected failure writes nothing at all; it does not imitate a partly finished write.
HostResult<std::size_t> FaultyFileSystem::Write(int fd, std::span<const uint8_t> bytes) {
  if (const int error = StrikeOpen(HostCall::Write, fd)) return HostError{error, "write"};
  return inner_.Write(fd, bytes);
}

HostResult<std::size_t> FaultyFileSystem::ReadAt(int fd, std::span<uint8_t> bytes,
                                                 uint64_t offset) {
  if (const int error = StrikeOpen(HostCall::ReadAt, fd)) return HostError{error, "pread"};
  return inner_.ReadAt(fd, bytes, offset);
}

HostResult<std::size_t> FaultyFileSystem::WriteAt(int fd, std::span<const uint8_t> bytes,
                                                  uint64_t offset) {
  if (const int error = StrikeOpen(HostCall::WriteAt, fd)) return HostError{error, "pwrite"};
  return inner_.WriteAt(fd, bytes, offset);
}

HostStatus FaultyFileSystem::Seek(int fd, uint64_t offset) {
  if (const int error = StrikeOpen(HostCall::Seek, fd)) return HostError{error, "lseek"};
  return inner_.Seek(fd, offset);
}

HostStatus FaultyFileSystem::Truncate(int fd, uint64_t size) {
  if (const int error = StrikeOpen(HostCall::Truncate, fd)) return HostError{error, "ftruncate"};
  return inner_.Truncate(fd, size);
}

HostStatus FaultyFileSystem::Sync(int fd) {
  if (const int error = StrikeOpen(HostCall::Sync, fd)) return HostError{error, "fsync"};
  return inner_.Sync(fd);
}

HostResult<HostFileInfo> FaultyFileSystem::StatOpen(int fd) {
  if (const int error = StrikeOpen(HostCall::StatOpen, fd)) return HostError{error, "fstat"};
  return inner_.StatOpen(fd);
}

HostStatus FaultyFileSystem::ChangeOwner(int fd, uint32_t owner, uint32_t group) {
  if (const int error = StrikeOpen(HostCall::ChangeOwner, fd)) return HostError{error, "fchown"};
  return inner_.ChangeOwner(fd, owner, group);
}

HostStatus FaultyFileSystem::ChangeMode(int fd, uint32_t mode) {
  if (const int error = StrikeOpen(HostCall::ChangeMode, fd)) return HostError{error, "fchmod"};
  return inner_.ChangeMode(fd, mode);
}

HostResult<std::vector<std::string>> FaultyFileSystem::ListAttributes(const fs::path& path) {
  if (const int error = Strike(HostCall::ListAttributes, path)) {
    return HostError{error, "listxattr"};
  }
  return inner_.ListAttributes(path);
}

HostResult<std::string> FaultyFileSystem::GetAttribute(const fs::path& path,
                                                       const std::string& name) {
  if (const int error = Strike(HostCall::GetAttribute, path)) return HostError{error, "getxattr"};
  return inner_.GetAttribute(path, name);
}

HostStatus FaultyFileSystem::SetAttribute(int fd, const std::string& name,
                                          const std::string& value) {
  if (const int error = StrikeOpen(HostCall::SetAttribute, fd)) {
    return HostError{error, "fsetxattr"};
  }
  return inner_.SetAttribute(fd, name, value);
}

// An injected failure returns without spending waitMilliseconds, as the waiting is left to inner_.
HostStatus FaultyFileSystem::Lock(int fd, HostLock kind, int waitMilliseconds) {
  if (const int error = StrikeOpen(HostCall::Lock, fd)) {
    return HostError{error, "fcntl F_OFD_SETLK"};
  }
  return inner_.Lock(fd, kind, waitMilliseconds);
}

HostResult<HostFileInfo> FaultyFileSystem::Stat(const fs::path& path) {
  if (const int error = Strike(HostCall::Stat, path)) return HostError{error, "stat"};
  return inner_.Stat(path);
}

HostResult<HostFileInfo> FaultyFileSystem::LinkStat(const fs::path& path) {
  if (const int error = Strike(HostCall::LinkStat, path)) return HostError{error, "lstat"};
  return inner_.LinkStat(path);
}

HostResult<fs::path> FaultyFileSystem::ReadLink(const fs::path& path) {
  if (const int error = Strike(HostCall::ReadLink, path)) return HostError{error, "readlink"};
  return inner_.ReadLink(path);
}

HostResult<fs::path> FaultyFileSystem::RealPath(const fs::path& path) {
  if (const int error = Strike(HostCall::RealPath, path)) return HostError{error, "realpath"};
  return inner_.RealPath(path);
}

HostResult<std::vector<std::string>> FaultyFileSystem::ListFolder(const fs::path& path) {
  if (const int error = Strike(HostCall::ListFolder, path)) return HostError{error, "opendir"};
  return inner_.ListFolder(path);
}

// MayWrite and MayEnter both report "access", so only the HostCall value tells their faults apart.
HostStatus FaultyFileSystem::MayWrite(const fs::path& path) {
  if (const int error = Strike(HostCall::MayWrite, path)) return HostError{error, "access"};
  return inner_.MayWrite(path);
}

HostStatus FaultyFileSystem::MayEnter(const fs::path& path) {
  if (const int error = Strike(HostCall::MayEnter, path)) return HostError{error, "access"};
  return inner_.MayEnter(path);
}

HostStatus FaultyFileSystem::Unlink(const fs::path& path) {
  if (const int error = Strike(HostCall::Unlink, path)) return HostError{error, "unlink"};
  return inner_.Unlink(path);
}

HostStatus FaultyFileSystem::MakeFolder(const fs::path& path, uint32_t mode) {
  if (const int error = Strike(HostCall::MakeFolder, path)) return HostError{error, "mkdir"};
  return inner_.MakeFolder(path, mode);
}

HostStatus FaultyFileSystem::SyncFolder(const fs::path& folder) {
  if (const int error = Strike(HostCall::SyncFolder, folder)) return HostError{error, "fsync"};
  return inner_.SyncFolder(folder);
}

HostStatus FaultyFileSystem::ChangeDir(const fs::path& path) {
  if (const int error = Strike(HostCall::ChangeDir, path)) return HostError{error, "chdir"};
  return inner_.ChangeDir(path);
}

// Both paths reach faults_. Entries in opened_ keep the old name: a descriptor opened as "a" and
// renamed to "b" is still checked as "a".
HostStatus FaultyFileSystem::Rename(const fs::path& from, const fs::path& to) {
  if (const int error = Strike(HostCall::Rename, from, to)) return HostError{error, "rename"};
  return inner_.Rename(from, to);
}

HostStatus FaultyFileSystem::Link(const fs::path& existing, const fs::path& newName) {
  if (const int error = Strike(HostCall::Link, existing, newName)) return HostError{error, "link"};
  return inner_.Link(existing, newName);
}

// There is no path to check, so the hook and faults_ receive an empty one.
HostResult<fs::path> FaultyFileSystem::CurrentDir() {
  if (const int error = Strike(HostCall::CurrentDir, {})) return HostError{error, "getcwd"};
  return inner_.CurrentDir();
}

HostResult<fs::path> FaultyFileSystem::ExecutablePath() {
  if (const int error = Strike(HostCall::ExecutablePath, {})) return HostError{error, "readlink"};
  return inner_.ExecutablePath();
}

}  // namespace kaldir
