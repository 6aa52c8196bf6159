#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/keys.hpp"
#include "dos/memory_blocks.hpp"
#include "host/host_file_system.hpp"
#include "host/safe_save.hpp"
#include "util/text.hpp"

namespace kaldir {

// How a file or directory operation fails: quietly, leaving a result code for `TakeIoResult`,
// or fatally, ending the program with an error report.
enum class IoManner { Quiet, Fatal };

// An open file for whole-record transfers.
struct DosFile {
  int Fd = -1;  // the host's descriptor
  uint16_t RecordSize = 0;
  std::string DosName;  // the name as the program gave it, for error reports
  bool IsOpen() const { return Fd >= 0; }
};

// What the program needs of the operating system, the keyboard and the text console, answered
// from the host: a DOS view of the file system (and, through it, the HostFileSystem every file
// call goes to), keys from a front-end, console lines, memory blocks, whole-record file
// transfers with DOS result codes, and exit.
class DosServices final : public BlockAllocator {
 public:
  // `programPath` is what ProgramPath answers: the DOS form of the running program's path.
  DosServices(DosFileSystem& fileSystem, KeySource& keys, Console& console,
              std::string programPath);
  ~DosServices() override;
  DosServices(const DosServices&) = delete;
  DosServices& operator=(const DosServices&) = delete;

  // Keyboard. A key without a character gives 0 first and its scan code on the next call,
  // which does not wait.
  uint8_t ReadKey();
  // One key as a value, read with ReadKey: its character, and only when that is 0 a second
  // ReadKey for the scan code; a key with a character comes with scan code 0.
  KeyPress ReadKeyPair();
  // Called each time the program is about to wait for a key from the key source (not for the
  // scan code of an extended key, which is already there): the moment a front end shows what
  // the program has drawn since the last key. One listener; a new one replaces the old.
  void SetKeyWaitListener(std::function<void()> listener) {
    keyWaitListener_ = std::move(listener);
  }

  // Console. WriteLine translates the PC characters to UTF-8 and ends the line; a failed write
  // is fatal. ClearTextScreen clears a terminal and homes its cursor, and writes nothing when
  // the output is not a terminal.
  void WriteLine(const Text& text);
  void ClearTextScreen();

  // Memory. A failed allocation is fatal (DOS error 8). Blocks come zero-filled.
  uint8_t* AllocBlock(uint16_t size) override;
  void FreeBlock(uint8_t* block, uint16_t size) override;
  std::size_t OutstandingBlocks() const { return blocks_.size(); }
  // The most bytes the outstanding blocks may hold together, as DOS has only so much free
  // memory; unlimited until set.
  void SetBlockLimit(std::size_t bytes) { blockLimit_ = bytes; }

  // Directories. Paths are DOS paths of any length (host paths may be long).
  std::string ProgramPath() const { return programPath_; }
  // The current directory of a drive (0 = the current drive) as a full DOS path.
  std::string GetCurrentDir(uint8_t drive) const;
  // Changes the DOS view's directory (and drive) and the process's working directory with it.
  void ChangeDir(std::string_view dosPath, IoManner manner);

  // Files of one record of `recordSize` bytes. Opening never waits: a pipe, a socket or a
  // folder under the name is refused.
  // OpenExisting opens for reading and writing; a file nobody may write (the read-only
  // attribute) fails to open like a missing one, also for root.
  void OpenExisting(DosFile& file, std::string_view name, uint16_t recordSize, IoManner manner);
  // Creates the file anew, through a SafeSave: the record goes to a replacement that CloseFile
  // puts in the target's place only when every write succeeded (or, in a folder that takes no
  // new name, over the old bytes with the means to put them back), so a failed save never
  // destroys the file already there. A device is written in place; a symbolic link is
  // followed to the file it names.
  void CreateForWrite(DosFile& file, std::string_view name, uint16_t recordSize, IoManner manner);
  // One whole record; a short transfer fails with 100 (read) or 101 (write). A read first takes
  // a shared lock on the file, waiting a moment for a save elsewhere that writes it in place;
  // when that save goes on, the read fails with 100.
  void ReadRecord(DosFile& file, uint8_t* block, IoManner manner);
  void WriteRecord(DosFile& file, const uint8_t* block, IoManner manner);
  // Closes the file; for one made by CreateForWrite, that puts the written record in place, and
  // a failure there (the rename refused, the disk full) is a failed write, 101, with the old
  // file as it was.
  void CloseFile(DosFile& file, IoManner manner);
  // The result code of the last quiet operation (0 = success), reset to 0 by the call.
  uint16_t TakeIoResult();

  // Ends the program with `exitCode` after releasing what the platform holds (open files,
  // temporary files): throws ProgramHalt, which the program entry turns into its result.
  [[noreturn]] void Halt(int exitCode);

  DosFileSystem& FileSystem() { return fileSystem_; }

 private:
  // Records a result: a quiet one is kept for TakeIoResult, a fatal failure ends the program
  // with a report that gives the host's reason when a host call failed (`cause`).
  void Report(uint16_t code, IoManner manner, std::string_view operation, std::string_view path,
              const HostStatus& cause = Success());
  [[noreturn]] void Fatal(uint16_t code, std::string_view operation, std::string_view path,
                          const std::string& hostReason = {});
  bool Holds(const DosFile& file) const;
  // Closes the descriptor and abandons its save, if any; the file becomes closed.
  void Discard(DosFile& file);
  void ReleaseFiles();

  DosFileSystem& fileSystem_;
  KeySource& keys_;
  Console& console_;
  std::string programPath_;
  uint16_t ioResult_ = 0;
  bool pendingScan_ = false;
  uint8_t pendingScanCode_ = 0;
  std::function<void()> keyWaitListener_;
  // The descriptors the platform holds open, each with its save when it was created for
  // writing.
  std::map<int, std::unique_ptr<SafeSave>> openFiles_;
  uint32_t tempSerial_ = 0;
  struct Block {
    std::unique_ptr<uint8_t[]> Bytes;
    uint16_t Size = 0;
  };
  std::unordered_map<uint8_t*, Block> blocks_;
  std::size_t blockBytes_ = 0;
  std::size_t blockLimit_ = static_cast<std::size_t>(-1);
};

// The DOS form of the running executable's real path (as the host tells it) by the drives
// of `fileSystem`, for example `C:\HOME\ME\KALDIR\BUILD\KALDIR`. Nothing when no drive shows
// it or a name on the way has no PC form.
std::optional<std::string> RunningProgramDosPath(const DosFileSystem& fileSystem);
// The DOS form of the process's working directory, found the same way.
std::optional<std::string> WorkingDirDosPath(const DosFileSystem& fileSystem);

}  // namespace kaldir
