#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_file_system.hpp"

namespace kaldir {

// An advisory lock held on a node: by a descriptor, or from outside (a negative holder).
struct MemoryLock {
  int Holder = 0;
  HostLock Kind = HostLock::Shared;
};

// One folder, file, link, device, pipe or socket of an in-memory host file system. A node
// lives as long as a folder entry or an open descriptor holds it, as an inode does.
struct MemoryNode {
  HostFileType Type = HostFileType::Regular;
  uint32_t Mode = 0644;
  uint32_t Owner = 0;
  uint32_t Group = 0;
  bool Full = false;   // a device that refuses every write, like /dev/full
  bool Stuck = false;  // a device that never takes or gives a byte, like a pty nobody reads
  uint64_t Links = 0;  // the folder entries that hold the node (PutEntry and EraseEntry count)
  std::string Bytes;
  std::filesystem::path LinkTarget;
  std::map<std::string, std::shared_ptr<MemoryNode>> Entries;
  std::map<std::string, std::string> Attributes;  // extended attributes, by name
  std::vector<MemoryLock> Locks;
};

// Puts a node under a name in a folder, in place of what held the name, and counts the links.
void PutEntry(MemoryNode& folder, const std::string& name, std::shared_ptr<MemoryNode> node);
void EraseEntry(MemoryNode& folder, const std::string& name);

// Where a path leads: the folder that holds its last name, the name, and what it names (null
// when nothing has that name yet); or the host's error on the way (ENOENT, ENOTDIR, ELOOP).
struct MemoryPlace {
  std::shared_ptr<MemoryNode> Folder;
  std::string Name;
  std::shared_ptr<MemoryNode> Target;
  std::vector<std::string> Names;  // the real path: the folders from the root, then the name
  int Error = 0;
};

std::shared_ptr<MemoryNode> MakeNode(HostFileType type, uint32_t mode, uint32_t owner,
                                     uint32_t group);
// What stat tells of a node; its inode number is its address, unique while it lives.
HostFileInfo InfoOf(const MemoryNode& node);
// The mode bits ModePermits asks about, as the owner's, the group's or the others' share.
inline constexpr uint32_t kModeRead = 04;
inline constexpr uint32_t kModeWrite = 02;
inline constexpr uint32_t kModeEnter = 01;  // for a folder: search; for a file: execute
// Whether the node's mode bits let `user` of `group` read (4), write (2) or enter (1) it: the
// owner's bits for the owner, the group's for the group, the others' for everyone else.
bool ModePermits(const MemoryNode& node, uint32_t user, uint32_t group, uint32_t what);
// The names a folder holds, sorted.
std::vector<std::string> EntryNames(const MemoryNode& folder);
// "/a/b" for {"a", "b"}, "/" for none.
std::string JoinedPath(const std::vector<std::string>& names);

// Walks an absolute path from `root` as a host does: "." and ".." by the names walked (".."
// stays at the root), links followed on the way and, with `followLast`, at the end.
MemoryPlace ResolveIn(const std::shared_ptr<MemoryNode>& root,
                      const std::filesystem::path& absolute, bool followLast);
// The folder that holds an absolute path's last name, made with the folders on the way where
// they are missing.
std::shared_ptr<MemoryNode> FolderFor(const std::shared_ptr<MemoryNode>& root,
                                      const std::filesystem::path& path, uint32_t owner,
                                      uint32_t group);
// Puts a node at an absolute, normal path, in place of what was there, with the folders on the
// way made where they are missing.
void PutAt(const std::shared_ptr<MemoryNode>& root, const std::filesystem::path& path,
           std::shared_ptr<MemoryNode> node, uint32_t owner, uint32_t group);
// Makes the folder an absolute, normal path names, with the folders on the way, or gives the
// folder there the mode; a file of that name is replaced by the folder.
void PutFolder(const std::shared_ptr<MemoryNode>& root, const std::filesystem::path& path,
               uint32_t mode, uint32_t owner, uint32_t group);
// What an absolute path names, links followed on the way and, with `followLast`, at the end;
// null when it names nothing.
MemoryNode* NodeAt(const std::shared_ptr<MemoryNode>& root, const std::filesystem::path& path,
                   bool followLast);
// Whether a path of folder names from the root lies on one of the mounts or below it.
bool OnAnyMount(const std::vector<std::string>& names,
                const std::vector<std::filesystem::path>& mounts);

// One entry below a folder, as a walk shows it: its path from that folder ("a/b"), what stat
// tells of it, and a file's bytes or a link's target.
struct MemoryEntryView {
  const std::string& Path;
  HostFileInfo Info;
  std::string_view Bytes;
  const std::filesystem::path& LinkTarget;
};
// Calls look(entry) for everything below a folder, links not followed, in name order with each
// folder before what it holds.
void WalkBelow(const MemoryNode& folder,
               const std::function<void(const MemoryEntryView& entry)>& look);

}  // namespace kaldir
