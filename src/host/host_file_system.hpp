#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/host_result.hpp"

namespace kaldir {

// What kind of thing a host path names.
enum class HostFileType { Regular, Folder, CharDevice, BlockDevice, Fifo, Socket, Link, Other };

// What stat tells about a host file.
struct HostFileInfo {
  HostFileType Type = HostFileType::Regular;
  uint32_t Mode = 0;  // the permission bits, 07777
  uint32_t Owner = 0;
  uint32_t Group = 0;
  uint64_t Size = 0;
  // Together the file's identity: two names with the same device and inode name one file.
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Links = 1;  // the names the file has (hard links)
};

// An advisory lock on a whole open file: many may share one, only one may hold it alone.
enum class HostLock { Shared, Exclusive };

enum class HostAccess { Read, Write, ReadWrite };

// How a file is opened. Opening never waits for the other end of a pipe. Transfers on a
// regular file wait as usual; on anything else (a device, a pipe) they wait a few seconds at
// most for the other end to move bytes, then fail with EAGAIN.
struct HostOpen {
  HostAccess Access = HostAccess::Read;
  bool Create = false;
  bool Exclusive = false;  // with Create: fail with EEXIST when the name exists
  bool Truncate = false;
  uint32_t Mode = 0666;  // for a new file, less the umask
};

// Every call the programs make to the host's file system, behind one interface so that tests
// can put an in-memory twin in its place and make any call fail. Descriptors are small
// integers owned by the implementation. Paths are host paths (UTF-8); relative ones are taken
// from the host's current directory.
class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;

  virtual HostResult<int> Open(const std::filesystem::path& path, const HostOpen& how) = 0;
  // A file without a name in `folder`, open for reading and writing, to be given a name by
  // LinkUnnamed (O_TMPFILE). Fails with EOPNOTSUPP, EISDIR or EINVAL where the host has no such
  // files.
  virtual HostResult<int> OpenUnnamed(const std::filesystem::path& folder, uint32_t mode) = 0;
  // Gives an unnamed file its first name, which must not exist yet.
  virtual HostStatus LinkUnnamed(int fd, const std::filesystem::path& path) = 0;
  // One transfer at the current position; it may move fewer bytes than asked (0 at the end).
  virtual HostResult<std::size_t> Read(int fd, std::span<uint8_t> bytes) = 0;
  virtual HostResult<std::size_t> Write(int fd, std::span<const uint8_t> bytes) = 0;
  // A transfer at `offset`, the current position left where it is (pread, pwrite).
  virtual HostResult<std::size_t> ReadAt(int fd, std::span<uint8_t> bytes, uint64_t offset) = 0;
  virtual HostResult<std::size_t> WriteAt(int fd, std::span<const uint8_t> bytes,
                                          uint64_t offset) = 0;
  virtual HostStatus Seek(int fd, uint64_t offset) = 0;
  virtual HostStatus Truncate(int fd, uint64_t size) = 0;
  virtual HostStatus Sync(int fd) = 0;
  virtual HostStatus Close(int fd) = 0;
  virtual HostResult<HostFileInfo> StatOpen(int fd) = 0;
  virtual HostStatus ChangeOwner(int fd, uint32_t owner, uint32_t group) = 0;
  virtual HostStatus ChangeMode(int fd, uint32_t mode) = 0;
  // The extended attributes of the file a path names, links followed (the access control
  // list among them, as system.posix_acl_access); an empty list where the file system has
  // none.
  virtual HostResult<std::vector<std::string>> ListAttributes(
      const std::filesystem::path& path) = 0;
  virtual HostResult<std::string> GetAttribute(const std::filesystem::path& path,
                                               const std::string& name) = 0;
  // Gives an open file an extended attribute.
  virtual HostStatus SetAttribute(int fd, const std::string& name, const std::string& value) = 0;
  // Takes an advisory lock on the whole open file, held until the descriptor is closed; locks
  // taken through other opens conflict, in this process too (F_OFD_SETLK). When another open
  // holds a conflicting lock, waits up to `waitMilliseconds` for it, then fails with EAGAIN.
  virtual HostStatus Lock(int fd, HostLock kind, int waitMilliseconds) = 0;
  // The largest file this process may write (RLIMIT_FSIZE); UINT64_MAX when there is no limit.
  virtual uint64_t FileSizeLimit() = 0;
  // This process's id, and whether a process of an id runs on this machine.
  virtual int ProcessId() = 0;
  virtual bool ProcessAlive(int pid) = 0;

  // Stat follows symbolic links; LinkStat does not.
  virtual HostResult<HostFileInfo> Stat(const std::filesystem::path& path) = 0;
  virtual HostResult<HostFileInfo> LinkStat(const std::filesystem::path& path) = 0;
  virtual HostResult<std::filesystem::path> ReadLink(const std::filesystem::path& path) = 0;
  // The path with every link resolved; the path must exist.
  virtual HostResult<std::filesystem::path> RealPath(const std::filesystem::path& path) = 0;
  // The names in a folder, "." and ".." left out, in no particular order.
  virtual HostResult<std::vector<std::string>> ListFolder(const std::filesystem::path& path) = 0;
  // Whether this process may write the file (the host's own judgement, which lets root by).
  virtual HostStatus MayWrite(const std::filesystem::path& path) = 0;
  // Whether this process may enter the folder (search permission, access X_OK; root passes).
  virtual HostStatus MayEnter(const std::filesystem::path& path) = 0;
  virtual HostStatus Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Gives the file `existing` names (a link itself, not followed) a second name, which must not
  // exist yet.
  virtual HostStatus Link(const std::filesystem::path& existing,
                          const std::filesystem::path& newName) = 0;
  virtual HostStatus Unlink(const std::filesystem::path& path) = 0;
  // Makes a new folder with `mode` (less the umask); fails with EEXIST when the name exists.
  virtual HostStatus MakeFolder(const std::filesystem::path& path, uint32_t mode) = 0;
  // Makes a finished rename in the folder durable.
  virtual HostStatus SyncFolder(const std::filesystem::path& folder) = 0;
  virtual HostStatus ChangeDir(const std::filesystem::path& path) = 0;
  virtual HostResult<std::filesystem::path> CurrentDir() = 0;
  // The running program's own file.
  virtual HostResult<std::filesystem::path> ExecutablePath() = 0;

  // While held, the signals that ask the process to end (SIGTERM, SIGINT, SIGHUP) wait, so
  // that a file being replaced is finished or removed before the process ends. Holds nest.
  virtual void HoldTermination() = 0;
  virtual void ReleaseTermination() = 0;
};

}  // namespace kaldir
