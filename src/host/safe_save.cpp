#include "host/safe_save.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/whole_transfer.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxTempTries = 100;
// How long an in-place write waits for a load elsewhere to finish with the file.
constexpr int kLockWaitMilliseconds = 1000;
constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultAccessList = "system.posix_acl_default";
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

// The process a temporary name of ours (".NAME.<pid>-<serial>.tmp") was made by.
std::optional<int> TemporaryOwner(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  const std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  const std::string_view id = name.substr(dot + 1);
  const std::size_t dash = id.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == id.size()) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(id.substr(0, dash)) || !digits(id.substr(dash + 1))) return std::nullopt;
  int pid = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + dash, pid);
  if (error != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

// Gives a replacement what the user set on the file it replaces: owner and group, mode, and
// extended attributes (the access control list among them). False when not all of it can be
// given; the file is then written in place instead, which keeps it all.
bool KeepProperties(HostFileSystem& host, int fd, const fs::path& target,
                    const HostFileInfo& existing) {
  // Only root may give a file away. The mode comes second because a change of owner may clear
  // the set-id bits.
  if (!host.ChangeOwner(fd, existing.Owner, existing.Group)) {
    const HostResult<HostFileInfo> made = host.StatOpen(fd);
    if (!made || made->Owner != existing.Owner || made->Group != existing.Group) return false;
  }
  if (!host.ChangeMode(fd, existing.Mode)) return false;
  const HostResult<std::vector<std::string>> names = host.ListAttributes(target);
  if (!names) return false;
  for (const std::string& name : *names) {
    const HostResult<std::string> value = host.GetAttribute(target, name);
    if (!value && value.Code() == ENODATA) continue;  // removed meanwhile
    if (!value || !host.SetAttribute(fd, name, *value)) return false;
  }
  // A file without an access list of its own got one from the folder's default list: only
  // the old file's own place keeps it without.
  if (std::find(names->begin(), names->end(), kAccessList) == names->end()) {
    const HostResult<std::vector<std::string>> folderNames = host.ListAttributes(FolderOf(target));
    if (!folderNames || std::find(folderNames->begin(), folderNames->end(), kDefaultAccessList) !=
                            folderNames->end()) {
      return false;
    }
  }
  return true;
}

HostResult<int> CreateNamed(HostFileSystem& host, const fs::path& target, uint32_t mode,
                            uint32_t& serial, fs::path& tempPath) {
  for (int attempt = 0; attempt < kMaxTempTries; ++attempt) {
    const fs::path candidate = TemporaryName(target, host.ProcessId(), serial++);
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

fs::path TemporaryName(const fs::path& target, int pid, uint32_t serial) {
  // Appended piece by piece: a chain of + makes GCC warn of overlapping copies.
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += std::to_string(pid);
  name += '-';
  name += std::to_string(serial);
  name += ".tmp";
  return target.parent_path() / name;
}

void RemoveStaleTemporaries(HostFileSystem& host, const fs::path& folder) {
  const HostResult<std::vector<std::string>> names = host.ListFolder(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::optional<int> owner = TemporaryOwner(name);
    if (owner && *owner != host.ProcessId() && !host.ProcessAlive(*owner)) {
      static_cast<void>(host.Unlink(folder / name));
    }
  }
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
      reach_(other.reach_),
      locked_(other.locked_),
      old_(other.old_),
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
        // Nothing is replaced or left behind, so the signals need not wait.
        host.ReleaseTermination();
        const HostResult<int> fd = host.Open(target, HostOpen{HostAccess::Write});
        if (!fd) return fd.Error();
        const HostResult<HostFileInfo> opened = host.StatOpen(*fd);
        if (!opened || (opened->Type != HostFileType::CharDevice &&
                        opened->Type != HostFileType::BlockDevice)) {
          static_cast<void>(host.Close(*fd));
          return HostError{ENXIO, "open"};
        }
        SafeSave save(host, target, Way::Device, *fd);
        save.holding_ = false;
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

  RemoveStaleTemporaries(host, folder);
  int refusal = 0;
  // Whether only writing in place keeps what the file is; then even a save that is otherwise
  // never written in place (SaveRules::InPlace) is.
  bool keepsOnlyInPlace = false;
  if (existing && existing->Links > 1) {
    // A replacement would take only this name: the file's other names would keep the old font.
    refusal = EMLINK;
    keepsOnlyInPlace = true;
  } else if ((folderInfo->Mode & kAnyWrite) == 0 && rules.LockedFolders) {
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
      save.old_ = existing ? std::optional<HostFileInfo>(*existing) : std::nullopt;
      if (!existing || KeepProperties(host, *fd, target, *existing)) return save;
      // The replacement cannot be what the old file was: the file is written in place. The
      // hold goes on for it (holds nest) while the replacement goes.
      host.HoldTermination();
      save.Abandon();
      refusal = EPERM;
      keepsOnlyInPlace = true;
    } else if (!FolderRefuses(fd.Code())) {
      return fail(fd.Error());
    } else {
      refusal = fd.Code();
    }
  }
  if (!existing || (!rules.InPlace && !keepsOnlyInPlace)) return fail(HostError{refusal, "open"});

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
  save.reach_ = opened->Size;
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
  // Until the first byte is written, a failure changes nothing. The lock keeps loads elsewhere
  // from reading the file half written; a host without such locks writes all the same.
  if (!locked_) {
    const HostStatus locked = host_->Lock(fd_, HostLock::Exclusive, kLockWaitMilliseconds);
    if (!locked && locked.Code() == EAGAIN) {
      spoilt_ = true;
      return locked;
    }
    locked_ = true;
  }
  const uint64_t end = written_ + bytes.size();
  if (end > host_->FileSizeLimit()) {
    spoilt_ = true;
    return HostError{EFBIG, "write"};
  }
  // The bytes about to be overwritten are read first.
  Undo undo{written_, std::vector<uint8_t>(bytes.size())};
  const Transfer old = ReadFullyAt(*host_, fd_, undo.Bytes, written_);
  if (!old.Status) {
    spoilt_ = true;
    return old.Status;
  }
  undo.Bytes.resize(old.Moved);
  undo_.push_back(std::move(undo));

  reach_ = std::max(reach_, end);
  HostStatus status = WriteFullyAt(*host_, fd_, bytes, written_).Status;
  if (status) status = host_->Sync(fd_);
  if (!status) {
    PutOldBytesBack();
    spoilt_ = true;
    return status;
  }
  written_ = end;
  return Success();
}

HostStatus SafeSave::CutInPlace() {
  // The file is cut only once the new bytes are safely down, and what the cut removes is held
  // first, so that a failure after it can put the whole old file back.
  if (oldSize_ <= written_) return Success();
  Undo tail{written_, std::vector<uint8_t>(static_cast<std::size_t>(oldSize_ - written_))};
  const Transfer read = ReadFullyAt(*host_, fd_, tail.Bytes, written_);
  HostStatus status = read.Status;
  if (status && read.Moved != tail.Bytes.size()) status = HostError{EIO, "pread"};
  if (!status) {
    PutOldBytesBack();
    return status;
  }
  undo_.push_back(std::move(tail));
  status = host_->Truncate(fd_, written_);
  if (status) status = host_->Sync(fd_);
  if (!status) PutOldBytesBack();
  return status;
}

void SafeSave::PutOldBytesBack() {
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
    static_cast<void>(WriteFullyAt(*host_, fd_, undo->Bytes, undo->Offset));
  }
  // Only a file that grew is cut back: the length of one that did not is right already.
  if (reach_ > oldSize_) static_cast<void>(host_->Truncate(fd_, oldSize_));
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
      const fs::path candidate = TemporaryName(target_, host_->ProcessId(), serial++);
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
  std::vector<uint8_t> bytes(static_cast<std::size_t>(written_));
  HostStatus status = Success();
  if (old_) {
    if (!KeepProperties(*host_, *named, target_, *old_)) status = HostError{EPERM, "fsetxattr"};
  } else {
    status = host_->ChangeMode(*named, info->Mode);
  }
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
  } else if (way_ == Way::InPlace && !spoilt_) {
    status = CutInPlace();
  }
  if (fd_ >= 0) {
    // Written in place, the bytes are down and synced by now: a failing close changes nothing
    // of them, and neither way back nor forward is left.
    const HostStatus closed = host_->Close(std::exchange(fd_, -1));
    if (status && way_ == Way::Replacement) status = closed;
  }
  if (!tempPath_.empty()) {
    static_cast<void>(host_->Unlink(tempPath_));
    tempPath_.clear();
  }
  Release();
  return status;
}

void SafeSave::Abandon() {
  // Bytes written in place go back; a spoilt save has put them back already.
  if (fd_ >= 0 && way_ == Way::InPlace && !spoilt_ && !undo_.empty()) PutOldBytesBack();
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

HostStatus SaveWhole(HostFileSystem& host, const fs::path& target, std::span<const uint8_t> bytes,
                     uint32_t& serial, SaveRules rules) {
  HostResult<SafeSave> save = SafeSave::Begin(host, target, serial, rules);
  if (!save) return save.Error();
  if (const HostStatus written = save->Write(bytes); !written) {
    save->Abandon();
    return written;
  }
  return save->Finish();
}

}  // namespace kaldir
