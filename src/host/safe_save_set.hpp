#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "host/host_file_system.hpp"
#include "host/safe_save.hpp"

namespace kaldir {

// Several host files written so that either all of them get their new contents or none does,
// as far as the host allows: each output is written whole into its replacement (a SafeSave that
// is never written in place, in a folder whose writing the host alone allows) when it is added, and
// Commit puts them in place one after the other only once every one was written. Before that, each
// file an output replaces is given a second name (a hard link), so that when putting one in place
// fails, the ones put in place before it get their old files back and the new files that had no old
// one are removed.
//
// A file a replacement would take something from (a second name, attributes or an owner it
// cannot have) is written in place when it is added instead, with its old bytes held: Commit
// finishes such outputs last, and until then a failure puts their old bytes back. A character
// device (a terminal, /dev/null) cannot be put back: it takes its output, in place, in its turn
// at Commit. A block device is refused (ENXIO) rather than written.
//
// From the first Add to the end of Commit (or of the set) the host holds the signals that ask
// the process to end, so that neither a replacement nor a second name is left behind.
class SafeSaveSet {
 public:
  explicit SafeSaveSet(HostFileSystem& host) : host_(host) {}
  SafeSaveSet(const SafeSaveSet&) = delete;
  SafeSaveSet& operator=(const SafeSaveSet&) = delete;
  // Removes every replacement not put in place; the targets stay as they were.
  ~SafeSaveSet();

  // Writes the bytes for `path` (symbolic links followed) into its replacement now; with
  // `exclusive`, the output is a new file that never replaces a name (SaveRules::Exclusive).
  // A failure leaves nothing of this output behind, and the outputs added before it waiting.
  HostStatus Add(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                 bool exclusive = false);
  // Puts every output in place, in the order they were added. On a failure, the outputs put in
  // place before it are undone as far as their second names allow, and the rest abandoned.
  HostStatus Commit();

  // After a failed Add or Commit: the output that failed, counted from 0 in the order added.
  std::size_t FailedOutput() const { return failed_; }
  // After a failed Commit: the old files that could not be put back under their names, each
  // with the second name that still holds it (target, second name).
  const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& KeptOldFiles() const {
    return kept_;
  }

 private:
  struct Output {
    std::filesystem::path Target;  // links followed
    std::optional<SafeSave> Save;  // none for a device, written at Commit
    std::vector<uint8_t> DeviceBytes;
    bool Existed = false;
    std::filesystem::path Backup;  // the old file's second name, while it has one
  };

  void Hold();
  void Release();
  HostStatus PutInPlace(Output& output);
  // Gives the old file its name again from its second name; false when it could not.
  bool PutBack(const Output& output);
  // Puts back what the outputs at these places in outputs_ replaced.
  void Undo(const std::vector<std::size_t>& placed);
  void Abandon();

  HostFileSystem& host_;
  std::vector<Output> outputs_;
  uint32_t serial_ = 0;
  bool holding_ = false;
  std::size_t failed_ = 0;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> kept_;
};

}  // namespace kaldir
