#include "host/safe_save.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "host/whole_transfer.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxTempTries = 100;
constexpr uint32_t kAnyWrite = 0222;
constexpr uint32_t kOwnerOnly = 0600;
constexpr uint32_t kEveryone = 0666;

// The host has no unnamed files here (old kernels, some file systems, other systems).
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL ||
         error == ENOSYS;
}

// The folder takes no new name, which is no reason to refuse writing a file already there.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

HostResult<int> CreateNamed(HostFileSystem& host, const fs::path& target, uint32_t mode,
                            uint32_t& serial, fs::path& tempPath) {
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    const fs::path candidate = TemporaryName(target, serial++);
    HostResult<int> fd = host.Open(candidate, HostOpen{HostAccess::Write, true, true, false, mode});
    if (!fd && fd.Code() == EEXIST) continue;
    if (fd) tempPath = candidate;
    return fd;
  }
  return HostError{EEXIST, "open"};
}

}  // namespace

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

fs::path TemporaryName(const fs::path& target, uint32_t serial) {
  // Appended piece by piece: a chain of + makes GCC warn of overlapping copies.
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += std::to_string(getpid());
  name += '-';
  name += std::to_string(serial);
  name += ".tmp";
  return target.parent_path() / name;
}

HostResult<fs::path> FollowLinks(HostFileSystem& host, fs::path path) {
  constexpr int kMaxLinkHops = 40;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    const HostResult<HostFileInfo> info = host.LinkStat(path);
    if (!info && info.Code() == ENOENT) return path;
    if (!info) return info.Error();
    if (info->Type != HostFileType::Link) return path;
    const HostResult<fs::path> target = host.ReadLink(path);
    if (!target) return target.Error();
    path = target->is_absolute() ? *target : path.parent_path() / *target;
  }
  return HostError{ELOOP, "readlink"};
}

SafeSave::SafeSave(HostFileSystem& host, fs::path target, Way way, int fd)
    : host_(&host), target_(std::move(target)), way_(way), fd_(fd), holding_(true) {}

SafeSave::SafeSave(SafeSave&& other) noexcept
    : host_(other.host_),
      target_(std::move(other.target_)),
      way_(other.way_),
      exclusive_(other.exclusive_),
      fd_(std::exchange(other.fd_, -1)),
      unnamed_(other.unnamed_),
      tempPath_(std::move(other.tempPath_)),
      spoilt_(other.spoilt_),
      holding_(std::exchange(other.holding_, false)),
      written_(other.written_),
      oldSize_(other.oldSize_),
      undo_(std::move(other.undo_)),
      serial_(other.serial_) {
  other.tempPath_.clear();
}

SafeSave::~SafeSave() {
  if (fd_ >= 0) Abandon();
  Release();
}

HostResult<SafeSave> SafeSave::Begin(HostFileSystem& host, const fs::path& target, uint32_t& serial,
                                     SaveRules rules) {
  host.HoldTermination();
  const auto fail = [&host](const HostError& error) -> HostResult<SafeSave> {
    host.ReleaseTermination();
    return error;
  };

  const HostResult<HostFileInfo> existing = host.Stat(target);
  if (!existing && existing.Code() != ENOENT) return fail(existing.Error());
  if (existing && rules.Exclusive) {
    return fail(HostError{EEXIST, "open", "already exists; it is not replaced"});
  }
  if (existing) {
    switch (existing->Type) {
      case HostFileType::Regular:
        break;
      case HostFileType::CharDevice:
      case HostFileType::BlockDevice: {
        // A device cannot be replaced by renaming; it takes the bytes as they come.
        const HostResult<int> fd = host.Open(target, HostOpen{HostAccess::Write});
        if (!fd) return fail(fd.Error());
        const HostResult<HostFileInfo> opened = host.StatOpen(*fd);
        if (!opened || (opened->Type != HostFileType::CharDevice &&
                        opened->Type != HostFileType::BlockDevice)) {
          static_cast<void>(host.Close(*fd));
          return fail(HostError{ENXIO, "open"});
        }
        SafeSave save(host, target, Way::Device, *fd);
        save.serial_ = &serial;
        return save;
      }
      default:
        // A folder, a pipe or a socket; nothing waits for the other end of a pipe.
        return fail(NotAFile(existing->Type, "open")
                        .value_or(HostError{ENXIO, "open", "is not a regular file"}));
    }
    // A file nobody may write stays as it is, even for root: renaming over it would succeed
    // where writing it would not.
    if ((existing->Mode & kAnyWrite) == 0) return fail(HostError{EACCES, "open"});
    if (const HostStatus may = host.MayWrite(target); !may) return fail(may.Error());
  }

  const fs::path folder = FolderOf(target);
  const HostResult<HostFileInfo> folderInfo = host.Stat(folder);
  if (!folderInfo) return fail(folderInfo.Error());
  if (folderInfo->Type != HostFileType::Folder) return fail(HostError{ENOTDIR, "stat"});

  int refusal = 0;
  if ((folderInfo->Mode & kAnyWrite) == 0 && rules.LockedFolders) {
    // A folder nobody may write takes no new name, not even from root.
    refusal = EACCES;
  } else {
    // Until the mode is set, only the owner may reach a replacement's contents.
    const uint32_t createMode = existing ? kOwnerOnly : kEveryone;
    fs::path tempPath;
    HostResult<int> fd = host.OpenUnnamed(folder, createMode);
    const bool unnamed = fd.Ok();
    if (!fd && NoUnnamedFiles(fd.Code())) {
      fd = CreateNamed(host, target, createMode, serial, tempPath);
    }
    if (fd) {
      SafeSave save(host, target, Way::Replacement, *fd);
      save.exclusive_ = rules.Exclusive;
      save.unnamed_ = unnamed;
      save.tempPath_ = tempPath;
      save.serial_ = &serial;
      if (existing) {
        // Only root may give a file away; anyone else's replacement stays their own. The mode
        // comes second because a change of owner may clear the set-id bits.
        static_cast<void>(host.ChangeOwner(*fd, existing->Owner, existing->Group));
        if (const HostStatus moded = host.ChangeMode(*fd, existing->Mode); !moded) {
          save.Abandon();
          return moded.Error();
        }
      }
      return save;
    }
    if (!FolderRefuses(fd.Code())) return fail(fd.Error());
    refusal = fd.Code();
  }
  if (!existing || !rules.InPlace) return fail(HostError{refusal, "open"});

  const HostResult<int> fd = host.Open(target, HostOpen{HostAccess::ReadWrite});
  if (!fd) return fail(fd.Error());
  const HostResult<HostFileInfo> opened = host.StatOpen(*fd);
  if (!opened || opened->Type != HostFileType::Regular) {
    // Something else took the file's name between the calls.
    static_cast<void>(host.Close(*fd));
    return fail(HostError{ENXIO, "open"});
  }
  SafeSave save(host, target, Way::InPlace, *fd);
  save.oldSize_ = opened->Size;
  save.serial_ = &serial;
  return save;
}

HostStatus SafeSave::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return HostError{EBADF, "write"};
  if (spoilt_) return HostError{EIO, "write"};
  if (way_ == Way::InPlace) return WriteInPlace(bytes);
  const Transfer transfer = WriteFully(*host_, fd_, bytes);
  HostStatus status = transfer.Status;
  if (status) {
    // Syncing now makes a full disk show here, not after the program said "saved".
    status = host_->Sync(fd_);
    if (!status && way_ == Way::Device && (status.Code() == EINVAL || status.Code() == EROFS)) {
      status = Success();
    }
  }
  if (!status) {
    spoilt_ = true;
    return status;
  }
  written_ += bytes.size();
  return Success();
}

HostStatus SafeSave::WriteInPlace(std::span<const uint8_t> bytes) {
  // The bytes about to be overwritten are read first; until the write starts, a failure
  // changes nothing.
  Undo undo{written_, std::vector<uint8_t>(bytes.size())};
  HostStatus status = host_->Seek(fd_, written_);
  Transfer old;
  if (status) {
    old = ReadFully(*host_, fd_, undo.Bytes);
    status = old.Status;
  }
  if (!status) {
    spoilt_ = true;
    return status;
  }
  undo.Bytes.resize(old.Moved);
  undo_.push_back(std::move(undo));

  status = host_->Seek(fd_, written_);
  if (status) status = WriteFully(*host_, fd_, bytes).Status;
  if (status) status = host_->Sync(fd_);
  // Cut only once the new bytes are safely down, so the file is never shorter than either.
  if (status) status = host_->Truncate(fd_, written_ + bytes.size());
  if (status) status = host_->Sync(fd_);
  if (!status) {
    PutOldBytesBack();
    spoilt_ = true;
    return status;
  }
  written_ += bytes.size();
  return Success();
}

void SafeSave::PutOldBytesBack() {
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
    if (host_->Seek(fd_, undo->Offset)) static_cast<void>(WriteFully(*host_, fd_, undo->Bytes));
  }
  static_cast<void>(host_->Truncate(fd_, oldSize_));
  static_cast<void>(host_->Sync(fd_));
}

HostStatus SafeSave::NameAndReplace(uint32_t& serial) {
  if (unnamed_ && exclusive_) {
    // A new file's replacement takes the target's name itself, which fails should the name
    // exist by now.
    const HostStatus linked = host_->LinkUnnamed(fd_, target_);
    if (linked) {
      const HostStatus closed = host_->Close(std::exchange(fd_, -1));
      // The name is ours, made a moment ago: a file that did not close well goes with it.
      if (!closed) static_cast<void>(host_->Unlink(target_));
      return closed;
    }
    if (linked.Code() == EEXIST) return linked;
    if (const HostStatus copied = CopyToNamed(serial); !copied) return copied;
  } else if (unnamed_) {
    // The replacement gets a name only now, the moment before it takes the target's.
    HostStatus linked = HostError{EEXIST, "linkat"};
    for (int attempt = 0; attempt < kMaxTempTries && !linked && linked.Code() == EEXIST;
         ++attempt) {
      const fs::path candidate = TemporaryName(target_, serial++);
      linked = host_->LinkUnnamed(fd_, candidate);
      if (linked) tempPath_ = candidate;
    }
    if (!linked && linked.Code() != EEXIST) linked = CopyToNamed(serial);
    if (!linked) return linked;
  }
  const HostStatus closed = host_->Close(std::exchange(fd_, -1));
  if (!closed) return closed;
  return PutInPlace();
}

HostStatus SafeSave::PutInPlace() {
  if (exclusive_) {
    // A second name instead of a rename: a rename would replace a file that appeared meanwhile.
    const HostStatus linked = host_->Link(tempPath_, target_);
    if (!linked) return linked;
    static_cast<void>(host_->Unlink(tempPath_));
  } else if (const HostStatus renamed = host_->Rename(tempPath_, target_); !renamed) {
    return renamed;
  }
  tempPath_.clear();
  // A folder that cannot be synced is no reason to fail: the file is in place.
  static_cast<void>(host_->SyncFolder(FolderOf(target_)));
  return Success();
}

HostStatus SafeSave::CopyToNamed(uint32_t& serial) {
  // The host cannot name an unnamed file (no /proc, say): its bytes go into a named one.
  const HostResult<HostFileInfo> info = host_->StatOpen(fd_);
  if (!info) return info.Error();
  HostResult<int> named = CreateNamed(*host_, target_, kOwnerOnly, serial, tempPath_);
  if (!named) return named.Error();
  static_cast<void>(host_->ChangeOwner(*named, info->Owner, info->Group));
  std::vector<uint8_t> bytes(static_cast<std::size_t>(written_));
  HostStatus status = host_->ChangeMode(*named, info->Mode);
  if (status) status = host_->Seek(fd_, 0);
  if (status) {
    const Transfer read = ReadFully(*host_, fd_, bytes);
    status = read.Status;
    if (status && read.Moved != bytes.size()) status = HostError{EIO, "read"};
  }
  if (status) status = WriteFully(*host_, *named, bytes).Status;
  if (status) status = host_->Sync(*named);
  // The unnamed file goes with its descriptor; the named one stands in for it.
  static_cast<void>(host_->Close(std::exchange(fd_, *named)));
  return status;
}

HostStatus SafeSave::Finish() {
  if (fd_ < 0) return HostError{EBADF, "close"};
  HostStatus status = Success();
  if (way_ == Way::Replacement && !spoilt_) {
    status = NameAndReplace(*serial_);
  }
  if (fd_ >= 0) {
    const HostStatus closed = host_->Close(std::exchange(fd_, -1));
    if (status) status = closed;
  }
  if (!tempPath_.empty()) {
    static_cast<void>(host_->Unlink(tempPath_));
    tempPath_.clear();
  }
  Release();
  return status;
}

void SafeSave::Abandon() {
  if (fd_ >= 0) static_cast<void>(host_->Close(std::exchange(fd_, -1)));
  if (!tempPath_.empty()) {
    static_cast<void>(host_->Unlink(tempPath_));
    tempPath_.clear();
  }
  Release();
}

void SafeSave::Release() {
  if (holding_) host_->ReleaseTermination();
  holding_ = false;
}

}  // namespace kaldir
