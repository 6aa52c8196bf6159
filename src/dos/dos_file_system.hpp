#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_file_system.hpp"

namespace kaldir {

// DOS error codes the platform reports.
namespace dos_error {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kInsufficientMemory = 8;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kDiskReadError = 100;   // a record read came up short
inline constexpr uint16_t kDiskWriteError = 101;  // a record write came up short
}  // namespace dos_error

// The DOS view of the host file system: drive letters mapped to host folders, each with its
// own current directory, and a current drive. Paths are PC-character-set bytes with `\` or `/`
// separators, an optional drive letter and colon, `.` and `..`. Names are matched against what
// exists case-insensitively (an exact match first, then the first case-insensitive match in
// name order). `..` at a drive's root fails, so no path leads outside the folder a drive shows.
// Only this object's own state changes here; the process's working directory is the concern of
// `DosServices`. Every look at the host goes through a HostFileSystem.
//
// Host names are UTF-8. A host name that cannot be written in the PC character set (a
// character the set lacks, bytes that are not UTF-8, a backslash) is never matched by a typed
// name, and a host path that holds one has no DOS form (ToDosPath answers nothing).
class DosFileSystem {
 public:
  // Only C: exists, showing the host's root `/`, with `C:\` current. Without a host given, the
  // view owns a PosixFileSystem of its own (shared by its copies).
  DosFileSystem();
  explicit DosFileSystem(HostFileSystem& host);

  // The host file system the view looks at, for the services built over it.
  HostFileSystem& Host() const { return *host_; }

  // Removes every drive mapping (the caller maps the drives it wants next).
  void ClearDrives();
  // Maps a drive letter (A to Z, either case) to a host folder; its current directory is its
  // root. The first drive mapped after ClearDrives becomes the current drive.
  void MapDrive(char letter, const std::filesystem::path& hostFolder);
  bool HasDrive(char letter) const;
  // The current drive as a letter, 'A' to 'Z'; 0 while no drive is mapped.
  char CurrentDrive() const;

  // Makes a directory current on its drive; a drive letter in the path also makes that drive
  // current, and a bare `D:` only changes the current drive. Returns a DOS error code.
  uint16_t ChangeDir(std::string_view dosPath);
  // The current directory of a drive (0 = the current drive, 1 = A:, 2 = B:, ...) as a full
  // DOS path with drive letter, for example `C:\HOME\ME` or `C:\`, names spelt as on the host.
  // Never cut short. An unmapped drive answers its root, `X:\`.
  std::string GetCurrentDir(uint8_t drive) const;

  // Resolves the path of something that must exist (a file or a folder).
  uint16_t ResolveExisting(std::string_view dosPath, std::filesystem::path& hostPath) const;
  // Resolves the path of a file to create: every folder on the way must exist; the last name
  // is matched against what exists, and a new file takes the name as given.
  uint16_t ResolveForCreate(std::string_view dosPath, std::filesystem::path& hostPath) const;
  // The host folder that the current directory of the current drive shows.
  std::filesystem::path CurrentHostDir() const;

  // The DOS form of a host path (absolute or relative to the process's working directory),
  // by the drive whose folder holds it (the innermost one when several do); names are shown as
  // they are on the host, in the PC character set. Nothing when no mapped drive holds it or a
  // name on the way has no PC form.
  std::optional<std::string> ToDosPath(const std::filesystem::path& hostPath) const;

 private:
  struct Drive {
    bool Mapped = false;
    std::filesystem::path HostRoot;
    std::vector<std::string> CurrentDir;  // host names of the folders below the root
  };
  // What a path names: the last name must exist, must be a folder, or may be a new file.
  enum class Want { Existing, Folder, NewFile };
  struct Location {
    int Drive = 0;
    std::vector<std::string> Names;  // host names below the drive's root
  };

  uint16_t Locate(std::string_view dosPath, Want want, Location& location) const;
  std::filesystem::path HostPathOf(int drive, const std::vector<std::string>& names) const;

  std::shared_ptr<HostFileSystem> ownHost_;
  HostFileSystem* host_ = nullptr;
  std::array<Drive, 26> drives_{};
  int currentDrive_ = 2;  // C:; -1 while no drive is mapped
};

}  // namespace kaldir
