// The calls of the in-memory host that work on names: looking at what a path names, and
// making, renaming and removing names. The calls on open descriptors are in
// memory_file_system.cpp.
#include <cerrno>

#include "host/memory_file_system.hpp"
#include "host/memory_tree.hpp"

namespace kaldir {

namespace fs = std::filesystem;

// The order here holds for the calls below too: Strike runs the BeforeCall hook, which may change
// the tree, so the path is resolved only afterwards. Resolving earlier would answer from a tree
// the hook has since altered.
HostResult<HostFileInfo> MemoryFileSystem::Stat(const fs::path& path) {
  if (const int error = Strike(HostCall::Stat, path)) return HostError{error, "stat"};
  const MemoryPlace place = Resolve(path, true);
  if (const int error = Missing(place)) return HostError{error, "stat"};
  return InfoOf(*place.Target);
}

// The last name is not followed, so a link tells of itself. A link whose target is gone therefore
// succeeds here, while Stat fails on it.
HostResult<HostFileInfo> MemoryFileSystem::LinkStat(const fs::path& path) {
  if (const int error = Strike(HostCall::LinkStat, path)) return HostError{error, "lstat"};
  const MemoryPlace place = Resolve(path, false);
  if (const int error = Missing(place)) return HostError{error, "lstat"};
  return InfoOf(*place.Target);
}

HostResult<fs::path> MemoryFileSystem::ReadLink(const fs::path& path) {
  if (const int error = Strike(HostCall::ReadLink, path)) return HostError{error, "readlink"};
  const MemoryPlace place = Resolve(path, false);
  if (const int error = Missing(place)) return HostError{error, "readlink"};
  if (place.Target->Type != HostFileType::Link) return HostError{EINVAL, "readlink"};
  // The target is handed back as it was stored. A relative one still has to be read from the
  // folder that holds the link.
  return place.Target->LinkTarget;
}

HostResult<fs::path> MemoryFileSystem::RealPath(const fs::path& path) {
  if (const int error = Strike(HostCall::RealPath, path)) return HostError{error, "realpath"};
  const MemoryPlace place = Resolve(path, true);
  if (const int error = Missing(place)) return HostError{error, "realpath"};
  // Names holds what the walk really passed through, with links and dots already worked out. If /l
  // links to /x/y, then /l/../z gives the names x and z, so the answer is /x/z and not /z.
  return fs::path(JoinedPath(place.Names));
}

HostResult<std::vector<std::string>> MemoryFileSystem::ListFolder(const fs::path& path) {
  if (const int error = Strike(HostCall::ListFolder, path)) return HostError{error, "opendir"};
  const MemoryPlace place = Resolve(path, true);
  if (const int error = Missing(place)) return HostError{error, "opendir"};
  if (place.Target->Type != HostFileType::Folder) return HostError{ENOTDIR, "opendir"};
  return EntryNames(*place.Target);
}

// Follows links, since it is the file behind the name that would be written. The mount is checked
// before the mode bits and outside the Root test, so root also gets EROFS for a regular file
// there.
HostStatus MemoryFileSystem::MayWrite(const fs::path& path) {
  if (const int error = Strike(HostCall::MayWrite, path)) return HostError{error, "access"};
  const MemoryPlace place = Resolve(path, true);
  if (const int error = Missing(place)) return HostError{error, "access"};
  if (place.Target->Type == HostFileType::Regular && OnReadOnlyMount(place.Names)) {
    return HostError{EROFS, "access"};
  }
  if (!Root && !Permits(*place.Target, kModeWrite)) return HostError{EACCES, "access"};
  return Success();
}

HostStatus MemoryFileSystem::MayEnter(const fs::path& path) {
  if (const int error = Strike(HostCall::MayEnter, path)) return HostError{error, "access"};
  const MemoryPlace place = Resolve(path, true);
  if (const int error = Missing(place)) return HostError{error, "access"};
  // Only the mode bit is judged, not the type: a regular file that has the bit passes as well. A
  // caller that needs a folder has to check that separately.
  if (!Root && !Permits(*place.Target, kModeEnter)) return HostError{EACCES, "access"};
  return Success();
}

// Neither last name is followed, so a link is itself moved or replaced and its target stays
// untouched. All checks come before the first change, which means a failed rename leaves both
// names as they were.
HostStatus MemoryFileSystem::Rename(const fs::path& from, const fs::path& to) {
  if (const int error = Strike(HostCall::Rename, from, to)) return HostError{error, "rename"};
  const MemoryPlace source = Resolve(from, false);
  if (source.Error != 0) return HostError{source.Error, "rename"};
  if (source.Target == nullptr) return HostError{ENOENT, "rename"};
  const MemoryPlace target = Resolve(to, false);
  if (target.Error != 0) return HostError{target.Error, "rename"};
  // Taking a name out changes the source's folder just as putting one in changes the target's, so
  // both places have to pass. A target that does not exist yet has no Error, only a null Target.
  if (const int error = CheckNewEntry(source)) return HostError{error, "rename"};
  if (const int error = CheckNewEntry(target)) return HostError{error, "rename"};
  const bool sourceIsFolder = source.Target->Type == HostFileType::Folder;
  // A replaced entry must agree with the source on being a folder: a file onto a folder gives
  // EISDIR, a folder onto a file ENOTDIR. Two names of one node skip this, as they cannot differ
  // in type.
  if (target.Target != nullptr && target.Target != source.Target) {
    const bool targetIsFolder = target.Target->Type == HostFileType::Folder;
    if (targetIsFolder && !sourceIsFolder) return HostError{EISDIR, "rename"};
    if (!targetIsFolder && sourceIsFolder) return HostError{ENOTDIR, "rename"};
  }
  const std::shared_ptr<MemoryNode> moved = source.Target;
  // Renaming a name onto another name of the same file leaves both, as POSIX has it.
  if (target.Target == moved) return Success();
  // Erasing lowers the node's link count and putting raises it again, so a move leaves the count
  // unchanged. A node that held the target name loses one link. If both names meant the same node,
  // PutEntry would do nothing after the erase and the old name would be lost, hence the return
  // above.
  EraseEntry(*source.Folder, source.Name);
  PutEntry(*target.Folder, target.Name, moved);
  ++changes_;
  return Success();
}

HostStatus MemoryFileSystem::Link(const fs::path& existing, const fs::path& newName) {
  if (const int error = Strike(HostCall::Link, existing, newName)) return HostError{error, "link"};
  // The last name is not followed, so linking a symbolic link gives that link a second name, not
  // the file it points to.
  const MemoryPlace source = Resolve(existing, false);
  if (source.Error != 0) return HostError{source.Error, "link"};
  if (source.Target == nullptr) return HostError{ENOENT, "link"};
  // Folders are refused because a folder entered below itself would turn the tree into a loop, and
  // a walk that goes down into folders would never end.
  if (source.Target->Type == HostFileType::Folder) return HostError{EPERM, "link"};
  const MemoryPlace target = Resolve(newName, false);
  if (target.Error != 0) return HostError{target.Error, "link"};
  // Unlike Rename, this never replaces: a taken name is an error, even when it already names the
  // same node.
  if (target.Target != nullptr) return HostError{EEXIST, "link"};
  if (target.Folder == nullptr) return HostError{ENOENT, "link"};
  if (const int error = CheckNewEntry(target)) return HostError{error, "link"};
  PutEntry(*target.Folder, target.Name, source.Target);
  ++changes_;
  return Success();
}

// Removes a name, not the file as such: the node lives on while another entry or an open
// descriptor shares it. A symbolic link is removed itself, never its target.
HostStatus MemoryFileSystem::Unlink(const fs::path& path) {
  if (const int error = Strike(HostCall::Unlink, path)) return HostError{error, "unlink"};
  const MemoryPlace place = Resolve(path, false);
  if (const int error = Missing(place)) return HostError{error, "unlink"};
  if (place.Target->Type == HostFileType::Folder) return HostError{EISDIR, "unlink"};
  if (const int error = CheckNewEntry(place)) return HostError{error, "unlink"};
  EraseEntry(*place.Folder, place.Name);
  ++changes_;
  return Success();
}

HostStatus MemoryFileSystem::MakeFolder(const fs::path& path, uint32_t mode) {
  if (const int error = Strike(HostCall::MakeFolder, path)) return HostError{error, "mkdir"};
  const MemoryPlace place = Resolve(path, false);
  if (place.Error != 0) return HostError{place.Error, "mkdir"};
  // The last name was not followed, so a link that points nowhere also counts as taken.
  if (place.Target != nullptr) return HostError{EEXIST, "mkdir"};
  if (place.Folder == nullptr) return HostError{ENOENT, "mkdir"};
  if (const int error = CheckNewEntry(place)) return HostError{error, "mkdir"};
  // The entry is charged only after every other check, so a failed call costs nothing. With
  // EntriesLeft at 1 the first folder succeeds and leaves 0, and the next gets ENOSPC; unset means
  // no limit.
  if (EntriesLeft && *EntriesLeft <= 0) return HostError{ENOSPC, "mkdir"};
  if (EntriesLeft) --*EntriesLeft;
  // The umask takes bits away from the mode asked for: 0777 with a umask of 022 makes a folder of
  // 0755.
  PutEntry(*place.Folder, place.Name, Made(HostFileType::Folder, mode & ~Umask));
  ++changes_;
  return Success();
}

// Nothing needs flushing in memory, so success changes nothing. The call fails only on an armed
// fault or on a path that does not resolve to a node.
HostStatus MemoryFileSystem::SyncFolder(const fs::path& folder) {
  if (const int error = Strike(HostCall::SyncFolder, folder)) return HostError{error, "fsync"};
  const MemoryPlace place = Resolve(folder, true);
  if (place.Error != 0) return HostError{place.Error, "fsync"};
  if (place.Target == nullptr) return HostError{ENOENT, "fsync"};
  return Success();
}

HostStatus MemoryFileSystem::ChangeDir(const fs::path& path) {
  if (const int error = Strike(HostCall::ChangeDir, path)) return HostError{error, "chdir"};
  const MemoryPlace place = Resolve(path, true);
  if (const int error = Missing(place)) return HostError{error, "chdir"};
  if (place.Target->Type != HostFileType::Folder) return HostError{ENOTDIR, "chdir"};
  // The resolved names are stored rather than the path given, so the current directory is absolute
  // and free of links and dots. The failures above leave the old one in place.
  currentDir_ = JoinedPath(place.Names);
  return Success();
}

HostResult<fs::path> MemoryFileSystem::CurrentDir() {
  if (const int error = Strike(HostCall::CurrentDir, currentDir_)) {
    return HostError{error, "getcwd"};
  }
  return currentDir_;
}

HostResult<fs::path> MemoryFileSystem::ExecutablePath() {
  if (const int error = Strike(HostCall::ExecutablePath, Executable)) {
    return HostError{error, "readlink"};
  }
  // Executable is empty until it is set, and that reads as ENOENT. A path that is set is returned
  // without being looked up, so it need not exist in the tree.
  if (Executable.empty()) return HostError{ENOENT, "readlink"};
  return Executable;
}

}  // namespace kaldir
