#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host_file_system.hpp"

namespace kaldir {

// The folder that keeps the copies of unsaved fonts: `kaldir` in $XDG_STATE_HOME, or in
// ~/.local/state where XDG_STATE_HOME is unset, empty or not an absolute path (as the XDG base
// directories have it). Nothing when HOME is not an absolute path either. The arguments are the
// variables' values, null when unset.
std::optional<std::filesystem::path> RecoveryFolderOf(const char* xdgStateHome, const char* home);

// What the copies of one program folder are called: the folder's last name made fit for a file
// name (at most 32 letters, digits, '.', '_' and '-'; "root" for the root), a dash and 16 hex
// digits of a hash of the folder's whole path, so that folders with the same last name keep
// apart: /home/me/fonts gives "fonts-" and 16 digits.
std::string RecoveryKey(const std::filesystem::path& programFolder);

// The copies of unsaved fonts of one program folder, in the recovery folder, and the one this
// program writes. A copy is a plain font file of 16,384 bytes; each lives in a slot: slot 1 is
// KEY.fnt, slot N KEY-N.fnt. A slot belongs to a running program while it holds an advisory lock
// on the slot's lock file (KEY.lock, KEY-N.lock), so two programs in the same folder never write
// the same copy, and a copy whose program is gone (killed, crashed, ended with changes unsaved)
// is one that nobody owns. Where the host keeps no locks (the browser), every slot counts as
// free. A lock file goes when its slot is let go; a name that was removed between its opening
// and its locking is opened again.
//
// The program's own slot is taken when its first copy is written, or by adopting a copy found
// at start: the lowest slot that no running program owns and that holds no copy.
class RecoveryStore {
 public:
  // A slot held by this store: its lock is held until the slot is let go.
  class Slot {
   public:
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    // Lets the slot go: removes the lock file and closes it.
    ~Slot();

    int Number() const { return number_; }

   private:
    friend class RecoveryStore;
    Slot(HostFileSystem* host, int number, std::filesystem::path lockPath, int fd)
        : host_(host), number_(number), lockPath_(std::move(lockPath)), fd_(fd) {}
    void Release();

    HostFileSystem* host_;
    int number_;
    std::filesystem::path lockPath_;
    int fd_;  // -1 where the host keeps no locks
  };

  // A copy found that no running program owns, held so that no other program takes it while
  // this one decides what becomes of it.
  struct Found {
    Slot Held;
    std::filesystem::path Path;
    std::vector<uint8_t> Font;  // its 16,384 bytes
  };

  // A copy as --recover looks at it, without holding it.
  struct Listed {
    int Number = 1;
    std::filesystem::path Path;
    bool Owned = false;  // a running program owns it
  };

  // `folder` is the recovery folder (made when the first copy is written), `programFolder` the
  // real path of the program's folder.
  RecoveryStore(HostFileSystem& host, std::filesystem::path folder,
                const std::filesystem::path& programFolder);

  const std::filesystem::path& Folder() const { return folder_; }

  // The next copy after slot `after`, in slot order, that no running program owns and that
  // holds a font (a file of another length is passed over and left as it is), held.
  std::optional<Found> TakeNextOrphan(int after);
  // The program's own slot becomes the one a found copy is in: its copy is the program's now.
  void Adopt(Found found);
  // Removes a found copy and lets its slot go.
  HostStatus Discard(Found found);

  // Every copy of the program folder, in slot order, whether a running program owns it.
  std::vector<Listed> List();

  // Writes `font` as the program's copy, with the safe replacement of a save (never half
  // written, synced), first taking a slot and making the recovery folder (0700, with the
  // folders above it that are missing) when needed.
  HostStatus Write(std::span<const uint8_t> font);
  // Removes the program's copy, keeping the slot; success when there is none.
  HostStatus Remove();
  // The program's copy, once it has a slot.
  std::optional<std::filesystem::path> OwnCopy() const;
  // Lets the program's slot go (its copy, if any, stays and becomes one nobody owns).
  void LetGo() { own_.reset(); }

 private:
  std::filesystem::path CopyPath(int number) const;
  std::filesystem::path LockPath(int number) const;
  // The slot numbers that have a copy or a lock file, in order.
  std::vector<int> NumbersInUse();
  // Holds slot `number`; nothing when a running program owns it (or the lock cannot be had).
  std::optional<Slot> Hold(int number);
  HostStatus MakeFolder();
  HostStatus TakeFreeSlot();

  HostFileSystem& host_;
  std::filesystem::path folder_;
  std::string key_;
  std::optional<Slot> own_;
  uint32_t serial_ = 0;
};

// The most slots one program folder has: programs in the same folder at once, or copies kept.
inline constexpr int kMaxRecoverySlots = 100;

}  // namespace kaldir
