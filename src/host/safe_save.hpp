#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host_file_system.hpp"

namespace kaldir {

// The file a path finally names, every symbolic link on the way followed (a relative link from
// the folder that holds it); the file need not exist yet, as a dangling link names the file a
// save would make. Fails with ELOOP after 40 links.
HostResult<std::filesystem::path> FollowLinks(HostFileSystem& host, std::filesystem::path path);

// The folder that holds a path's last name: "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& path);

// The name of temporary file number `serial` of process `pid` for `target`: beside it,
// ".NAME.<pid>-<serial>.tmp".
std::filesystem::path TemporaryName(const std::filesystem::path& target, int pid, uint32_t serial);

// How a save may reach its target.
struct SaveRules {
  // Only as a new file: a name that exists when the save begins, or that something else takes
  // before it finishes, is never replaced (EEXIST).
  bool Exclusive = false;
  // Whether a file whose folder takes no new name may be written in place (below); without,
  // such a save fails with the folder's refusal.
  bool InPlace = true;
  // Whether a folder without any write bit takes no new name even from root, as the DOS
  // read-only attribute would have it; without, the host alone decides.
  bool LockedFolders = true;
};

// Removes from a folder the temporary files of our naming (".NAME.<pid>-<serial>.tmp", from a
// replacement or a backup name) whose process no longer runs on this machine: what a kill left
// behind. Failures are let be.
void RemoveStaleTemporaries(HostFileSystem& host, const std::filesystem::path& folder);

// One host file written whole in a way that never destroys what the file held before.
//
// A regular file (or a new name) gets a replacement: an unnamed file in the same folder
// (O_TMPFILE) where the host has them, else a new file `.NAME.<pid>-<n>.tmp`. It takes over the
// old file's owner and group, mode and extended attributes (the access control list among
// them); when finished it is given its temporary name (an unnamed file only now; where the
// host cannot name it, its bytes are copied into a named one), synced and renamed over the
// target, so the target holds either the old contents or the new ones. Any failure to make the
// replacement (a full disk, no free inode, a quota, an I/O error, too many open files) or to
// put it in place (a rename refused, say for a file that is a mount of its own) fails the save
// and leaves the old file untouched. Before it, the temporaries a killed process left in the
// folder are removed.
//
// The file is written in place instead where a replacement would lose something: the file has
// other names (hard links), or the replacement cannot be given all of the old file's owner,
// group, mode and attributes, or the folder takes no new name (permission denied or a
// read-only mount) while the file itself may be written. In place, the process holds an
// advisory lock on the file (loads elsewhere wait for it), checks that its file size limit
// allows the whole record, reads the bytes about to be overwritten, writes the new ones over
// them without truncating and syncs them; Finish then holds what the cut to the new length
// removes, cuts and syncs. If a step fails, the old bytes and length are put back and synced.
// A device (like /dev/null) is written in place as it is, without waiting long (a device that
// takes no bytes fails the save). A
// folder, a pipe or a socket is refused (EISDIR, ENXIO) without waiting.
//
// From Begin to the end of Finish or Abandon the host holds the signals that ask the process to
// end, so that no temporary name is left and no in-place write stops half done; a device's
// save holds nothing.
class SafeSave {
 public:
  enum class Way { Replacement, InPlace, Device };

  // `target` is a host path with its links already followed (FollowLinks); `serial` makes
  // temporary names unique within the process and goes up with each one tried.
  static HostResult<SafeSave> Begin(HostFileSystem& host, const std::filesystem::path& target,
                                    uint32_t& serial, SaveRules rules = {});

  SafeSave(SafeSave&& other) noexcept;
  SafeSave& operator=(SafeSave&&) = delete;
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;
  ~SafeSave();

  // Writes the bytes after those written before, and syncs them. After a failure the save is
  // spoilt: the target keeps its old contents (in place: they are written back).
  HostStatus Write(std::span<const uint8_t> bytes);
  // Closes the file and, for a replacement that was not spoilt, puts it in the target's place.
  HostStatus Finish();
  // Closes the file and removes the replacement; the target stays as it was.
  void Abandon();

  int Descriptor() const { return fd_; }
  Way How() const { return way_; }

 private:
  struct Undo {
    uint64_t Offset = 0;
    std::vector<uint8_t> Bytes;
  };

  SafeSave(HostFileSystem& host, std::filesystem::path target, Way way, int fd);
  HostStatus WriteInPlace(std::span<const uint8_t> bytes);
  HostStatus CutInPlace();
  void PutOldBytesBack();
  HostStatus NameAndReplace(uint32_t& serial);
  HostStatus PutInPlace();
  HostStatus CopyToNamed(uint32_t& serial);
  void Release();

  HostFileSystem* host_;
  std::filesystem::path target_;
  Way way_;
  bool exclusive_ = false;
  int fd_ = -1;
  bool unnamed_ = false;
  std::filesystem::path tempPath_;  // a named replacement's name
  bool spoilt_ = false;
  bool holding_ = false;
  uint64_t written_ = 0;
  uint64_t oldSize_ = 0;             // in place: the file's length before the save
  uint64_t reach_ = 0;               // in place: the furthest end a write may have reached
  bool locked_ = false;              // in place: the lock was tried
  std::optional<HostFileInfo> old_;  // a replacement: what stat told of the file it replaces
  std::vector<Undo> undo_;           // in place: the bytes each write covered, and the cut tail
  uint32_t* serial_ = nullptr;
};

// Writes `bytes` as the whole of `target` (links followed already) through one SafeSave: begun,
// written and finished, or abandoned when the write fails.
HostStatus SaveWhole(HostFileSystem& host, const std::filesystem::path& target,
                     std::span<const uint8_t> bytes, uint32_t& serial, SaveRules rules = {});

}  // namespace kaldir
