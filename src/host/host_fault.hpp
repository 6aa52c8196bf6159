#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kaldir {

// The calls of HostFileSystem, to name one in a fault or a trace.
enum class HostCall {
  Open,
  OpenUnnamed,
  LinkUnnamed,
  Read,
  Write,
  ReadAt,
  WriteAt,
  Seek,
  Truncate,
  Sync,
  Close,
  StatOpen,
  ChangeOwner,
  ChangeMode,
  ListAttributes,
  GetAttribute,
  SetAttribute,
  Lock,
  Stat,
  LinkStat,
  ReadLink,
  RealPath,
  ListFolder,
  MayWrite,
  Rename,
  Link,
  Unlink,
  SyncFolder,
  ChangeDir,
  CurrentDir,
  ExecutablePath,
  MakeFolder,
  MayEnter,
  // In a fault: whichever call it is. Skip and Times then count every call, so that a fault
  // can strike the Nth call of a run, whatever it is.
  Any,
};

// A call that is made to fail: `Call` on a path that contains `PathPart` (for a descriptor, the
// path it was opened by; for Rename and Link, either path) fails with `Error`, after `Skip` such
// calls have succeeded, `Times` times (-1: every time).
struct HostFault {
  HostFault(HostCall call, int error, std::string pathPart = {}, int skip = 0, int times = -1)
      : Call(call), Error(error), PathPart(std::move(pathPart)), Skip(skip), Times(times) {}

  HostCall Call = HostCall::Open;
  int Error = EIO;
  std::string PathPart;
  int Skip = 0;
  int Times = -1;
};

// The faults armed on a host, and which of them strikes a call.
class FaultPlan {
 public:
  void Add(const HostFault& fault) { armed_.push_back(Armed{fault, 0}); }
  void Clear() { armed_.clear(); }
  // The error for this call, or 0 when no fault strikes it; counts the call for each fault
  // that names it.
  int Strike(HostCall call, const std::filesystem::path& path, const std::filesystem::path& other);

 private:
  struct Armed {
    HostFault Fault;
    int Seen = 0;
  };
  std::vector<Armed> armed_;
};

}  // namespace kaldir
