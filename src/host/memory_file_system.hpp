#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_fault.hpp"
#include "host/host_file_system.hpp"
#include "host/memory_file.hpp"
#include "host/memory_tree.hpp"

namespace kaldir {

// A host file system held in memory, for tests: folders, files, symbolic links, hard links,
// devices, pipes and sockets, with permission bits, owners, extended attributes, advisory
// locks, open descriptors that outlive the names they were opened by, unnamed files, and a
// current directory. Any call can be made to fail, the space, the file size, the bytes of one
// transfer and the number of new entries can be limited, folders can sit on a read-only mount,
// other processes can hold locks, and a hook sees every call before it runs (to change the
// files between two calls).
class MemoryFileSystem final : public HostFileSystem {
 public:
  // Only the root folder, which is also the current directory.
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Setting up and looking; these never fail on purpose. Folders on the way are made as needed.
  // What they make belongs to UserId and GroupId; SetOwner hands it to someone else.
  void AddFolder(const std::filesystem::path& path, uint32_t mode = 0755);
  void AddFile(const std::filesystem::path& path, const std::string& bytes, uint32_t mode = 0644) {
    auto node = Made(HostFileType::Regular, mode);
    node->Bytes = bytes;
    Put(path, std::move(node));
  }
  void AddLink(const std::filesystem::path& path, const std::filesystem::path& target) {
    auto node = Made(HostFileType::Link, 0777);
    node->LinkTarget = target;
    Put(path, std::move(node));
  }
  // A device, pipe or socket; a full device (like /dev/full) refuses every write with ENOSPC,
  // a stuck one (like a pty that nobody reads) never moves a byte (EAGAIN, as after the bounded
  // wait), another device takes everything and gives nothing.
  void AddSpecial(const std::filesystem::path& path, HostFileType type, bool full = false,
                  bool stuck = false) {
    auto node = Made(type, 0666);
    node->Full = full;
    node->Stuck = stuck;
    Put(path, std::move(node));
  }
  // A second name for the file `existing` names (links followed).
  void AddHardLink(const std::filesystem::path& existing, const std::filesystem::path& newName) {
    const MemoryPlace place = Resolve(existing, true);
    if (place.Target != nullptr) Put(newName, place.Target);
  }
  // Gives the file a path names (links followed) an extended attribute; reads them all.
  void PutAttribute(const std::filesystem::path& path, const std::string& name,
                    const std::string& value) {
    if (MemoryNode* node = Changed(path)) node->Attributes[name] = value;
  }
  std::map<std::string, std::string> Attributes(const std::filesystem::path& path) const {
    const MemoryNode* node = NodeAt(root_, Absolute(path), true);
    return node == nullptr ? std::map<std::string, std::string>{} : node->Attributes;
  }
  // A lock on the file that another process holds, until UnlockFromOutside.
  void LockFromOutside(const std::filesystem::path& path, HostLock kind) {
    if (MemoryNode* node = NodeAt(root_, Absolute(path), true)) {
      DropLocks(*node, kOtherProcess);
      node->Locks.push_back(MemoryLock{kOtherProcess, kind});
    }
  }
  void UnlockFromOutside(const std::filesystem::path& path) {
    if (MemoryNode* node = NodeAt(root_, Absolute(path), true)) DropLocks(*node, kOtherProcess);
  }
  void Remove(const std::filesystem::path& path) {
    ++changes_;
    const MemoryPlace place = Resolve(path, false);
    if (place.Target != nullptr && place.Folder != nullptr) EraseEntry(*place.Folder, place.Name);
  }
  void SetMode(const std::filesystem::path& path, uint32_t mode) {
    if (MemoryNode* node = Changed(path)) node->Mode = mode & 07777u;
  }
  void SetOwner(const std::filesystem::path& path, uint32_t owner, uint32_t group) {
    if (MemoryNode* node = Changed(path)) {
      node->Owner = owner;
      node->Group = group;
    }
  }
  // The bytes of the file a path names (links followed); nothing when it names no file.
  std::optional<std::string> FileBytes(const std::filesystem::path& path) const {
    const std::optional<std::string_view> bytes = FileView(path);
    if (!bytes) return std::nullopt;
    return std::string(*bytes);
  }
  // The same bytes where they are stored, without a copy; good until the file next changes.
  std::optional<std::string_view> FileView(const std::filesystem::path& path) const;
  std::optional<HostFileInfo> Info(const std::filesystem::path& path) const {
    const MemoryNode* node = NodeAt(root_, Absolute(path), true);
    if (node == nullptr) return std::nullopt;
    return InfoOf(*node);
  }
  // The names in a folder, sorted.
  std::vector<std::string> Names(const std::filesystem::path& folder) const {
    const MemoryNode* node = NodeAt(root_, Absolute(folder), true);
    if (node == nullptr || node->Type != HostFileType::Folder) return {};
    return EntryNames(*node);
  }
  // One entry below a folder, as ForEachBelow shows it: its path from that folder ("a/b"),
  // what stat tells of it, and a file's bytes or a link's target.
  using EntryView = MemoryEntryView;
  // Calls look(entry) for everything below a folder, links not followed, in name order with
  // each folder before what it holds; in one walk, without resolving a path for every entry.
  void ForEachBelow(const std::filesystem::path& folder,
                    const std::function<void(const EntryView& entry)>& look) const;

  void Fail(const HostFault& fault) { faults_.Add(fault); }
  void ClearFaults() { faults_.Clear(); }

  // Bytes that may still be added to files before writes fail with ENOSPC.
  std::optional<uint64_t> SpaceLeft;
  // New names or unnamed files that may still be made before ENOSPC (free inodes).
  std::optional<int> EntriesLeft;
  // Folders whose contents may not change (EROFS), with everything below them.
  std::vector<std::filesystem::path> ReadOnlyMounts;
  // Root passes every permission check, as on a real host.
  bool Root = false;
  uint32_t UserId = 1000;
  uint32_t GroupId = 1000;
  uint32_t Umask = 022;
  // The file size limit of the process (EFBIG past it); none when unset.
  std::optional<uint64_t> FileSizeLimitBytes;
  // The most bytes one read or write moves, as a host may move fewer than asked.
  std::optional<std::size_t> MaxTransfer;
  // Whether the file system keeps extended attributes (else it lists none and sets none).
  bool AttributesSupported = true;
  // The id of the process that uses the host, and the processes that run besides it.
  int Pid = static_cast<int>(getpid());
  std::set<int> LiveProcesses;
  // Whether the host knows unnamed files (O_TMPFILE).
  bool UnnamedFiles = true;
  std::filesystem::path Executable;
  // Called before every call with the call and its path; may change the files.
  std::function<void(HostCall, const std::filesystem::path&)> BeforeCall;
  // Set when a transfer on a pipe or socket would have waited for its other end.
  bool WouldHaveBlocked = false;

  std::size_t OpenDescriptors() const { return descriptors_.size(); }
  // Grows with every call that changes, or may have changed, a name, a file's bytes or length,
  // or a mode or owner, whether by a host call or by setting up; a count that has not grown
  // since it was last read means that nothing has changed since.
  uint64_t Changes() const { return changes_; }
  int TerminationHolds() const { return holds_; }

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
  uint64_t FileSizeLimit() override { return FileSizeLimitBytes.value_or(UINT64_MAX); }
  int ProcessId() override { return Pid; }
  bool ProcessAlive(int pid) override { return pid == Pid || LiveProcesses.contains(pid); }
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
  void HoldTermination() override { ++holds_; }
  void ReleaseTermination() override {
    if (holds_ > 0) --holds_;
  }

 private:
  struct Descriptor {
    std::shared_ptr<MemoryNode> File;
    uint64_t Position = 0;
    HostAccess Access = HostAccess::Read;
    std::filesystem::path Path;
    bool Unnamed = false;
  };

  MemoryPlace Resolve(const std::filesystem::path& path, bool followLast) const;
  std::filesystem::path Absolute(const std::filesystem::path& path) const;
  // The fault armed for this call, if one strikes now; runs the hook first.
  int Strike(HostCall call, const std::filesystem::path& path,
             const std::filesystem::path& other = {});
  // The error of a place that names nothing (0 when it names something).
  static int Missing(const MemoryPlace& place);
  bool OnReadOnlyMount(const std::vector<std::string>& names) const;
  int CheckNewEntry(const MemoryPlace& place);
  // Whether the mode bits let this process read (4) or write (2) the node; root aside.
  bool Permits(const MemoryNode& node, uint32_t what) const;
  Descriptor* Find(int fd);
  MemoryLimits Limits() { return MemoryLimits{SpaceLeft, FileSizeLimitBytes, MaxTransfer}; }
  // A read or write at `offset` through a descriptor, for the calls with and without one.
  HostResult<std::size_t> Transfer(Descriptor& descriptor, std::span<uint8_t> into,
                                   std::span<const uint8_t> from, uint64_t offset,
                                   const char* call);
  std::shared_ptr<MemoryNode> Made(HostFileType type, uint32_t mode) const;
  // The node a path names (links followed), counted as changed; null when it names nothing.
  MemoryNode* Changed(const std::filesystem::path& path) {
    ++changes_;
    return NodeAt(root_, Absolute(path), true);
  }
  void Put(const std::filesystem::path& path, std::shared_ptr<MemoryNode> node);

  std::shared_ptr<MemoryNode> root_;
  std::filesystem::path currentDir_ = "/";
  std::map<int, Descriptor> descriptors_;
  int nextDescriptor_ = 3;
  FaultPlan faults_;
  int holds_ = 0;
  uint64_t changes_ = 0;
};

}  // namespace kaldir
