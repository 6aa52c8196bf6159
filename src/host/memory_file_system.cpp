/*
 * Plays a host file system in memory, over a tree of nodes under root_ and a table of open
 * descriptors. A call first passes Strike, which runs the hook and may answer with an armed fault;
 * then the path is resolved or the descriptor used, permissions and limits are checked, and only
 * then is the node changed. Calls on a descriptor look it up before Strike, because the fault is
 * matched against the path stored at the open. Bytes go through Transfer to the node functions,
 * and changes_ is raised by the calls that alter the tree or its files.
 */
#include "host/memory_file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/memory_tree.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

bool Writes(HostAccess access) { return access != HostAccess::Read; }

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(Made(HostFileType::Folder, 0755)) {}

std::shared_ptr<MemoryNode> MemoryFileSystem::Made(HostFileType type, uint32_t mode) const {
  return MakeNode(type, mode, UserId, GroupId);
}

MemoryPlace MemoryFileSystem::Resolve(const fs::path& path, bool followLast) const {
  // An empty path names nothing, as on a real host; it is not the current directory.
  if (path.empty()) return MemoryPlace{nullptr, {}, nullptr, {}, ENOENT};
  return ResolveIn(root_, Absolute(path), followLast);
}

MemoryFileSystem::~MemoryFileSystem() = default;

fs::path MemoryFileSystem::Absolute(const fs::path& path) const {
  return path.is_absolute() ? path : currentDir_ / path;
}

// The hook runs before the faults are consulted, so a fault that the hook arms can strike this
// very call.
int MemoryFileSystem::Strike(HostCall call, const fs::path& path, const fs::path& other) {
  if (BeforeCall) BeforeCall(call, path);
  return faults_.Strike(call, path, other);
}

// For calls that need an existing target. Resolve reports a missing last name as a null Target
// without an error, since Open and LinkUnnamed may still create it; here that becomes ENOENT.
int MemoryFileSystem::Missing(const MemoryPlace& place) {
  return place.Error != 0 ? place.Error : place.Target == nullptr ? ENOENT : 0;
}

bool MemoryFileSystem::OnReadOnlyMount(const std::vector<std::string>& names) const {
  return OnAnyMount(names, ReadOnlyMounts);
}

// 0 when a new name may go into the place's folder, else the host's error.
int MemoryFileSystem::CheckNewEntry(const MemoryPlace& place) {
  // The last name is the new entry itself. It is dropped so that the mount check is made for the
  // folder that receives the entry.
  std::vector<std::string> folderNames = place.Names;
  if (!folderNames.empty()) folderNames.pop_back();
  if (OnReadOnlyMount(folderNames)) return EROFS;
  // The mount check comes first and has no exception for Root: a read-only mount refuses root too,
  // while folder permissions do not.
  if (!Root && !Permits(*place.Folder, kModeWrite)) return EACCES;
  return 0;
}

bool MemoryFileSystem::Permits(const MemoryNode& node, uint32_t what) const {
  return ModePermits(node, UserId, GroupId, what);
}

// Null for a number that is not open, which the callers turn into EBADF. The pointer is into the
// table, so it must not be used after the descriptor is erased.
MemoryFileSystem::Descriptor* MemoryFileSystem::Find(int fd) {
  const auto found = descriptors_.find(fd);
  return found == descriptors_.end() ? nullptr : &found->second;
}

// Either makes a missing file or checks an existing one, then hands out a descriptor. Every
// refusal comes before the first change, so a failed open leaves the tree, the contents and the
// counts as they were.
HostResult<int> MemoryFileSystem::Open(const fs::path& path, const HostOpen& how) {
  if (const int error = Strike(HostCall::Open, path)) return HostError{error, "open"};
  const MemoryPlace place = Resolve(path, true);
  if (place.Error != 0) return HostError{place.Error, "open"};
  std::shared_ptr<MemoryNode> file = place.Target;
  if (file == nullptr) {
    if (!how.Create || place.Folder == nullptr) return HostError{ENOENT, "open"};
    if (const int error = CheckNewEntry(place)) return HostError{error, "open"};
    if (EntriesLeft && *EntriesLeft <= 0) return HostError{ENOSPC, "open"};
    // Only a new file uses up an entry; opening an existing one costs nothing.
    if (EntriesLeft) --*EntriesLeft;
    // A mode of 0666 with a umask of 022 gives 0644. The permission checks below are for existing
    // files only, so a file created with mode 0444 can still be written through the descriptor
    // that created it.
    file = Made(HostFileType::Regular, how.Mode & ~Umask);
    PutEntry(*place.Folder, place.Name, file);
    ++changes_;
  } else {
    // Exclusive counts only together with Create; alone it is ignored.
    if (how.Create && how.Exclusive) return HostError{EEXIST, "open"};
    switch (file->Type) {
      case HostFileType::Folder:
        // A folder may be opened for reading, but ReadNode then refuses to read bytes from it with
        // EISDIR.
        if (Writes(how.Access)) return HostError{EISDIR, "open"};
        break;
      case HostFileType::Socket:
        return HostError{ENXIO, "open"};
      case HostFileType::Fifo:
        // Without waiting, a pipe opens for writing only while someone reads it.
        if (how.Access == HostAccess::Write) return HostError{ENXIO, "open"};
        break;
      default:
        break;
    }
    if (!Root) {
      if (how.Access != HostAccess::Write && !Permits(*file, kModeRead)) {
        return HostError{EACCES, "open"};
      }
      if (Writes(how.Access) && !Permits(*file, kModeWrite)) return HostError{EACCES, "open"};
    }
    // Only regular files are refused here: writing to a device does not change the file system it
    // lies on.
    if (Writes(how.Access) && file->Type == HostFileType::Regular && OnReadOnlyMount(place.Names)) {
      return HostError{EROFS, "open"};
    }
    // Truncate on a descriptor opened for reading only is ignored. The freed bytes go back to the
    // disk before clear makes their number unknown.
    if (how.Truncate && Writes(how.Access) && file->Type == HostFileType::Regular) {
      if (SpaceLeft) *SpaceLeft += file->Bytes.size();
      file->Bytes.clear();
      ++changes_;
    }
  }
  // Numbers come from a counter, not from the lowest free slot as on a real host.
  const int fd = nextDescriptor_++;
  // The descriptor holds the node itself, so later calls do not resolve the path again. The path
  // is kept, made absolute, for matching faults and for the hook.
  descriptors_[fd] = Descriptor{file, 0, how.Access, Absolute(path), false};
  return fd;
}

// Makes a file that no folder lists; the descriptor alone refers to it until LinkUnnamed enters it
// into a folder.
HostResult<int> MemoryFileSystem::OpenUnnamed(const fs::path& folder, uint32_t mode) {
  if (const int error = Strike(HostCall::OpenUnnamed, folder)) {
    return HostError{error, "open O_TMPFILE"};
  }
  if (!UnnamedFiles) return HostError{EOPNOTSUPP, "open O_TMPFILE"};
  MemoryPlace place = Resolve(folder, true);
  if (place.Error != 0) return HostError{place.Error, "open O_TMPFILE"};
  if (place.Target == nullptr) return HostError{ENOENT, "open O_TMPFILE"};
  if (place.Target->Type != HostFileType::Folder) return HostError{ENOTDIR, "open O_TMPFILE"};
  // The new file goes inside the folder: check the folder itself.
  place.Folder = place.Target;
  // A placeholder for the nameless file, which CheckNewEntry drops again. Without it the folder's
  // own name would be dropped, and the mount check would be made for its parent.
  place.Names.push_back("");
  if (const int error = CheckNewEntry(place)) return HostError{error, "open O_TMPFILE"};
  if (EntriesLeft && *EntriesLeft <= 0) return HostError{ENOSPC, "open O_TMPFILE"};
  // The entry is paid for here, so LinkUnnamed takes none.
  if (EntriesLeft) --*EntriesLeft;
  const int fd = nextDescriptor_++;
  // The stored path is the folder's, and LinkUnnamed does not change it: faults on later calls
  // through this descriptor still match against the folder.
  descriptors_[fd] = Descriptor{Made(HostFileType::Regular, mode & ~Umask), 0,
                                HostAccess::ReadWrite, Absolute(folder), true};
  return fd;
}

HostStatus MemoryFileSystem::LinkUnnamed(int fd, const fs::path& path) {
  // The path comes from the argument, not from the descriptor, so the fault can strike before the
  // descriptor is looked up.
  if (const int error = Strike(HostCall::LinkUnnamed, path)) return HostError{error, "linkat"};
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "linkat"};
  // The last name is not followed, so a symbolic link there, even a dangling one, counts as an
  // existing name and gives EEXIST.
  const MemoryPlace place = Resolve(path, false);
  if (place.Error != 0) return HostError{place.Error, "linkat"};
  if (place.Target != nullptr) return HostError{EEXIST, "linkat"};
  if (const int error = CheckNewEntry(place)) return HostError{error, "linkat"};
  // The folder gets the same node the descriptor holds, so what is written through the descriptor
  // afterwards shows under the new name.
  PutEntry(*place.Folder, place.Name, descriptor->File);
  descriptor->Unnamed = false;
  ++changes_;
  return Success();
}

// The shared path of the four transfer calls: one of the two spans is given, the other left empty.
// It does not touch Position; Read and Write advance that themselves.
HostResult<std::size_t> MemoryFileSystem::Transfer(Descriptor& descriptor, std::span<uint8_t> into,
                                                   std::span<const uint8_t> from, uint64_t offset,
                                                   const char* call) {
  // A null data pointer in `from` marks a read. An empty span may have one too, so Write and
  // WriteAt answer empty writes before they come here.
  const bool reading = from.data() == nullptr;
  if (reading ? descriptor.Access == HostAccess::Write : !Writes(descriptor.Access)) {
    return HostError{EBADF, call};
  }
  MemoryNode& file = *descriptor.File;
  // No other end exists that could move bytes, so the call fails at once with the error a bounded
  // wait would end in, and the flag records that it happened.
  if (file.Type == HostFileType::Fifo || file.Type == HostFileType::Socket) {
    WouldHaveBlocked = true;
    return HostError{EAGAIN, call};
  }
  if (reading) return ReadNode(file, into, offset, Limits(), call);
  // Counted before the outcome is known, so a write that fails in WriteNode also raises the count.
  ++changes_;
  return WriteNode(file, from, offset, Limits(), call);
}

HostResult<std::size_t> MemoryFileSystem::Read(int fd, std::span<uint8_t> bytes) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "read"};
  if (const int error = Strike(HostCall::Read, descriptor->Path)) return HostError{error, "read"};
  HostResult<std::size_t> moved = Transfer(*descriptor, bytes, {}, descriptor->Position, "read");
  // Advances by what was moved, not by what was asked: after a short transfer the next one goes on
  // at the right byte, and a failed one leaves the position alone.
  if (moved) descriptor->Position += *moved;
  return moved;
}

HostResult<std::size_t> MemoryFileSystem::Write(int fd, std::span<const uint8_t> bytes) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "write"};
  if (const int error = Strike(HostCall::Write, descriptor->Path)) return HostError{error, "write"};
  // Answered here because Transfer could take an empty span for a read. The access is still
  // checked, so an empty write to a read-only descriptor fails with EBADF.
  if (bytes.empty())
    return Writes(descriptor->Access) ? HostResult<std::size_t>(std::size_t{0})
                                      : HostError{EBADF, "write"};
  HostResult<std::size_t> moved = Transfer(*descriptor, {}, bytes, descriptor->Position, "write");
  if (moved) descriptor->Position += *moved;
  return moved;
}

HostResult<std::size_t> MemoryFileSystem::ReadAt(int fd, std::span<uint8_t> bytes,
                                                 uint64_t offset) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "pread"};
  if (const int error = Strike(HostCall::ReadAt, descriptor->Path))
    return HostError{error, "pread"};
  // Position is neither used nor moved, so these calls can be mixed with Read and Write on one
  // descriptor.
  return Transfer(*descriptor, bytes, {}, offset, "pread");
}

HostResult<std::size_t> MemoryFileSystem::WriteAt(int fd, std::span<const uint8_t> bytes,
                                                  uint64_t offset) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "pwrite"};
  if (const int error = Strike(HostCall::WriteAt, descriptor->Path)) {
    return HostError{error, "pwrite"};
  }
  // pwrite moves nothing at all for an empty span; a null pointer marks a read here.
  if (bytes.empty()) return std::size_t{0};
  return Transfer(*descriptor, {}, bytes, offset, "pwrite");
}

HostStatus MemoryFileSystem::Seek(int fd, uint64_t offset) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "lseek"};
  if (const int error = Strike(HostCall::Seek, descriptor->Path)) return HostError{error, "lseek"};
  // Any offset is accepted, past the end as well: a read there gives 0 bytes, and a write to a
  // regular file fills the gap with zeros.
  descriptor->Position = offset;
  return Success();
}

HostStatus MemoryFileSystem::Truncate(int fd, uint64_t size) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "ftruncate"};
  if (const int error = Strike(HostCall::Truncate, descriptor->Path)) {
    return HostError{error, "ftruncate"};
  }
  // A descriptor not open for writing gives EINVAL here, where the transfers give EBADF.
  if (!Writes(descriptor->Access)) return HostError{EINVAL, "ftruncate"};
  ++changes_;
  return ResizeNode(*descriptor->File, size, Limits());
}

HostStatus MemoryFileSystem::Sync(int fd) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "fsync"};
  if (const int error = Strike(HostCall::Sync, descriptor->Path)) return HostError{error, "fsync"};
  // Memory has nothing to flush, so only a bad descriptor or an armed fault makes this fail.
  return Success();
}

HostStatus MemoryFileSystem::Close(int fd) {
  const auto found = descriptors_.find(fd);
  if (found == descriptors_.end()) return HostError{EBADF, "close"};
  // Copied, because the fault is matched after the erase has destroyed the descriptor.
  const fs::path path = found->second.Path;
  // Locks are recorded under the descriptor's number, so they have to go with it; otherwise they
  // would block other opens of the file for good.
  DropLocks(*found->second.File, fd);
  // The descriptor is gone even when the close reports an error, as on Linux.
  descriptors_.erase(found);
  if (const int error = Strike(HostCall::Close, path)) return HostError{error, "close"};
  return Success();
}

HostResult<HostFileInfo> MemoryFileSystem::StatOpen(int fd) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "fstat"};
  if (const int error = Strike(HostCall::StatOpen, descriptor->Path)) {
    return HostError{error, "fstat"};
  }
  const MemoryNode& file = *descriptor->File;
  return InfoOf(file);
}

HostStatus MemoryFileSystem::ChangeOwner(int fd, uint32_t owner, uint32_t group) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "fchown"};
  if (const int error = Strike(HostCall::ChangeOwner, descriptor->Path)) {
    return HostError{error, "fchown"};
  }
  MemoryNode& file = *descriptor->File;
  // Without root, setting the owner and group the file already has still succeeds; only a real
  // change is refused.
  if (!Root && (owner != file.Owner || group != file.Group)) return HostError{EPERM, "fchown"};
  file.Owner = owner;
  file.Group = group;
  ++changes_;
  return Success();
}

HostStatus MemoryFileSystem::ChangeMode(int fd, uint32_t mode) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "fchmod"};
  if (const int error = Strike(HostCall::ChangeMode, descriptor->Path)) {
    return HostError{error, "fchmod"};
  }
  // Ownership decides, not write permission: an owner may change the mode of a file that the mode
  // forbids writing.
  if (!Root && descriptor->File->Owner != UserId) return HostError{EPERM, "fchmod"};
  descriptor->File->Mode = mode & 07777u;
  ++changes_;
  return Success();
}

HostResult<std::vector<std::string>> MemoryFileSystem::ListAttributes(const fs::path& path) {
  if (const int error = Strike(HostCall::ListAttributes, path)) {
    return HostError{error, "listxattr"};
  }
  const MemoryPlace place = Resolve(path, true);
  if (const int error = Missing(place)) return HostError{error, "listxattr"};
  std::vector<std::string> names;
  for (const auto& entry : place.Target->Attributes) names.push_back(entry.first);
  return names;
}

HostResult<std::string> MemoryFileSystem::GetAttribute(const fs::path& path,
                                                       const std::string& name) {
  if (const int error = Strike(HostCall::GetAttribute, path)) return HostError{error, "getxattr"};
  const MemoryPlace place = Resolve(path, true);
  if (const int error = Missing(place)) return HostError{error, "getxattr"};
  // A missing attribute gives ENODATA, distinct from the ENOENT of a missing file and from an
  // attribute whose value is empty.
  const auto found = place.Target->Attributes.find(name);
  return found == place.Target->Attributes.end()
             ? HostResult<std::string>(HostError{ENODATA, "getxattr"})
             : found->second;
}

HostStatus MemoryFileSystem::SetAttribute(int fd, const std::string& name,
                                          const std::string& value) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "fsetxattr"};
  if (const int error = Strike(HostCall::SetAttribute, descriptor->Path)) {
    return HostError{error, "fsetxattr"};
  }
  // Checked before the permissions, so root too gets ENOTSUP.
  if (!AttributesSupported) return HostError{ENOTSUP, "fsetxattr"};
  MemoryNode& file = *descriptor->File;
  // Only root sets the trusted and security names; only the owner sets the access list.
  const bool privileged = name.starts_with("trusted.") || name.starts_with("security.");
  if (!Root && (privileged || file.Owner != UserId)) return HostError{EPERM, "fsetxattr"};
  file.Attributes[name] = value;
  ++changes_;
  return Success();
}

HostStatus MemoryFileSystem::Lock(int fd, HostLock kind, int /*waitMilliseconds*/) {
  Descriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return HostError{EBADF, "fcntl F_OFD_SETLK"};
  if (const int error = Strike(HostCall::Lock, descriptor->Path)) {
    return HostError{error, "fcntl F_OFD_SETLK"};
  }
  // A shared lock needs a descriptor that can read and an exclusive one a descriptor that can
  // write, as fcntl demands. One opened with ReadWrite can take both.
  if (kind == HostLock::Shared ? descriptor->Access == HostAccess::Write
                               : !Writes(descriptor->Access)) {
    return HostError{EBADF, "fcntl F_OFD_SETLK"};
  }
  // Nothing else runs while this host waits, so a lock held now is held for the whole wait.
  if (!TakeLock(*descriptor->File, fd, kind)) return HostError{EAGAIN, "fcntl F_OFD_SETLK"};
  return Success();
}

void MemoryFileSystem::AddFolder(const fs::path& path, uint32_t mode) {
  ++changes_;
  // Goes straight to the tree, without Strike and without permission checks. The path is
  // normalised as text first: /a/../b becomes /b, whether or not /a exists.
  PutFolder(root_, Absolute(path).lexically_normal(), mode, UserId, GroupId);
}

void MemoryFileSystem::Put(const fs::path& path, std::shared_ptr<MemoryNode> node) {
  ++changes_;
  PutAt(root_, Absolute(path).lexically_normal(), std::move(node), UserId, GroupId);
}

// Shows a file's contents without copying them, past hook, faults and permissions. The view points
// into the node's bytes, so it must not be used after the file is written, resized or destroyed. A
// missing path and anything but a regular file give nullopt.
std::optional<std::string_view> MemoryFileSystem::FileView(const fs::path& path) const {
  const MemoryNode* node = NodeAt(root_, Absolute(path), true);
  if (node == nullptr || node->Type != HostFileType::Regular) return std::nullopt;
  return std::string_view(node->Bytes);
}

void MemoryFileSystem::ForEachBelow(const fs::path& folder,
                                    const std::function<void(const EntryView& entry)>& look) const {
  const MemoryNode* node = NodeAt(root_, Absolute(folder), true);
  // When the path is missing or names no folder, `look` is not called and no error is reported.
  if (node != nullptr && node->Type == HostFileType::Folder) WalkBelow(*node, look);
}

}  // namespace kaldir
