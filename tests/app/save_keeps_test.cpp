// What a save keeps on the in-memory twin of the host: every old byte when it fails, and what
// the user set on the file (other names, owner, mode, attributes) when it succeeds; and what
// load and save do about other programs, devices and what killed processes left behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/twin_editor.hpp"

namespace kaldir {
namespace {

using testing::Command;
using testing::PatternString;
using testing::TwinEditor;

// The colour separates good news from bad on the status line: success is expected in cyan, errors
// in light red.
constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightRed = 12;
constexpr const char* kFile = "/c/KALDIR/OLD.FNT";

// Different seeds give the old file and the font in memory different bytes, so the checks can tell
// which of the two ended up where.
const std::string kOld = PatternString(kFontImageSize, 41);
const std::string kNew = PatternString(kFontImageSize, 42);
const std::map<std::string, std::string> kAttributes = {
    {"system.posix_acl_access", "u::rw-,u:1001:rw-,g::r--,m::rw-,o::---"},
    {"user.origin", "drawn by hand"}};

// One row of the table: how to prepare the host, which command to give, and what must hold
// afterwards. Rows are filled by position, so a row that sets only a late field such as Gone has
// to spell out the defaults before it.
struct Case {
  const char* Name;
  // Makes the host around /c/KALDIR/OLD.FNT, which holds kOld, mode 0640.
  std::function<void(MemoryFileSystem&)> Prepare;
  Command What;
  const char* Typed;
  // Also decides whether the row counts as a success: messages that begin with "FontFile " do, the
  // others do not.
  const char* Message;
  std::string Left;  // what OLD.FNT holds afterwards
  // Also checked: other names that must hold what OLD.FNT holds, the attributes and owner the
  // file must have, names that must be gone or still there.
  std::vector<std::string> SameAs = {};
  std::map<std::string, std::string> Attributes = {};
  // The value 0 has a second effect: the test then expects mode 0664 where other rows expect 0640.
  uint32_t Owner = 1000;
  std::vector<std::string> Gone = {};
  std::vector<std::string> Kept = {};
};

// Longer than the font, so that saving over it in place has to cut the file.
const std::string kLong(20000, 'A');
const std::string kLongNew = kNew;

const Case kCases[] = {
    {"an in-place save over a longer file: a failure after the cut puts the tail back",
     [](MemoryFileSystem& host) {
       // Replaces the kOld file that the test made just before with the longer one.
       host.AddFile(kFile, kLong, 0640);
       // With mode 0555 no new name can be made in the folder, which rules out a replacement file
       // and forces the save to write in place.
       host.SetMode("/c/KALDIR", 0555);
       // Lets one Sync pass and fails the next one once, so the error comes late, when the file
       // has already been changed and the old bytes have to be put back.
       host.Fail({HostCall::Sync, EIO, "", 1, 1});
     },
     Command::Save, "old.fnt", "Error writing FontFile", kLong},
    {"an in-place save under a file size limit writes nothing",
     [](MemoryFileSystem& host) {
       host.SetMode("/c/KALDIR", 0555);
       host.FileSizeLimitBytes = 8192;
       // A tripwire: any write creates /c/WROTE, which the row lists under Gone. This shows that
       // the save gave up before writing, which the old content alone would not prove.
       host.BeforeCall = [&host](HostCall call, const std::filesystem::path&) {
         if (call == HostCall::Write || call == HostCall::WriteAt) host.AddFile("/c/WROTE", "");
       };
     },
     Command::Save,
     "old.fnt",
     "Error writing FontFile",
     kOld,
     {},
     {},
     1000,
     {"/c/WROTE"}},
    {"the access list and the attributes go to the replacement",
     [](MemoryFileSystem& host) {
       for (const auto& [name, value] : kAttributes) host.PutAttribute(kFile, name, value);
     },
     Command::Save,
     "old.fnt",
     "FontFile saved",
     kNew,
     {},
     kAttributes},
    {"attributes a replacement cannot take: written in place",
     [](MemoryFileSystem& host) { host.PutAttribute(kFile, "security.label", "confined"); },
     Command::Save,
     "old.fnt",
     "FontFile saved",
     kNew,
     {},
     {{"security.label", "confined"}}},
    {"a second name: written in place, both names hold the new font",
     [](MemoryFileSystem& host) { host.AddHardLink(kFile, "/c/SECOND.FNT"); },
     Command::Save,
     "old.fnt",
     "FontFile saved",
     kNew,
     {"/c/SECOND.FNT"}},
    {"a second name, the write fails: both names keep the old font",
     [](MemoryFileSystem& host) {
       // A replacement would give the new font to one name only and leave the other with the old
       // file, so this save has to go through the shared file.
       host.AddHardLink(kFile, "/c/SECOND.FNT");
       host.Fail({HostCall::WriteAt, EIO});
     },
     Command::Save,
     "old.fnt",
     "Error writing FontFile",
     kOld,
     {"/c/SECOND.FNT"}},
    {"an owner the replacement cannot have: written in place",
     [](MemoryFileSystem& host) {
       // The file belongs to user 0 and group 1000, and 0664 gives that group the write permission
       // that 0640 lacks. The owner must still be 0 after the save.
       host.SetOwner(kFile, 0, 1000);
       host.SetMode(kFile, 0664);
     },
     Command::Save,
     "old.fnt",
     "FontFile saved",
     kNew,
     {},
     {},
     0},
    {"what killed processes left is removed, what running ones use is not",
     [](MemoryFileSystem& host) {
       // The number before the dash is the process that made the file. 999999 and 999998 are not
       // in LiveProcesses, so their files go, even the one for another font; 777777 is listed, so
       // its file stays. The file .notes.tmp stays because its name lacks the number part.
       host.AddFile("/c/KALDIR/.OLD.FNT.999999-3.tmp", "left by a kill");
       host.AddFile("/c/KALDIR/.X.BDF.999998-0.tmp", "left by a kill");
       host.AddFile("/c/KALDIR/.OLD.FNT.777777-1.tmp", "in use");
       host.AddFile("/c/KALDIR/.notes.tmp", "the user's own");
       host.LiveProcesses = {777777};
     },
     Command::Save,
     "old.fnt",
     "FontFile saved",
     kNew,
     {},
     {},
     1000,
     {"/c/KALDIR/.OLD.FNT.999999-3.tmp", "/c/KALDIR/.X.BDF.999998-0.tmp"},
     {"/c/KALDIR/.OLD.FNT.777777-1.tmp", "/c/KALDIR/.notes.tmp"}},
    {"a device that never takes a byte fails the save without holding the signals",
     [](MemoryFileSystem& host) {
       host.AddSpecial("/c/KALDIR/PTY.FNT", HostFileType::CharDevice, false, true);
       // Creates /c/HELD if a write starts while termination signals are held back. The device
       // takes no bytes, so a write made that way could keep the program from being ended.
       host.BeforeCall = [&host](HostCall call, const std::filesystem::path&) {
         if (call == HostCall::Write && host.TerminationHolds() > 0) host.AddFile("/c/HELD", "");
       };
     },
     Command::Save,
     "pty.fnt",
     "Error writing FontFile",
     kOld,
     {},
     {},
     1000,
     {"/c/HELD"}},
    {"a load from a device that never gives a byte",
     [](MemoryFileSystem& host) {
       host.AddSpecial("/c/KALDIR/PTY.FNT", HostFileType::CharDevice, false, true);
     },
     Command::Load, "pty.fnt", "Error reading FontFile", kOld},
    {"a load while another program writes the file in place",
     [](MemoryFileSystem& host) { host.LockFromOutside(kFile, HostLock::Exclusive); },
     Command::Load, "old.fnt", "Error reading FontFile", kOld},
    {"a load while another program reads the file",
     [](MemoryFileSystem& host) { host.LockFromOutside(kFile, HostLock::Shared); }, Command::Load,
     "old.fnt", "FontFile loaded", kOld},
    {"an in-place save while another program reads the file",
     [](MemoryFileSystem& host) {
       // Forces an in-place save again. A shared lock held by a reader does not stop a load, as
       // the row above shows, but it must stop a save that would change the bytes being read.
       host.SetMode("/c/KALDIR", 0555);
       host.LockFromOutside(kFile, HostLock::Shared);
     },
     Command::Save, "old.fnt", "Error writing FontFile", kOld},
};

// Runs each row on a fresh host with one editor, so the program also has to carry on after each
// failure.
TEST(SaveKeepsTest, WhatTheUserSetAndEveryOldByte) {
  TwinEditor run;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    MemoryFileSystem& host = run.FreshHost();
    // The file comes first because Prepare changes it: it adds names, attributes, locks or a new
    // owner.
    host.AddFile(kFile, kOld, 0640);
    c.Prepare(host);
    // Loads start from kNew as well, so a load that works shows as a change to kOld and one that
    // fails as no change.
    run.SetImage(kNew);
    ASSERT_FALSE(run.Run(c.What, c.Typed));
    // The hook and the faults are dropped before the checks, so that looking at the host cannot
    // set off either of them.
    host.BeforeCall = nullptr;
    host.ClearFaults();
    const bool success = std::string(c.Message).starts_with("FontFile ");
    EXPECT_TRUE(run.StatusShows(c.Message, success ? kCyan : kLightRed)) << c.Message;
    // Only a load that succeeds may replace the font in memory; a failed load and every save leave
    // it alone.
    EXPECT_EQ(run.ImageBytes(), c.What == Command::Load && success ? kOld : kNew);
    EXPECT_EQ(host.FileBytes(kFile), c.Left);
    for (const std::string& other : c.SameAs) EXPECT_EQ(host.FileBytes(other), c.Left) << other;
    // Compares the whole set, so a row that names no attributes also requires that none were
    // added.
    EXPECT_EQ(host.Attributes(kFile), c.Attributes);
    EXPECT_EQ(host.Info(kFile)->Owner, c.Owner);
    EXPECT_EQ(host.Info(kFile)->Mode, c.Owner == 0 ? 0664u : 0640u);
    for (const std::string& gone : c.Gone) EXPECT_FALSE(host.Info(gone)) << gone;
    for (const std::string& kept : c.Kept) EXPECT_TRUE(host.Info(kept)) << kept;
    for (const std::string& name : host.Names("/c/KALDIR")) {
      // Finds temporary names that should be gone, leaving out the two that the clean-up row
      // keeps. It is checked for every row, so a failed save may not leave one behind either.
      const bool ours =
          name.ends_with(".tmp") && name.find("77777") == std::string::npos && name != ".notes.tmp";
      EXPECT_FALSE(ours) << name << " was left behind";
    }
    EXPECT_EQ(host.OpenDescriptors(), 0u);
    // Each hold on the signals has to be released again, on the failure paths too.
    EXPECT_EQ(host.TerminationHolds(), 0);
  }
}

}  // namespace
}  // namespace kaldir
