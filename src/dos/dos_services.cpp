/*
 * Answers a program's calls for keys, console lines, memory blocks, directories and record files
 * out of the host. File calls turn a DOS path into a host path, act through the HostFileSystem and
 * end in Report, which either stores the code for TakeIoResult or stops the program through Fatal
 * and Halt. Open files live in openFiles_, keyed by descriptor: with a SafeSave when
 * CreateForWrite made them, with a null pointer when OpenExisting did. A save is finished only in
 * CloseFile; Discard, Halt and the destructor abandon it.
 */
#include "dos/dos_services.hpp"

#include <cerrno>
#include <new>
#include <utility>

#include "dos/program_halt.hpp"
#include "host/whole_transfer.hpp"
#include "util/pc_charset.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

// The write bits of owner, group and others: mode 0444 leaves 0 under this mask and is refused,
// mode 0644 leaves 0200 and passes.
constexpr uint32_t kAnyWrite = 0222;
// How long a load waits for a save elsewhere that is writing the file in place.
constexpr int kLoadLockWaitMilliseconds = 1000;

// The DOS code for a failed host call; `missing` is the code for a name that does not exist.
uint16_t ErrnoToDos(int error, uint16_t missing) {
  // Callers choose what ENOENT means: opening a file passes 2, while directory changes and
  // creation pass 3. Errors without a case of their own, such as EACCES or EROFS, become 5.
  switch (error) {
    case 0:
      return dos_error::kNone;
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
  // The second half of an extended key is served before the listener or the key source is touched.
  // For the up arrow the calls give 0, then 72.
  if (pendingScan_) {
    pendingScan_ = false;
    return pendingScanCode_;
  }
  if (keyWaitListener_) keyWaitListener_();
  const std::optional<KeyPress> key = keys_.NextKey();
  // Halt throws, so the code below can rely on a key being there.
  if (!key) Halt(keys_.EndOfKeys());
  if (key->Character == 0) {
    pendingScan_ = true;
    pendingScanCode_ = key->Scan;
  }
  return key->Character;
}

KeyPress DosServices::ReadKeyPair() {
  KeyPress key;
  key.Character = ReadKey();
  if (key.Character == 0) key.Scan = ReadKey();
  return key;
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
  // Testing the size first keeps the subtraction from wrapping below zero. With a limit of 1000
  // and 600 bytes out, 400 more still fits, since 600 > 600 is false, while 500 fails, since 600 >
  // 500.
  if (size > blockLimit_ || blockBytes_ > blockLimit_ - size) {
    Fatal(dos_error::kInsufficientMemory, "AllocBlock of " + std::to_string(size) + " bytes", "");
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]());
  if (!bytes) {
    Fatal(dos_error::kInsufficientMemory, "AllocBlock of " + std::to_string(size) + " bytes", "");
  }
  // The address is taken before the owner moves into the map; it stays valid because only the
  // ownership moves, not the bytes. It is also the key FreeBlock looks up.
  uint8_t* block = bytes.get();
  blocks_.emplace(block, Block{std::move(bytes), size});
  blockBytes_ += size;
  return block;
}

void DosServices::FreeBlock(uint8_t* block, uint16_t /*size*/) {
  // The block is released whole, with the size it was allocated with.
  const auto found = blocks_.find(block);
  // Null, or a block already freed, is not in the map and leaves the byte count untouched.
  if (found == blocks_.end()) return;
  blockBytes_ -= found->second.Size;
  blocks_.erase(found);
}

std::string DosServices::GetCurrentDir(uint8_t drive) const {
  return fileSystem_.GetCurrentDir(drive);
}

void DosServices::ChangeDir(std::string_view dosPath, IoManner manner) {
  // The DOS view and the process's working directory must agree. The view changes first, because
  // it yields the host folder to enter; if the host then refuses, this copy restores the old
  // directory and current drive.
  const DosFileSystem before = fileSystem_;
  uint16_t code = fileSystem_.ChangeDir(dosPath);
  HostStatus changed = Success();
  if (code == dos_error::kNone) {
    changed = fileSystem_.Host().ChangeDir(fileSystem_.CurrentHostDir());
    if (!changed) {
      code = ErrnoToDos(changed.Code(), dos_error::kPathNotFound);
      fileSystem_ = before;
    }
  }
  Report(code, manner, "ChangeDir", dosPath, changed);
}

void DosServices::OpenExisting(DosFile& file, std::string_view name, uint16_t recordSize,
                               IoManner manner) {
  // Whatever the variable still held is released first, so a failure further down leaves it
  // closed.
  Discard(file);
  HostFileSystem& host = fileSystem_.Host();
  fs::path hostPath;
  uint16_t code = fileSystem_.ResolveExisting(name, hostPath);
  if (code == dos_error::kNone) {
    // The checks below query the open descriptor rather than the name, so they describe the very
    // file that was opened.
    const HostResult<int> fd = host.Open(hostPath, HostOpen{HostAccess::ReadWrite});
    const HostResult<HostFileInfo> info =
        fd ? host.StatOpen(*fd) : HostResult<HostFileInfo>(fd.Error());
    if (!fd) {
      code = ErrnoToDos(fd.Code(), dos_error::kFileNotFound);
    } else if (!info || info->Type == HostFileType::Folder || info->Type == HostFileType::Fifo ||
               info->Type == HostFileType::Socket || info->Type == HostFileType::Other ||
               (info->Mode & kAnyWrite) == 0) {
      // A pipe or socket would make the read wait for a writer that may never come. And the
      // read-only attribute: nobody may write the file, so it does not open, not even for
      // root, whom the host would let through.
      static_cast<void>(host.Close(*fd));
      code = dos_error::kAccessDenied;
    } else {
      file = DosFile{*fd, recordSize, std::string(name)};
      openFiles_.emplace(*fd, nullptr);
    }
  }
  Report(code, manner, "OpenExisting", name);
}

void DosServices::CreateForWrite(DosFile& file, std::string_view name, uint16_t recordSize,
                                 IoManner manner) {
  Discard(file);
  HostFileSystem& host = fileSystem_.Host();
  fs::path target;
  uint16_t code = fileSystem_.ResolveForCreate(name, target);
  if (code == dos_error::kNone) {
    // The save must aim at the file behind a link; otherwise the replacement would take the place
    // of the link itself.
    if (HostResult<fs::path> followed = FollowLinks(host, target); followed) {
      target = std::move(*followed);
    } else {
      code = ErrnoToDos(followed.Code(), dos_error::kPathNotFound);
    }
  }
  if (code == dos_error::kNone) {
    HostResult<SafeSave> save = SafeSave::Begin(host, target, tempSerial_);
    if (!save) {
      code = ErrnoToDos(save.Code(), dos_error::kPathNotFound);
    } else {
      // The descriptor is read before the save moves into the map, where it stays until CloseFile
      // or an abandon.
      const int fd = save->Descriptor();
      file = DosFile{fd, recordSize, std::string(name)};
      openFiles_.emplace(fd, std::make_unique<SafeSave>(std::move(*save)));
    }
  }
  Report(code, manner, "CreateForWrite", name);
}

void DosServices::ReadRecord(DosFile& file, uint8_t* block, IoManner manner) {
  uint16_t code = dos_error::kNone;
  HostFileSystem& host = fileSystem_.Host();
  if (!Holds(file)) {
    // Only EAGAIN from the lock stops the read; after another lock error the read goes ahead
    // without it.
    code = dos_error::kInvalidHandle;
  } else if (const HostStatus locked =
                 host.Lock(file.Fd, HostLock::Shared, kLoadLockWaitMilliseconds);
             !locked && locked.Code() == EAGAIN) {
    // Another program is writing the file in place: what is there now may be half its font.
    code = dos_error::kDiskReadError;
  } else if (ReadFully(host, file.Fd, {block, file.RecordSize}).Moved != file.RecordSize) {
    code = dos_error::kDiskReadError;
  }
  Report(code, manner, "ReadRecord", file.DosName);
}

void DosServices::WriteRecord(DosFile& file, const uint8_t* block, IoManner manner) {
  uint16_t code = dos_error::kNone;
  if (!Holds(file)) {
    code = dos_error::kInvalidHandle;
  } else {
    const std::span<const uint8_t> record(block, file.RecordSize);
    // A null save means the file came from OpenExisting, so the record goes straight to the
    // descriptor at its current position.
    SafeSave* save = openFiles_.at(file.Fd).get();
    const bool written =
        save != nullptr ? save->Write(record).Ok()
                        : WriteFully(fileSystem_.Host(), file.Fd, record).Moved == record.size();
    if (!written) code = dos_error::kDiskWriteError;
  }
  Report(code, manner, "WriteRecord", file.DosName);
}

void DosServices::CloseFile(DosFile& file, IoManner manner) {
  if (!Holds(file)) return Report(dos_error::kInvalidHandle, manner, "CloseFile", file.DosName);

  // The name is copied because the file is reset before Report needs it.
  const std::string dosName = file.DosName;
  const auto found = openFiles_.find(file.Fd);
  // The entry leaves the map before the close is tried. If a failure is fatal, Halt's ReleaseFiles
  // then cannot close the same descriptor a second time.
  const std::unique_ptr<SafeSave> save = std::move(found->second);
  openFiles_.erase(found);
  const HostStatus closed = save != nullptr ? save->Finish() : fileSystem_.Host().Close(file.Fd);
  file = DosFile{};
  uint16_t code = dos_error::kNone;
  if (!closed) {
    // Whatever stopped a save from putting its record in place, the record was not written.
    code = save != nullptr || closed.Code() == EIO || closed.Code() == ENOSPC ||
                   closed.Code() == EDQUOT
               ? dos_error::kDiskWriteError
               : ErrnoToDos(closed.Code(), dos_error::kPathNotFound);
  }
  Report(code, manner, "CloseFile", dosName, closed);
}

uint16_t DosServices::TakeIoResult() { return std::exchange(ioResult_, dos_error::kNone); }

void DosServices::Halt(int exitCode) {
  ReleaseFiles();
  throw ProgramHalt{exitCode};
}

void DosServices::Report(uint16_t code, IoManner manner, std::string_view operation,
                         std::string_view path, const HostStatus& cause) {
  // A quiet success is stored too, so it overwrites an earlier failure nobody fetched. A success
  // under the fatal manner leaves the stored code alone.
  if (manner == IoManner::Quiet) {
    ioResult_ = code;
  } else if (code != dos_error::kNone) {
    Fatal(code, operation, path, cause.Ok() ? std::string() : cause.Error().Reason());
  }
}

void DosServices::Fatal(uint16_t code, std::string_view operation, std::string_view path,
                        const std::string& hostReason) {
  std::string line = "KALDIR: ";
  line += operation;
  if (!path.empty()) {
    line += " \"";
    line += PcToUtf8(path);
    line += "\"";
  }
  line += " failed with DOS error " + std::to_string(code);
  if (!hostReason.empty()) line += " (" + hostReason + ")";
  line += "\n";
  console_.WriteError(line);
  // The DOS error code doubles as the exit code, so a fatal short write ends the program with 101.
  Halt(code);
}

bool DosServices::Holds(const DosFile& file) const {
  // A descriptor number alone is not enough: it must still be in the map, so a copy of a DosFile
  // kept past ReleaseFiles counts as closed.
  return file.IsOpen() && openFiles_.contains(file.Fd);
}

void DosServices::Discard(DosFile& file) {
  if (Holds(file)) {
    const auto found = openFiles_.find(file.Fd);
    if (found->second != nullptr) {
      found->second->Abandon();
    } else {
      static_cast<void>(fileSystem_.Host().Close(file.Fd));
    }
    openFiles_.erase(found);
  }
  file = DosFile{};
}

void DosServices::ReleaseFiles() {
  for (auto& [fd, save] : openFiles_) {
    if (save != nullptr) {
      save->Abandon();
    } else {
      static_cast<void>(fileSystem_.Host().Close(fd));
    }
  }
  // Emptying the map makes a repeat harmless: after Halt, the destructor finds nothing left to
  // release.
  openFiles_.clear();
}

std::optional<std::string> RunningProgramDosPath(const DosFileSystem& fileSystem) {
  const HostResult<fs::path> executable = fileSystem.Host().ExecutablePath();
  // A host that cannot name the executable gives the same empty answer as a path without a DOS
  // form.
  if (!executable) return std::nullopt;
  return fileSystem.ToDosPath(*executable);
}

std::optional<std::string> WorkingDirDosPath(const DosFileSystem& fileSystem) {
  const HostResult<fs::path> workingDir = fileSystem.Host().CurrentDir();
  if (!workingDir) return std::nullopt;
  return fileSystem.ToDosPath(*workingDir);
}

}  // namespace kaldir
