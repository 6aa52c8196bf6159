/*
 * Gives code written against HostFileSystem, such as SafeSave, the machine's real files. Open and
 * OpenUnnamed hand out plain descriptors, which the caller passes to the other calls and must end
 * with Close; the object keeps no record of them. Failures come back as results holding an errno
 * code rather than as exceptions. Each HoldTermination needs its ReleaseTermination on the same
 * thread, because the signal mask belongs to a thread.
 */
#pragma once

#include <signal.h>
#include <unistd.h>

#include "host/host_file_system.hpp"

namespace kaldir {

// The host's own file system through POSIX calls. Its only state is the termination hold.
// Making one sets SIGXFSZ aside for the whole process: a write past the file size limit then
// fails with EFBIG, which a save can undo, instead of killing the process half way.
class PosixFileSystem final : public HostFileSystem {
 public:
  PosixFileSystem();
  HostResult<int> Open(const std::filesystem::path& path, const HostOpen& how) override;
  HostResult<int> OpenUnnamed(const std::filesystem::path& folder, uint32_t mode) override;
  // Must come before Close, which would otherwise discard the unnamed file.
  HostStatus LinkUnnamed(int fd, const std::filesystem::path& path) override;
  HostResult<std::size_t> Read(int fd, std::span<uint8_t> bytes) override;
  HostResult<std::size_t> Write(int fd, std::span<const uint8_t> bytes) override;
  HostResult<std::size_t> ReadAt(int fd, std::span<uint8_t> bytes, uint64_t offset) override;
  HostResult<std::size_t> WriteAt(int fd, std::span<const uint8_t> bytes, uint64_t offset) override;
  HostStatus Seek(int fd, uint64_t offset) override;
  HostStatus Truncate(int fd, uint64_t size) override;
  HostStatus Sync(int fd) override;
  HostStatus Close(int fd) override;
  HostResult<HostFileInfo> StatOpen(int fd) override;
  HostStatus ChangeOwner(int fd, uint32_t owner, uint32_t group) override;
  HostStatus ChangeMode(int fd, uint32_t mode) override;
  HostResult<std::vector<std::string>> ListAttributes(const std::filesystem::path& path) override;
  HostResult<std::string> GetAttribute(const std::filesystem::path& path,
                                       const std::string& name) override;
  HostStatus SetAttribute(int fd, const std::string& name, const std::string& value) override;
  HostStatus Lock(int fd, HostLock kind, int waitMilliseconds) override;
  uint64_t FileSizeLimit() override;
  // Goes into the names of temporary files, where ProcessAlive later tells whether their maker
  // still runs.
  int ProcessId() override { return static_cast<int>(getpid()); }
  bool ProcessAlive(int pid) override;
  HostResult<HostFileInfo> Stat(const std::filesystem::path& path) override;
  HostResult<HostFileInfo> LinkStat(const std::filesystem::path& path) override;
  HostResult<std::filesystem::path> ReadLink(const std::filesystem::path& path) override;
  HostResult<std::filesystem::path> RealPath(const std::filesystem::path& path) override;
  HostResult<std::vector<std::string>> ListFolder(const std::filesystem::path& path) override;
  HostStatus MayWrite(const std::filesystem::path& path) override;
  HostStatus MayEnter(const std::filesystem::path& path) override;
  HostStatus Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  HostStatus Link(const std::filesystem::path& existing,
                  const std::filesystem::path& newName) override;
  HostStatus Unlink(const std::filesystem::path& path) override;
  HostStatus MakeFolder(const std::filesystem::path& path, uint32_t mode) override;
  HostStatus SyncFolder(const std::filesystem::path& folder) override;
  HostStatus ChangeDir(const std::filesystem::path& path) override;
  HostResult<std::filesystem::path> CurrentDir() override;
  HostResult<std::filesystem::path> ExecutablePath() override;
  // Delays the termination signals rather than dropping them: one that arrives stays pending until
  // the outermost release.
  void HoldTermination() override;
  void ReleaseTermination() override;

 private:
  // How many holds are open; they nest. SafeSave::Begin takes a second one when it gives up a
  // replacement, so that abandoning it does not let the signals through before the file is written
  // in place.
  int holds_ = 0;
  // Meaningful only while holds_ is above 0. Restoring it, instead of unblocking the signals
  // outright, keeps blocked what the thread had blocked itself.
  sigset_t savedMask_{};  // the signal mask before the first hold
};

}  // namespace kaldir
