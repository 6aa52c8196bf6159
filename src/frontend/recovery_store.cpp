/*
 * Keeps numbered recovery copies of a font in one folder, each paired with a lock file that shows
 * whether a running program owns it. A store gets its slot either on the first Write or by
 * adopting a copy that TakeNextOrphan found, and later writes replace that same copy. A Slot
 * carries the number, the lock file's path and the open descriptor; destroying it gives up the
 * lock but leaves the copy. A copy therefore outlives its program unless Remove is called, and a
 * later run can find it as an orphan.
 */
#include "frontend/recovery_store.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <set>
#include <string_view>

#include "font/font_image.hpp"
#include "host/safe_save.hpp"
#include "host/whole_transfer.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

// Counted in bytes. Cutting the name does not merge two folders, because the hash in the key
// covers the whole path.
constexpr std::size_t kMaxKeyNameLength = 32;
constexpr uint32_t kPrivateFolder = 0700;
constexpr uint32_t kPrivateFile = 0600;
// Tries at holding a slot whose lock file others remove and make again meanwhile.
constexpr int kHoldAttempts = 8;

// FNV-1a, 64 bits: a stable hash of the folder's path, the same in every build and on every
// machine.
uint64_t PathHash(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const char byte : bytes) {
    // Where char is signed, a byte above 127 would otherwise be sign-extended and change the upper
    // bits, making the hash differ between machines.
    hash ^= static_cast<uint8_t>(byte);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool KeepsInName(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == '.' || ch == '_' || ch == '-';
}

// Errors of a host, or of a file system, that keeps no advisory locks.
bool LocksUnsupported(int code) {
  return code == EINVAL || code == ENOSYS || code == ENOLCK || code == EOPNOTSUPP ||
         code == ENOTSUP;
}

bool IsRegularFile(HostFileSystem& host, const fs::path& path) {
  const HostResult<HostFileInfo> info = host.LinkStat(path);
  return info && info->Type == HostFileType::Regular;
}

// An error other than ENOENT counts as existing, so a name that cannot be examined is not mistaken
// for a free one.
bool Exists(HostFileSystem& host, const fs::path& path) {
  return host.LinkStat(path).Code() != ENOENT;
}

}  // namespace

// Unset, empty and relative values are passed over alike. With only a home of /home/u the result
// is /home/u/.local/state/kaldir.
std::optional<fs::path> RecoveryFolderOf(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return fs::path(xdgStateHome) / "kaldir";
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".local" / "state" / "kaldir";
  return std::nullopt;
}

std::string RecoveryKey(const fs::path& programFolder) {
  std::string name = programFolder.filename().string();
  // A path with a trailing slash has an empty last part: "/fonts/" gives "fonts" through its
  // parent, and "/" ends up as "root". The hash uses the path as spelled, so callers must pass the
  // same spelling to find the same copies.
  if (name.empty()) name = programFolder.parent_path().filename().string();
  if (name.empty()) name = "root";
  if (name.size() > kMaxKeyNameLength) name.resize(kMaxKeyNameLength);
  for (char& ch : name) {
    if (!KeepsInName(ch)) ch = '_';
  }
  // Not a hidden file.
  if (name[0] == '.') name[0] = '_';
  // Sixteen hex digits and the terminating zero.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(PathHash(programFolder.string())));
  return name + "-" + hash;
}

RecoveryStore::Slot::Slot(Slot&& other) noexcept
    : host_(other.host_),
      number_(other.number_),
      lockPath_(std::move(other.lockPath_)),
      fd_(other.fd_) {
  // A null host marks a slot that holds nothing, so the moved-from object's destructor neither
  // removes the lock file nor closes the descriptor.
  other.host_ = nullptr;
}

RecoveryStore::Slot& RecoveryStore::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    // The slot held so far is let go before its fields are overwritten. The self-assignment test
    // keeps this from releasing the very slot being kept.
    Release();
    host_ = other.host_;
    number_ = other.number_;
    lockPath_ = std::move(other.lockPath_);
    fd_ = other.fd_;
    other.host_ = nullptr;
  }
  return *this;
}

RecoveryStore::Slot::~Slot() { Release(); }

void RecoveryStore::Slot::Release() {
  if (host_ == nullptr) return;
  // Removed while still locked: a program that opened it meanwhile finds, once it has the lock,
  // that the name leads elsewhere and opens it again.
  static_cast<void>(host_->Unlink(lockPath_));
  // The descriptor is -1 for a slot held on a host without locks; then there is only the name to
  // remove.
  if (fd_ >= 0) static_cast<void>(host_->Close(fd_));
  host_ = nullptr;
}

RecoveryStore::RecoveryStore(HostFileSystem& host, fs::path folder, const fs::path& programFolder)
    : host_(host), folder_(std::move(folder)), key_(RecoveryKey(programFolder)) {}

fs::path RecoveryStore::CopyPath(int number) const {
  // Number 1 has no suffix and number 2 ends in "-2.fnt". LockPath and the parsing in NumbersInUse
  // must keep to the same scheme.
  return folder_ / (number == 1 ? key_ + ".fnt" : key_ + "-" + std::to_string(number) + ".fnt");
}

fs::path RecoveryStore::LockPath(int number) const {
  return folder_ / (number == 1 ? key_ + ".lock" : key_ + "-" + std::to_string(number) + ".lock");
}

std::vector<int> RecoveryStore::NumbersInUse() {
  const HostResult<std::vector<std::string>> names = host_.ListFolder(folder_);
  // A copy and its lock file name the same number, which the set merges. It also sorts, and
  // TakeNextOrphan relies on ascending order to resume after a given number.
  std::set<int> numbers;
  if (!names) return {};
  for (const std::string& name : *names) {
    if (name.size() <= key_.size() || name.compare(0, key_.size(), key_) != 0) continue;
    std::string_view rest = std::string_view(name).substr(key_.size());
    std::string_view ending;
    for (const std::string_view suffix : {std::string_view(".fnt"), std::string_view(".lock")}) {
      if (rest.ends_with(suffix)) ending = suffix;
    }
    if (ending.empty()) continue;
    rest.remove_suffix(ending.size());
    int number = 1;
    if (!rest.empty()) {
      // "-N" with N from 2 and without leading zeros, as CopyPath writes it.
      if (rest.size() < 2 || rest[0] != '-' || rest[1] == '0') continue;
      const char* end = rest.data() + rest.size();
      const auto [last, error] = std::from_chars(rest.data() + 1, end, number);
      // "-3x" stops before the end, and "-1" would be a second spelling of the unsuffixed name.
      // "--5" parses as -5 and fails the lower bound.
      if (error != std::errc() || last != end || number < 2 || number > kMaxRecoverySlots) {
        continue;
      }
    }
    numbers.insert(number);
  }
  return {numbers.begin(), numbers.end()};
}

// Tries to become the owner of a slot, creating nothing but the lock file. An empty result means
// that it is owned elsewhere or that ownership could not be settled.
std::optional<RecoveryStore::Slot> RecoveryStore::Hold(int number) {
  const fs::path lockPath = LockPath(number);
  for (int attempt = 0; attempt < kHoldAttempts; ++attempt) {
    const HostResult<int> fd =
        host_.Open(lockPath, HostOpen{HostAccess::ReadWrite, true, false, false, kPrivateFile});
    if (!fd) return std::nullopt;
    const HostStatus locked = host_.Lock(*fd, HostLock::Exclusive, 0);
    if (!locked) {
      static_cast<void>(host_.Close(*fd));
      // Without advisory locks the slot is granted anyway, so that recovery copies still work
      // there, but nothing then keeps two programs apart.
      if (LocksUnsupported(locked.Code())) return Slot(&host_, number, lockPath, -1);
      return std::nullopt;  // a running program owns it (EAGAIN), or it cannot be told
    }
    const HostResult<HostFileInfo> opened = host_.StatOpen(*fd);
    const HostResult<HostFileInfo> named = host_.Stat(lockPath);
    // A lock belongs to the file, not to its name. If the name now leads to another file, a second
    // program could lock that one and both would believe they own the slot.
    if (opened && named && opened->Device == named->Device && opened->Inode == named->Inode) {
      return Slot(&host_, number, lockPath, *fd);
    }
    // The program that held it let it go and removed the name while this one opened it.
    static_cast<void>(host_.Close(*fd));
  }
  return std::nullopt;
}

std::optional<RecoveryStore::Found> RecoveryStore::TakeNextOrphan(int after) {
  for (const int number : NumbersInUse()) {
    // The store's own slot must be skipped: on a host without locks Hold would grant it again, and
    // dropping that second Slot would remove the lock file still in use.
    if (number <= after || (own_ && own_->Number() == number)) continue;
    const fs::path path = CopyPath(number);
    if (!IsRegularFile(host_, path)) continue;
    std::optional<Slot> held = Hold(number);
    if (!held) continue;
    // Read once held: another program may have restored or discarded it meanwhile.
    HostResult<std::vector<uint8_t>> bytes = ReadWholeFile(host_, path, kFontImageSize + 1);
    // A copy of any other length is passed over; its slot is released at the end of this round and
    // the file stays.
    if (!bytes || bytes->size() != kFontImageSize) continue;
    return Found{std::move(*held), path, std::move(*bytes)};
  }
  return std::nullopt;
}

void RecoveryStore::Adopt(Found found) {
  // Must come before the assignment, since Remove finds the old copy through own_. The assignment
  // then releases the old slot, and the next Write replaces the adopted copy.
  if (own_) static_cast<void>(Remove());
  own_ = std::move(found.Held);
}

// Taking the find by value keeps its slot held until the copy is gone. A copy that has already
// vanished counts as discarded.
HostStatus RecoveryStore::Discard(Found found) {
  const HostStatus removed = host_.Unlink(found.Path);
  if (!removed && removed.Code() != ENOENT) return removed;
  return Success();
}

std::vector<RecoveryStore::Listed> RecoveryStore::List() {
  std::vector<Listed> copies;
  for (const int number : NumbersInUse()) {
    const fs::path path = CopyPath(number);
    if (!IsRegularFile(host_, path)) continue;
    const bool own = own_ && own_->Number() == number;
    // A slot that can be held has no running owner; the probe's hold ends with this statement. The
    // own slot is tested first so that it is not probed.
    copies.push_back(Listed{number, path, own || !Hold(number)});
  }
  return copies;
}

HostStatus RecoveryStore::MakeFolder() {
  fs::path made;
  // Walks down from the top, creating each missing level in turn; folders already there keep their
  // permissions.
  for (const fs::path& part : folder_) {
    made /= part;
    const HostResult<HostFileInfo> info = host_.Stat(made);
    if (info) {
      if (info->Type != HostFileType::Folder) return HostError{ENOTDIR, "mkdir"};
      continue;
    }
    if (info.Code() != ENOENT) return info.Error();
    const HostStatus status = host_.MakeFolder(made, kPrivateFolder);
    // Another program may have made the folder since the check above, which is just as good.
    if (!status && status.Code() != EEXIST) return status;
  }
  return Success();
}

HostStatus RecoveryStore::TakeFreeSlot() {
  for (int number = 1; number <= kMaxRecoverySlots; ++number) {
    // Copies without an owner are skipped too, so an orphan waiting to be restored is not
    // overwritten. With copies 1 and 2 present, the search settles on 3.
    if (Exists(host_, CopyPath(number))) continue;
    std::optional<Slot> held = Hold(number);
    // A copy that came while the slot was taken is one its program has just let go.
    if (!held || Exists(host_, CopyPath(number))) continue;
    own_ = std::move(*held);
    return Success();
  }
  return HostError{EEXIST, "open", "every recovery copy of this folder is taken"};
}

HostStatus RecoveryStore::Write(std::span<const uint8_t> font) {
  // Done on each write, so a folder deleted while the program runs is made again.
  if (const HostStatus made = MakeFolder(); !made) return made;
  if (!own_) {
    if (const HostStatus taken = TakeFreeSlot(); !taken) return taken;
  }
  const fs::path path = CopyPath(own_->Number());
  if (Exists(host_, path) && !IsRegularFile(host_, path)) {
    return HostError{EEXIST, "open", "is not a regular file"};
  }
  return SaveWhole(host_, path, font, serial_,
                   SaveRules{.Exclusive = false, .InPlace = false, .LockedFolders = false});
}

// Deletes the copy but keeps the slot, so a later Write uses the same number again.
HostStatus RecoveryStore::Remove() {
  if (!own_) return Success();
  const HostStatus removed = host_.Unlink(CopyPath(own_->Number()));
  if (!removed && removed.Code() != ENOENT) return removed;
  return Success();
}

// Gives the path belonging to the held slot, which does not promise a file there: none exists
// after Remove or a failed first save.
std::optional<fs::path> RecoveryStore::OwnCopy() const {
  if (!own_) return std::nullopt;
  return CopyPath(own_->Number());
}

}  // namespace kaldir
