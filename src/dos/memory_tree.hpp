#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/host_file_system.hpp"

namespace kaldir {

// One folder, file, link, device, pipe or socket of an in-memory host file system. A node
// lives as long as a folder entry or an open descriptor holds it, as an inode does.
struct MemoryNode {
  HostFileType Type = HostFileType::Regular;
  uint32_t Mode = 0644;
  uint32_t Owner = 0;
  uint32_t Group = 0;
  bool Full = false;  // a device that refuses every write, like /dev/full
  std::string Bytes;
  std::filesystem::path LinkTarget;
  std::map<std::string, std::shared_ptr<MemoryNode>> Entries;
};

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
HostFileInfo InfoOf(const MemoryNode& node);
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

}  // namespace kaldir
