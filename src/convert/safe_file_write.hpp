#pragma once

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace kaldir {

// Holds back SIGTERM, SIGINT and SIGHUP while it lives, so that a temporary file is never left
// behind by one of them: a signal that arrives meanwhile is delivered (and ends the program) only
// once the temporary file has been renamed into place or removed. Holds nest.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

// How a new file reaches its name.
enum class Placement {
  Replace,    // over whatever file has the name, as a save does
  Exclusive,  // only if nothing has the name at that moment
};

// New contents for a host file, written to disk but not yet in place. The temporary file is
// unnamed where the file system supports O_TMPFILE and named beside the target otherwise (the
// destructor removes it when Commit was not called or failed). A symbolic link is followed and
// the file it names is the target; an existing file keeps its mode (and its owner where the host
// allows). A character device is written in place at Commit; a FIFO, a socket or a folder is
// refused by Prepare.
class PendingFile {
 public:
  struct State;
  explicit PendingFile(std::unique_ptr<State> state);
  PendingFile(PendingFile&&) noexcept;
  PendingFile& operator=(PendingFile&&) noexcept;
  ~PendingFile();

  // Puts the file in place; false, with the reason in `error`, when that fails.
  bool Commit(std::string& error);

  // The file Commit puts in place (symbolic links followed), and whether it is a regular file
  // that a rename replaces (not a device written in place).
  const std::filesystem::path& Target() const;
  bool Renames() const;

 private:
  std::unique_ptr<State> state_;
};

// Writes `bytes` to a new temporary file for `path` and flushes it to disk; nothing, with the
// reason in `error`, when that fails (and then nothing is left on disk). `allowTmpFile` false
// forces a named temporary file.
std::unique_ptr<PendingFile> PrepareFile(const std::filesystem::path& path,
                                         std::span<const uint8_t> bytes, Placement placement,
                                         std::string& error, bool allowTmpFile = true);

// Writes a host file whole, the way the editor saves: prepared as above and put in place, so
// that a failure at any point leaves the old file as it was. Returns false, with the reason in
// `error`.
bool WriteFileSafely(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     std::string& error, Placement placement = Placement::Replace);

}  // namespace kaldir
