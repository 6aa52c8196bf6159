#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dos/console.hpp"
#include "dos/keys.hpp"
#include "host/host_file_system.hpp"

namespace kaldir {

// Passes the keys of another source through and writes each one, as it is handed out, as one
// line of a key script that kaldir-script replays (the names of ScriptItemOf). Each line is
// written at once, so the file holds every key up to the last one even when the process is
// killed. The file is made new: an existing file is never replaced. A write that fails (a full
// disk) ends the recording with one message on the console's error stream; the keys still pass.
class KeyRecorder final : public KeySource {
 public:
  // Creates `path` and writes `heading` (comment lines, each ending in a line end) into it, or
  // says why not: it exists already (EEXIST, "the file exists already; a recording never
  // replaces one"), or it cannot be created or written (and then it is gone again).
  static HostResult<std::unique_ptr<KeyRecorder>> Create(HostFileSystem& host,
                                                         const std::filesystem::path& path,
                                                         const std::string& heading,
                                                         Console& console);
  // The source whose keys pass through and are written; until it is given no key comes.
  void From(KeySource& keys) { keys_ = &keys; }
  ~KeyRecorder() override;
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  std::optional<KeyPress> NextKey() override;
  int EndOfKeys() override { return keys_ != nullptr ? keys_->EndOfKeys() : 0; }

  uint64_t KeysWritten() const { return keysWritten_; }

 private:
  KeyRecorder(HostFileSystem& host, int fd, std::filesystem::path path, Console& console)
      : host_(host), fd_(fd), path_(std::move(path)), console_(console) {}
  // Writes `text` whole; on a failure the file goes back to its last whole line.
  HostStatus Write(const std::string& text);

  HostFileSystem& host_;
  int fd_;
  std::filesystem::path path_;
  KeySource* keys_ = nullptr;
  Console& console_;
  uint64_t keysWritten_ = 0;
  uint64_t bytesWritten_ = 0;
};

}  // namespace kaldir
