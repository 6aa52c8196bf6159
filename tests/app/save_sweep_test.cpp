// The sweep of every failure path of a save: each host call the save makes fails at each of its
// first six uses, once or for good, with each error a disk, a quota, a mount or a permission can
// give, over old files of every length that matters, with one name and with two. Whatever
// fails, the file holds its old bytes exactly or the new font exactly, the status line says
// which, no temporary name is left, what the user set on the file stays, and the program goes
// on to save again.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/twin_editor.hpp"

namespace kaldir {
namespace {

using testing::Command;
using testing::PatternString;
using testing::TwinEditor;

constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightRed = 12;
constexpr const char* kFile = "/c/KALDIR/OLD.FNT";
constexpr const char* kSecondName = "/c/SECOND.FNT";
constexpr int kUsesTried = 6;

const std::string kNew = PatternString(kFontImageSize, 52);
const std::map<std::string, std::string> kAttributes = {
    {"system.posix_acl_access", "u::rw-,g::r--,m::r--,o::---"}, {"user.origin", "by hand"}};
const int kErrors[] = {ENOSPC, EDQUOT, EIO, EFBIG, EBUSY, EACCES, EROFS, EXDEV};

struct OldFile {
  std::optional<std::size_t> Size;  // none: there is no old file
  int Names = 1;
};
const OldFile kOldFiles[] = {{std::nullopt}, {0},     {0, 2},     {1},     {1, 2},    {16383},
                             {16383, 2},     {16384}, {16384, 2}, {20000}, {20000, 2}};

std::string OldBytes(const OldFile& old) { return PatternString(old.Size.value_or(0), 51); }

void MakeOldFile(MemoryFileSystem& host, const OldFile& old) {
  if (!old.Size) return;
  host.AddFile(kFile, OldBytes(old), 0640);
  for (const auto& [name, value] : kAttributes) host.PutAttribute(kFile, name, value);
  if (old.Names == 2) host.AddHardLink(kFile, kSecondName);
}

struct Fault {
  HostCall Call;
  int Use;  // counted from 1
  int Error;
  bool ForGood;
};

std::string Describe(const OldFile& old, const Fault& fault) {
  std::string text = old.Size ? std::to_string(*old.Size) + " bytes" : std::string("no file");
  if (old.Names == 2) text += ", two names";
  return text + ": call " + std::to_string(static_cast<int>(fault.Call)) + " use " +
         std::to_string(fault.Use) + (fault.ForGood ? " for good, " : " once, ") +
         std::strerror(fault.Error);
}

// The calls one save makes, with how often each is made, on a host that fails nothing.
std::map<HostCall, int> CallsOfASave(TwinEditor& run, const OldFile& old) {
  MemoryFileSystem& host = run.FreshHost();
  MakeOldFile(host, old);
  std::map<HostCall, int> uses;
  host.BeforeCall = [&uses](HostCall call, const std::filesystem::path&) { ++uses[call]; };
  run.SetImage(kNew);
  EXPECT_FALSE(run.Run(Command::Save, "old.fnt"));
  EXPECT_TRUE(run.StatusShows("FontFile saved", kCyan));
  host.BeforeCall = nullptr;
  return uses;
}

// Runs one save under one fault and checks what it left; false when a check failed.
bool SaveUnderFault(TwinEditor& run, const OldFile& old, const Fault& fault) {
  MemoryFileSystem& host = run.FreshHost();
  MakeOldFile(host, old);
  const std::vector<std::string> namesBefore = host.Names("/c/KALDIR");
  host.Fail(HostFault(fault.Call, fault.Error, "", fault.Use - 1, fault.ForGood ? -1 : 1));
  run.SetImage(kNew);
  // The prompt offers OLD.FNT, the name the first save of the sweep typed.
  const bool halted = run.Run(Command::Save);
  host.ClearFaults();

  bool good = true;
  const auto check = [&good](bool holds, const char* what) {
    if (!holds) {
      ADD_FAILURE() << what;
      good = false;
    }
  };
  check(!halted, "the save ended the program");
  const bool saved = run.StatusShows("FontFile saved", kCyan);
  check(saved || run.StatusShows("Error writing FontFile", kLightRed) ||
            run.StatusShows("Path not found", kLightRed),
        "the status line shows none of the save's messages");
  const std::optional<std::string> left = host.FileBytes(kFile);
  if (saved) {
    check(left == kNew, "\"FontFile saved\", but the file does not hold the new font");
  } else {
    check(left == (old.Size ? std::optional<std::string>(OldBytes(old)) : std::nullopt),
          "a failed save, but the file does not hold its old bytes");
  }
  if (old.Names == 2) check(host.FileBytes(kSecondName) == left, "the second name differs");
  std::vector<std::string> namesAfter = namesBefore;
  if (!old.Size && saved) namesAfter = {"OLD.FNT"};
  check(host.Names("/c/KALDIR") == namesAfter, "names were left behind or lost");
  if (old.Size) {
    const std::optional<HostFileInfo> info = host.Info(kFile);
    check(info && info->Mode == 0640 && info->Owner == host.UserId && info->Group == host.GroupId,
          "the mode or the owner changed");
    check(host.Attributes(kFile) == kAttributes, "the attributes changed");
  }
  check(host.OpenDescriptors() == 0, "a descriptor was left open");
  check(host.TerminationHolds() == 0, "the signals still wait");

  // After a failure the program goes on: the same save again, on a host that fails nothing now.
  if (!saved) {
    check(!run.Run(Command::Save) && run.StatusShows("FontFile saved", kCyan) &&
              host.FileBytes(kFile) == kNew,
          "the next save did not work");
  }
  return good;
}

TEST(SaveSweepTest, EveryCallFailingAtEachUseKeepsTheOldBytesOrSavesTheNewFont) {
  TwinEditor run;
  int cases = 0;
  for (const OldFile& old : kOldFiles) {
    for (const auto& [call, uses] : CallsOfASave(run, old)) {
      for (int use = 1; use <= std::min(uses, kUsesTried); ++use) {
        for (const int error : kErrors) {
          for (const bool forGood : {false, true}) {
            const Fault fault{call, use, error, forGood};
            ++cases;
            if (!SaveUnderFault(run, old, fault)) ADD_FAILURE() << "in " << Describe(old, fault);
          }
        }
      }
    }
  }
  RecordProperty("cases", cases);
  std::printf("%d cases\n", cases);
}

}  // namespace
}  // namespace kaldir
