// The fast tier of the file tests: the DOS services over the in-memory twin of the host, with
// every fault the real disk can show made on request. Whatever fails, the file on "disk" keeps
// its old bytes, no temporary file is left, and the program is told.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_fixture.hpp"
#include "dos/dos_services.hpp"
#include "host/memory_file_system.hpp"

namespace kaldir {
namespace {

using testing::Block;
using testing::kRecord;
using testing::Leftovers;
using testing::Pattern;
using testing::TwinServicesTest;

// Different seeds give the old and the new contents different bytes, so a check can tell which of
// them survived. These constants stay above kFaultCases, which copies them: within one file,
// globals are initialised from top to bottom.
const std::string kOld = Pattern(4096, 40);
// Long enough that saving over it in place leaves an old tail to cut off.
const std::string kOldLong = Pattern(20000, 41);
const std::vector<uint8_t> kNew = Block(42);
const std::string kNewBytes(kNew.begin(), kNew.end());

// One way for a save to go wrong, or to take another route. Prepare runs once the files exist and
// before the save starts. The length of Codes is part of the expectation: {5} is a create refused
// outright, {0, 101, 0} a failed write followed by a clean close, and {0, 0, 101} a save that
// failed while being closed.
struct FaultCase {
  const char* Name;
  std::function<void(MemoryFileSystem&)> Prepare;
  std::vector<int> Codes;  // create, write and close, as far as the save got
  std::string Left;        // what the file holds afterwards
  bool Root = false;
  uint32_t Mode = 0640;  // the file's mode afterwards
};

// FONT.FNT holds kOld (mode 0640) unless the case puts kOldLong there.
const std::vector<FaultCase> kFaultCases = {
    {"the disk fills during the write",
     [](MemoryFileSystem& host) { host.SpaceLeft = 1000; },
     {0, 101, 0},
     kOld},
    {"no free inode for the replacement",
     [](MemoryFileSystem& host) { host.EntriesLeft = 0; },
     {5},
     kOld},
    {"no free inode and no unnamed files",
     [](MemoryFileSystem& host) {
       // A named replacement needs a free inode just as an unnamed one does, so the second route
       // fails too. The save is refused with 5 and is not tried in place, although the old file is
       // writable.
       host.EntriesLeft = 0;
       host.UnnamedFiles = false;
     },
     {5},
     kOld},
    {"an I/O error making the replacement",
     [](MemoryFileSystem& host) {
       // An I/O error is no reason to write in place either: the create gives 5 and the old file
       // is left alone.
       host.Fail({HostCall::OpenUnnamed, EIO});
     },
     {5},
     kOld},
    {"too many open files",
     [](MemoryFileSystem& host) {
       // This error keeps a code of its own, 4, which is DOS's too many open files.
       host.Fail({HostCall::OpenUnnamed, EMFILE});
     },
     {4},
     kOld},
    {"a quota reached while writing",
     [](MemoryFileSystem& host) {
       host.Fail({HostCall::Write, EDQUOT});
     },
     {0, 101, 0},
     kOld},
    {"an I/O error on the sync",
     [](MemoryFileSystem& host) {
       // The 101 comes from the write and not from the close, so the record is synced as part of
       // WriteRecord.
       host.Fail({HostCall::Sync, EIO});
     },
     {0, 101, 0},
     kOld},
    {"an I/O error on the close",
     [](MemoryFileSystem& host) {
       // The old file survives a failed close because the replacement has not taken its name by
       // then; the error is reported by CloseFile.
       host.Fail({HostCall::Close, EIO, "/drive"});
     },
     {0, 0, 101},
     kOld},
    {"the unnamed replacement cannot be named: copied into a named one",
     [](MemoryFileSystem& host) {
       // The record is already complete in the unnamed file, so it can be copied to a temporary
       // name and renamed from there. The program sees an ordinary success.
       host.Fail({HostCall::LinkUnnamed, ENOENT});
     },
     {0, 0, 0},
     kNewBytes},
    {"the unnamed replacement can neither be named nor copied",
     [](MemoryFileSystem& host) {
       // Two faults are needed: the first stops the unnamed file from getting a name, and the
       // second stops the temporary file that the copy would go to.
       host.Fail({HostCall::LinkUnnamed, EIO});
       host.Fail({HostCall::Open, EIO, ".tmp"});
     },
     {0, 0, 101},
     kOld},
    {"an I/O error on the rename",
     [](MemoryFileSystem& host) {
       // The rename is the step that swaps old for new, so a failure here leaves the old file
       // whole, and the temporary name has to be removed.
       host.Fail({HostCall::Rename, EIO});
     },
     {0, 0, 101},
     kOld},
    {"a read-only mount",
     [](MemoryFileSystem& host) { host.ReadOnlyMounts = {"/drive"}; },
     {5},
     kOld},
    {"a file nobody may write",
     [](MemoryFileSystem& host) { host.SetMode("/drive/FONT.FNT", 0444); },
     {5},
     kOld,
     false,
     0444},
    {"a file nobody may write, as root",
     [](MemoryFileSystem& host) { host.SetMode("/drive/FONT.FNT", 0444); },
     {5},
     kOld,
     true,
     0444},
    {"no unnamed files: a named replacement",
     [](MemoryFileSystem& host) { host.UnnamedFiles = false; },
     {0, 0, 0},
     kNewBytes},
    {"no unnamed files, the disk fills",
     [](MemoryFileSystem& host) {
       // Here the half-written replacement has a name in the folder, so giving up the save must
       // also remove it.
       host.UnnamedFiles = false;
       host.SpaceLeft = 1000;
     },
     {0, 101, 0},
     kOld},
    {"a read-only folder: written in place",
     [](MemoryFileSystem& host) { host.SetMode("/drive", 0555); },
     {0, 0, 0},
     kNewBytes},
    {"a read-only folder, a longer file: written in place and cut",
     [](MemoryFileSystem& host) {
       // Puts the 20000-byte contents in place of kOld. An in-place write covers just the start of
       // them, and without the cut the rest of the old bytes would follow the new record.
       host.AddFile("/drive/FONT.FNT", kOldLong, 0640);
       host.SetMode("/drive", 0555);
     },
     {0, 0, 0},
     kNewBytes},
    {"a folder nobody may write, as root: written in place",
     [](MemoryFileSystem& host) { host.SetMode("/drive", 0555); },
     {0, 0, 0},
     kNewBytes,
     true},
    {"a read-only folder, the disk fills: the old bytes back",
     [](MemoryFileSystem& host) {
       // Writing in place touches the one copy on the disk, so after the failure the old bytes
       // have to be put back before the write returns its 101.
       host.SetMode("/drive", 0555);
       host.SpaceLeft = 4096;
     },
     {0, 101, 0},
     kOld},
    {"a read-only folder, the cut fails: the old bytes back",
     [](MemoryFileSystem& host) {
       host.AddFile("/drive/FONT.FNT", kOldLong, 0640);
       host.SetMode("/drive", 0555);
       // The write gives 0 and the close 101, so the cut belongs to the close. By then the new
       // record is in the file, and the old bytes must be restored from what was read before.
       host.Fail({HostCall::Truncate, EIO, "", 0, 1});
     },
     {0, 0, 101},
     kOldLong},
    {"a read-only folder, the sync fails: the old bytes back",
     [](MemoryFileSystem& host) {
       host.SetMode("/drive", 0555);
       // As with a replacement, the sync counts as part of the write; in place, its failure also
       // means putting the old bytes back.
       host.Fail({HostCall::Sync, EIO, "", 0, 1});
     },
     {0, 101, 0},
     kOld},
    {"a read-only folder, the old bytes cannot be read",
     [](MemoryFileSystem& host) {
       // Without a copy of the old bytes there would be nothing to restore after a failure, so the
       // write gives 101 and leaves the file as it was.
       host.SetMode("/drive", 0555);
       host.Fail({HostCall::ReadAt, EIO});
     },
     {0, 101, 0},
     kOld},
    {"a read-only folder, the file itself may not be written",
     [](MemoryFileSystem& host) {
       host.SetMode("/drive", 0555);
       // Neither route is open now: the folder takes no replacement and the file may not be
       // written in place.
       host.SetMode("/drive/FONT.FNT", 0444);
     },
     {5},
     kOld,
     false,
     0444},
};

TEST_F(TwinServicesTest, AFailedSaveNeverDestroysTheFile) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a host of its own, so that faults, modes and open descriptors cannot leak
    // into the next one.
    MemoryFileSystem host;
    host.AddFile("/drive/FONT.FNT", kOld, 0640);
    host.AddFile("/drive/OTHER.FNT", "other");
    host.Root = c.Root;
    // Runs after the two files are added, because some cases change FONT.FNT or its mode.
    c.Prepare(host);
    // Every step that changes a file runs while the signals that end the process wait.
    int unheldChanges = 0;
    // The hook sees each host call just before it happens. It counts changes made with no hold in
    // force and leaves the judgement to the end, so the save runs on undisturbed.
    host.BeforeCall = [&](HostCall call, const std::filesystem::path&) {
      const bool changes = call == HostCall::Write || call == HostCall::Truncate ||
                           call == HostCall::Rename || call == HostCall::LinkUnnamed;
      if (changes && host.TerminationHolds() == 0) ++unheldChanges;
    };
    // Built over this case's host and not the fixture's; view has to outlive dos, which works
    // through it.
    DosFileSystem view(host);
    view.ClearDrives();
    view.MapDrive('C', "/drive");
    DosServices dos(view, keys_, console_, "C:\\KALDIR");

    DosFile file;
    std::vector<int> codes;
    dos.CreateForWrite(file, "C:\\FONT.FNT", kRecord, IoManner::Quiet);
    codes.push_back(dos.TakeIoResult());
    // A refused create leaves nothing to write or close, so codes stays at one entry. After a
    // failed write the close still runs, as it must give back the descriptor and the hold.
    if (codes.back() == 0) {
      dos.WriteRecord(file, kNew.data(), IoManner::Quiet);
      codes.push_back(dos.TakeIoResult());
      dos.CloseFile(file, IoManner::Quiet);
      codes.push_back(dos.TakeIoResult());
    }
    // The faults and the folder's mode are lifted before the checks look at what the save left.
    host.ClearFaults();
    host.SetMode("/drive", 0755);
    EXPECT_EQ(codes, c.Codes);
    EXPECT_EQ(host.FileBytes("/drive/FONT.FNT"), c.Left);
    EXPECT_EQ(host.Info("/drive/FONT.FNT")->Mode, c.Mode);
    EXPECT_EQ(host.FileBytes("/drive/OTHER.FNT"), "other");
    // The exact list rules out a leftover temporary file, under whatever name, and a missing
    // FONT.FNT.
    EXPECT_EQ(host.Names("/drive"), (std::vector<std::string>{"FONT.FNT", "OTHER.FNT"}));
    // Each outcome, a refused create included, must end with no descriptor open and no hold in
    // force.
    EXPECT_EQ(host.OpenDescriptors(), 0u);
    EXPECT_EQ(host.TerminationHolds(), 0);
    EXPECT_EQ(unheldChanges, 0);
  }
}

TEST_F(TwinServicesTest, ANewFileTakesItsNameOnlyWhenWhole) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed replacement" : "named replacement");
    host_.UnnamedFiles = unnamed;
    // The first pass leaves NEW.FNT behind, and the second must again start from a folder without
    // it.
    host_.Remove("/drive/NEW.FNT");
    std::vector<std::vector<std::string>> seen;
    host_.BeforeCall = [&](HostCall call, const std::filesystem::path&) {
      // One snapshot of the folder just before the record is written and one just before the
      // rename; the size check below expects exactly these two.
      if (call == HostCall::Write || call == HostCall::Rename)
        seen.push_back(host_.Names("/drive"));
    };
    EXPECT_EQ(Save("C:\\NEW.FNT", kNew), (std::vector<int>{0, 0, 0}));
    // The hook refers to seen, which ends with this pass, so it must not stay installed.
    host_.BeforeCall = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    // While the record is written, the folder shows no new name when the host has unnamed
    // files, and only the temporary name otherwise; just before the rename, the temporary one.
    EXPECT_EQ(seen[0].size(), unnamed ? 0u : 1u);
    ASSERT_EQ(Leftovers(seen[1]).size(), 1u);
    EXPECT_EQ(host_.Names("/drive"), std::vector<std::string>{"NEW.FNT"});
    EXPECT_EQ(host_.FileBytes("/drive/NEW.FNT"), kNewBytes);
    EXPECT_EQ(host_.Info("/drive/NEW.FNT")->Mode, 0644u);  // 0666 less the umask
  }
}

TEST_F(TwinServicesTest, AFileReplacedBetweenCalls) {
  struct Case {
    const char* Name;
    HostCall When;         // the call before which another program changes the file
    std::string NewThing;  // "fifo" or the bytes of a new file
    std::vector<int> Codes;
    std::optional<std::string> Left;
  };
  // In the first row the other program's "newer" is lost, as the rename replaces whatever bears
  // the name at that moment. In the second the file turns into a pipe after it has been looked at,
  // so the refusal must hold at the open itself; a pipe has no bytes, hence nullopt.
  const Case cases[] = {
      {"a new file before the rename: the save still wins",
       HostCall::Rename,
       "newer",
       {0, 0, 0},
       kNewBytes},
      {"a pipe before the in-place open: refused without waiting",
       HostCall::Open,
       "fifo",
       {5},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    host_.AddFile("/drive/FONT.FNT", kOld);
    // The read-only folder steers the second row to the in-place route, which is the one that
    // opens FONT.FNT itself.
    host_.SetMode("/drive", c.When == HostCall::Open ? 0555 : 0755);
    bool done = false;
    host_.BeforeCall = [&](HostCall call, const std::filesystem::path& path) {
      // The swap happens once. Without the flag a further call of the same kind would change the
      // file again.
      if (done || call != c.When) return;
      // Opens of other paths are passed over, so the swap falls just before the font file is
      // opened.
      if (call == HostCall::Open && path.filename() != "FONT.FNT") return;
      done = true;
      host_.Remove("/drive/FONT.FNT");
      if (c.NewThing == "fifo") {
        host_.AddSpecial("/drive/FONT.FNT", HostFileType::Fifo);
      } else {
        host_.AddFile("/drive/FONT.FNT", c.NewThing);
      }
    };
    EXPECT_EQ(Save("C:\\FONT.FNT", kNew), c.Codes);
    host_.BeforeCall = nullptr;
    host_.SetMode("/drive", 0755);
    // Without this, a save that never made the awaited call could pass with the file unchanged by
    // anyone else.
    EXPECT_TRUE(done);
    EXPECT_EQ(host_.FileBytes("/drive/FONT.FNT"), c.Left);
    // The twin records a call that would have waited on a real host, so waiting shows as a failed
    // check and not as a hang.
    EXPECT_FALSE(host_.WouldHaveBlocked);
    EXPECT_EQ(Leftovers(host_.Names("/drive")), std::vector<std::string>{});
    EXPECT_EQ(host_.OpenDescriptors(), 0u);
  }
}

TEST_F(TwinServicesTest, SpecialFilesNeverWait) {
  host_.AddSpecial("/drive/PIPE.FNT", HostFileType::Fifo);
  host_.AddSpecial("/drive/SOCK.FNT", HostFileType::Socket);
  host_.AddSpecial("/drive/NULL.FNT", HostFileType::CharDevice);
  host_.AddSpecial("/drive/FULL.FNT", HostFileType::CharDevice, true);
  host_.AddFolder("/drive/DIR.FNT");
  struct Case {
    const char* DosName;
    int LoadCode;
    std::vector<int> SaveCodes;
  };
  // Pipes, sockets and folders are refused with 5 both ways. The two devices open for loading and
  // accept a create; they differ in the write, where the full one gives 101 and its close still 0.
  const Case cases[] = {
      {"C:\\PIPE.FNT", 5, {5}},       {"C:\\SOCK.FNT", 5, {5}},         {"C:\\DIR.FNT", 5, {5}},
      {"C:\\NULL.FNT", 0, {0, 0, 0}}, {"C:\\FULL.FNT", 0, {0, 101, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.DosName);
    DosFile file;
    dos_.OpenExisting(file, c.DosName, kRecord, IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.LoadCode);
    if (file.IsOpen()) {
      std::vector<uint8_t> block(kRecord);
      dos_.ReadRecord(file, block.data(), IoManner::Quiet);
      EXPECT_EQ(dos_.TakeIoResult(), 100);  // a device with nothing to read
      dos_.CloseFile(file, IoManner::Quiet);
      EXPECT_EQ(dos_.TakeIoResult(), 0);
    }
    EXPECT_EQ(Save(c.DosName, kNew), c.SaveCodes);
  }
  EXPECT_FALSE(host_.WouldHaveBlocked);
  EXPECT_EQ(host_.OpenDescriptors(), 0u);
  // The same five names show that no device or pipe was replaced by a file and that no temporary
  // name was left.
  EXPECT_EQ(host_.Names("/drive"),
            (std::vector<std::string>{"DIR.FNT", "FULL.FNT", "NULL.FNT", "PIPE.FNT", "SOCK.FNT"}));
}

TEST_F(TwinServicesTest, HaltAbandonsTheUnfinishedSave) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed replacement" : "named replacement");
    host_.UnnamedFiles = unnamed;
    host_.AddFile("/drive/FONT.FNT", kOld);
    DosFile file;
    dos_.CreateForWrite(file, "C:\\FONT.FNT", kRecord, IoManner::Quiet);
    ASSERT_EQ(dos_.TakeIoResult(), 0);
    dos_.WriteRecord(file, kNew.data(), IoManner::Quiet);
    // The hold taken for the save outlasts the write. It is given up by the close or, as here, by
    // the halt, which the last check confirms.
    EXPECT_EQ(host_.TerminationHolds(), 1);
    EXPECT_EQ(testing::HaltCode([&] { dos_.Halt(4); }), 4);
    // The whole record was written before the halt, yet it does not count as saved: only a close
    // gives it the file's name.
    EXPECT_EQ(host_.FileBytes("/drive/FONT.FNT"), kOld);
    EXPECT_EQ(host_.Names("/drive"), std::vector<std::string>{"FONT.FNT"});
    EXPECT_EQ(host_.OpenDescriptors(), 0u);
    EXPECT_EQ(host_.TerminationHolds(), 0);
  }
}

TEST_F(TwinServicesTest, FailedLoadsGiveTheirCodes) {
  host_.AddFile("/drive/SHORT.FNT", Pattern(kRecord - 1, 3));
  host_.AddFile("/drive/GOOD.FNT", Pattern(kRecord, 4));
  host_.AddFile("/drive/LOCKED.FNT", Pattern(kRecord, 5), 0444);
  struct Case {
    const char* Name;
    const char* DosName;
    std::optional<HostFault> Fault;
    int OpenCode;
    int ReadCode;
  };
  // A short file and an I/O error give the same 100, so the program cannot tell them apart by
  // code. For a refused open the ReadCode of 0 is a filler, since the loop moves on before
  // reading.
  const Case cases[] = {
      {"a short file", "C:\\SHORT.FNT", std::nullopt, 0, 100},
      {"an I/O error while reading", "C:\\GOOD.FNT", HostFault{HostCall::Read, EIO}, 0, 100},
      {"permission denied", "C:\\GOOD.FNT", HostFault{HostCall::Open, EACCES}, 5, 0},
      {"too many open files", "C:\\GOOD.FNT", HostFault{HostCall::Open, EMFILE}, 4, 0},
      {"the read-only attribute", "C:\\LOCKED.FNT", std::nullopt, 5, 0},
      {"a missing file", "C:\\NONE.FNT", std::nullopt, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fault left from the row before would spoil this one, for example the Read error in the
    // open that should fail with EACCES.
    host_.ClearFaults();
    if (c.Fault) host_.Fail(*c.Fault);
    DosFile file;
    dos_.OpenExisting(file, c.DosName, kRecord, IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.OpenCode);
    if (!file.IsOpen()) continue;
    std::vector<uint8_t> block(kRecord);
    dos_.ReadRecord(file, block.data(), IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.ReadCode);
    dos_.CloseFile(file, IoManner::Fatal);
  }
  // Counts over all the rows, so a descriptor lost in a refused open would show here.
  EXPECT_EQ(host_.OpenDescriptors(), 0u);
}

// A close that fails ends the program (the close is fatal where the program makes it so); the
// report gives the host's reason, and the old file and the folder are as they were.
TEST_F(TwinServicesTest, AFatalCloseReportsTheHostsReasonAndKeepsTheFile) {
  struct Case {
    const char* Name;
    HostFault Fault;
    int Code;
    std::string Report;
  };
  // The reason in brackets is the host call that failed and the system's text for its error, taken
  // from strerror so that it matches the library in use. A refused rename, EPERM, still gives 101
  // and not the 5 of a refused create.
  const Case cases[] = {
      {"the rename fails",
       {HostCall::Rename, EIO},
       101,
       "KALDIR: CloseFile \"C:\\FONT.FNT\" failed with DOS error 101 (rename: " +
           std::string(std::strerror(EIO)) + ")\n"},
      {"the close fails",
       {HostCall::Close, ENOSPC},
       101,
       "KALDIR: CloseFile \"C:\\FONT.FNT\" failed with DOS error 101 (close: " +
           std::string(std::strerror(ENOSPC)) + ")\n"},
      {"the rename is refused",
       {HostCall::Rename, EPERM},
       101,
       "KALDIR: CloseFile \"C:\\FONT.FNT\" failed with DOS error 101 (rename: " +
           std::string(std::strerror(EPERM)) + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    host_.AddFile("/drive/FONT.FNT", kOld);
    host_.ClearFaults();
    // The report is compared as a whole, so text from the row before must be gone.
    console_.Errors.clear();
    DosFile file;
    dos_.CreateForWrite(file, "C:\\FONT.FNT", kRecord, IoManner::Quiet);
    ASSERT_EQ(dos_.TakeIoResult(), 0);
    dos_.WriteRecord(file, kNew.data(), IoManner::Quiet);
    ASSERT_EQ(dos_.TakeIoResult(), 0);
    // Planted after the write has succeeded, so that the fault meets the closing steps and not the
    // create or the write.
    host_.Fail(c.Fault);
    // A fatal close that fails halts the program instead of storing a result, so its code is
    // caught by HaltCode and not by TakeIoResult.
    EXPECT_EQ(testing::HaltCode([&] { dos_.CloseFile(file, IoManner::Fatal); }), c.Code);
    EXPECT_EQ(console_.Errors, c.Report);
    EXPECT_EQ(host_.FileBytes("/drive/FONT.FNT"), kOld);
    EXPECT_EQ(host_.Names("/drive"), std::vector<std::string>{"FONT.FNT"});
    EXPECT_EQ(host_.OpenDescriptors(), 0u);
    EXPECT_EQ(host_.TerminationHolds(), 0);
  }
}

}  // namespace
}  // namespace kaldir
