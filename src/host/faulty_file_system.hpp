#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host_fault.hpp"
#include "host/host_file_system.hpp"

namespace kaldir {

// Another host file system with faults of its own: every call goes to `inner` unless a fault
// armed here strikes it first, so that the real disk can fail any call at any use as the
// in-memory host does (HostFault: the call, the path, after how many uses, with which error).
// A struck call does not reach `inner`, except Close, which still releases the descriptor there
// and then reports the fault, as Linux does. A hook sees every call before it runs.
class FaultyFileSystem final : public HostFileSystem {
 public:
  explicit FaultyFileSystem(HostFileSystem& inner) : inner_(inner) {}

  void Fail(const HostFault& fault) { faults_.Add(fault); }
  void ClearFaults() { faults_.Clear(); }
  // Called before every call with the call and its path (for a descriptor, the path it was
  // opened by).
  std::function<void(HostCall, const std::filesystem::path&)> BeforeCall;

  HostResult<int> Open(const std::filesystem::path& path, const HostOpen& how) override;
  HostResult<int> OpenUnnamed(const std::filesystem::path& folder, uint32_t mode) override;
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
  uint64_t FileSizeLimit() override { return inner_.FileSizeLimit(); }
  int ProcessId() override { return inner_.ProcessId(); }
  bool ProcessAlive(int pid) override { return inner_.ProcessAlive(pid); }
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
  void HoldTermination() override { inner_.HoldTermination(); }
  void ReleaseTermination() override { inner_.ReleaseTermination(); }

 private:
  // The error of the fault that strikes this call, or 0; runs the hook first.
  int Strike(HostCall call, const std::filesystem::path& path,
             const std::filesystem::path& other = {});
  int StrikeOpen(HostCall call, int fd);
  const std::filesystem::path& PathOf(int fd) const;

  HostFileSystem& inner_;
  FaultPlan faults_;
  std::map<int, std::filesystem::path> opened_;  // each open descriptor's path
};

}  // namespace kaldir
