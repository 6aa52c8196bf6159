#include "dos/dos_services.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "dos/host_file.hpp"
#include "dos/program_halt.hpp"
#include "util/pc_charset.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// The DOS code for a failed host call; `missing` is the code for a name that does not exist.
uint16_t ErrnoToDos(int error, uint16_t missing) {
  switch (error) {
    case ENOENT:
      return missing;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case ENOMEM:
      return dos_error::kInsufficientMemory;
    default:
      return dos_error::kAccessDenied;
  }
}

}  // namespace

DosServices::DosServices(DosFileSystem& fileSystem, KeySource& keys, Console& console,
                         std::string programPath)
    : fileSystem_(fileSystem),
      keys_(keys),
      console_(console),
      programPath_(std::move(programPath)) {}

DosServices::~DosServices() { ReleaseFiles(); }

uint8_t DosServices::ReadKey() {
  if (pendingScan_) {
    pendingScan_ = false;
    return pendingScanCode_;
  }
  const std::optional<KeyPress> key = keys_.NextKey();
  if (!key) Halt(keys_.EndOfKeys());
  if (key->Character == 0) {
    pendingScan_ = true;
    pendingScanCode_ = key->Scan;
  }
  return key->Character;
}

void DosServices::ReadKeyPair(uint8_t& character, uint8_t& extended) {
  extended = 0;
  character = ReadKey();
  if (character == 0) extended = ReadKey();
}

void DosServices::WriteLine(const Text& text) {
  if (!console_.Write(PcToUtf8(text.View()) + "\n")) {
    Fatal(dos_error::kDiskWriteError, "WriteLine", "");
  }
}

void DosServices::ClearTextScreen() {
  // ANSI: erase the whole display, then put the cursor in the top-left corner.
  if (console_.IsTerminal()) console_.Write("\x1b[2J\x1b[H");
}

uint8_t* DosServices::AllocBlock(uint16_t size) {
  if (size > blockLimit_ || blockBytes_ > blockLimit_ - size) {
    Fatal(dos_error::kInsufficientMemory, "AllocBlock of " + std::to_string(size) + " bytes", "");
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]());
  if (!bytes) {
    Fatal(dos_error::kInsufficientMemory, "AllocBlock of " + std::to_string(size) + " bytes", "");
  }
  uint8_t* block = bytes.get();
  blocks_.emplace(block, Block{std::move(bytes), size});
  blockBytes_ += size;
  return block;
}

void DosServices::FreeBlock(uint8_t* block, uint16_t /*size*/) {
  // The block is released whole, with the size it was allocated with.
  const auto found = blocks_.find(block);
  if (found == blocks_.end()) return;
  blockBytes_ -= found->second.Size;
  blocks_.erase(found);
}

std::string DosServices::GetCurrentDir(uint8_t drive) const {
  return fileSystem_.GetCurrentDir(drive);
}

void DosServices::ChangeDir(std::string_view dosPath, IoManner manner) {
  const DosFileSystem before = fileSystem_;
  uint16_t code = fileSystem_.ChangeDir(dosPath);
  if (code == dos_error::kNone && chdir(fileSystem_.CurrentHostDir().c_str()) != 0) {
    code = ErrnoToDos(errno, dos_error::kPathNotFound);
    fileSystem_ = before;
  }
  Report(code, manner, "ChangeDir", dosPath);
}

void DosServices::OpenExisting(DosFile& file, std::string_view name, uint16_t recordSize,
                               IoManner manner) {
  Discard(file);
  fs::path hostPath;
  uint16_t code = fileSystem_.ResolveExisting(name, hostPath);
  if (code == dos_error::kNone) {
    const int fd = open(hostPath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd < 0) {
      code = ErrnoToDos(errno, dos_error::kFileNotFound);
    } else if (fstat(fd, &info) != 0 || (info.st_mode & kAnyWrite) == 0) {
      // The read-only attribute: nobody may write the file, so it does not open, not even for
      // root, whom the host would let through.
      close(fd);
      code = dos_error::kAccessDenied;
    } else {
      file = DosFile{fd, recordSize, std::string(name), hostPath, {}, false};
      openHandles_.push_back(OpenHandle{fd, {}});
    }
  }
  Report(code, manner, "OpenExisting", name);
}

void DosServices::CreateForWrite(DosFile& file, std::string_view name, uint16_t recordSize,
                                 IoManner manner) {
  Discard(file);
  fs::path target;
  uint16_t code = fileSystem_.ResolveForCreate(name, target);
  if (code == dos_error::kNone) {
    if (const int error = host_file::FollowLinks(target); error != 0) {
      code = ErrnoToDos(error, dos_error::kPathNotFound);
    }
  }
  if (code != dos_error::kNone) return Report(code, manner, "CreateForWrite", name);

  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) {
    code = ErrnoToDos(errno, dos_error::kPathNotFound);
  } else if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    // A device or a pipe cannot be replaced by renaming; it takes the record in place.
    const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      code = ErrnoToDos(errno, dos_error::kPathNotFound);
    } else {
      file = DosFile{fd, recordSize, std::string(name), target, {}, false};
      openHandles_.push_back(OpenHandle{fd, {}});
    }
  } else if (exists && (S_ISDIR(info.st_mode) || host_file::RefusesWrites(target, info.st_mode))) {
    // A folder, or a file that may not be written: renaming over it would succeed where
    // truncating it would not, so it stays as it is.
    code = dos_error::kAccessDenied;
  } else {
    const host_file::Attributes attributes{info.st_mode & 07777u, info.st_uid, info.st_gid};
    code = CreateTemp(file, target, exists ? &attributes : nullptr);
    if (code == dos_error::kAccessDenied && exists) {
      // The folder takes no new file, but the file itself may be written: saving in place is
      // what the user asked for, so it goes ahead without the protection of a replacement.
      const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) {
        file = DosFile{fd, recordSize, std::string(name), target, {}, false};
        openHandles_.push_back(OpenHandle{fd, {}});
        code = dos_error::kNone;
      }
    }
    if (code == dos_error::kNone) {
      file.RecordSize = recordSize;
      file.DosName = std::string(name);
    }
  }
  Report(code, manner, "CreateForWrite", name);
}

uint16_t DosServices::CreateTemp(DosFile& file, const fs::path& target,
                                 const host_file::Attributes* existing) {
  const fs::path folder = target.parent_path();
  struct stat folderInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0) return ErrnoToDos(errno, dos_error::kPathNotFound);
  if (!S_ISDIR(folderInfo.st_mode)) return dos_error::kPathNotFound;
  // A folder nobody may write takes no new file, not even from root.
  if ((folderInfo.st_mode & kAnyWrite) == 0) return dos_error::kAccessDenied;

  int fd = -1;
  fs::path tempPath;
  const int error = host_file::CreateReplacement(target, existing, tempSerial_, fd, tempPath);
  if (error == EEXIST) return dos_error::kAccessDenied;
  if (error != 0) return ErrnoToDos(error, dos_error::kPathNotFound);
  file = DosFile{fd, 0, {}, target, tempPath, false};
  openHandles_.push_back(OpenHandle{fd, tempPath});
  return dos_error::kNone;
}

void DosServices::ReadRecord(DosFile& file, uint8_t* block, IoManner manner) {
  uint16_t code = dos_error::kNone;
  if (!Holds(file)) {
    code = dos_error::kInvalidHandle;
  } else if (host_file::ReadFully(file.Fd, {block, file.RecordSize}) != file.RecordSize) {
    code = dos_error::kDiskReadError;
  }
  Report(code, manner, "ReadRecord", file.DosName);
}

void DosServices::WriteRecord(DosFile& file, const uint8_t* block, IoManner manner) {
  uint16_t code = dos_error::kNone;
  if (!Holds(file)) {
    code = dos_error::kInvalidHandle;
  } else if (host_file::WriteFully(file.Fd, {block, file.RecordSize}) != file.RecordSize ||
             // Syncing now makes a full disk show here, not after the program said "saved".
             (fsync(file.Fd) != 0 && errno != EINVAL && errno != EROFS)) {
    code = dos_error::kDiskWriteError;
  }
  if (code == dos_error::kDiskWriteError) file.WriteFailed = true;
  Report(code, manner, "WriteRecord", file.DosName);
}

void DosServices::CloseFile(DosFile& file, IoManner manner) {
  if (!Holds(file)) return Report(dos_error::kInvalidHandle, manner, "CloseFile", file.DosName);

  const std::string dosName = file.DosName;
  const fs::path tempPath = file.TempPath;
  const fs::path target = file.HostPath;
  const bool writeFailed = file.WriteFailed;
  Forget(file.Fd);
  // Linux releases the descriptor even when close reports EINTR.
  const bool closed = close(file.Fd) == 0 || errno == EINTR;
  file = DosFile{};

  uint16_t code = closed ? dos_error::kNone : dos_error::kDiskWriteError;
  if (!tempPath.empty()) {
    if (writeFailed || !closed) {
      unlink(tempPath.c_str());
    } else if (rename(tempPath.c_str(), target.c_str()) != 0) {
      code = ErrnoToDos(errno, dos_error::kPathNotFound);
      unlink(tempPath.c_str());
    } else {
      host_file::SyncFolder(target.parent_path());
    }
  }
  Report(code, manner, "CloseFile", dosName);
}

uint16_t DosServices::TakeIoResult() { return std::exchange(ioResult_, dos_error::kNone); }

void DosServices::Halt(int exitCode) {
  ReleaseFiles();
  throw ProgramHalt{exitCode};
}

void DosServices::Report(uint16_t code, IoManner manner, std::string_view operation,
                         std::string_view path) {
  if (manner == IoManner::Quiet) {
    ioResult_ = code;
  } else if (code != dos_error::kNone) {
    Fatal(code, operation, path);
  }
}

void DosServices::Fatal(uint16_t code, std::string_view operation, std::string_view path) {
  std::string line = "KALDIR: ";
  line += operation;
  if (!path.empty()) {
    line += " \"";
    line += PcToUtf8(path);
    line += "\"";
  }
  line += " failed with DOS error " + std::to_string(code) + "\n";
  console_.WriteError(line);
  Halt(code);
}

bool DosServices::Holds(const DosFile& file) const {
  if (!file.IsOpen()) return false;
  for (const OpenHandle& handle : openHandles_) {
    if (handle.Fd == file.Fd) return true;
  }
  return false;
}

void DosServices::Discard(DosFile& file) {
  if (Holds(file)) {
    Forget(file.Fd);
    close(file.Fd);
    if (!file.TempPath.empty()) unlink(file.TempPath.c_str());
  }
  file = DosFile{};
}

void DosServices::Forget(int fd) {
  std::erase_if(openHandles_, [fd](const OpenHandle& handle) { return handle.Fd == fd; });
}

void DosServices::ReleaseFiles() {
  for (const OpenHandle& handle : openHandles_) {
    close(handle.Fd);
    if (!handle.TempPath.empty()) unlink(handle.TempPath.c_str());
  }
  openHandles_.clear();
}

std::optional<std::string> RunningProgramDosPath(const DosFileSystem& fileSystem) {
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return fileSystem.ToDosPath(executable);
}

std::optional<std::string> WorkingDirDosPath(const DosFileSystem& fileSystem) {
  std::error_code ec;
  const fs::path workingDir = fs::current_path(ec);
  if (ec) return std::nullopt;
  return fileSystem.ToDosPath(workingDir);
}

}  // namespace kaldir
