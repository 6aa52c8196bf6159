/*
 * Runs the whole program from its entry to its end and checks what it leaves: exit code, console
 * text, current directory, video mode and memory blocks. `ProgramRun` lays out host folders as
 * drive C:, remembers the process's working directory and builds the harness. A test then sets the
 * DOS start directory, hands its keys to `Run` and inspects the harness afterwards. The DOS
 * current directory and the process's working directory have to move together, during the run and
 * after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_harness.hpp"
#include "app/editor.hpp"
#include "app/load_save_fixture.hpp"
#include "app/screen_checks.hpp"

namespace kaldir {
namespace {

using testing::AppHarness;
using testing::FolderEntries;
using testing::HostFolder;
using testing::KeySequence;

namespace fs = std::filesystem;

// One whole run of the program over a fresh drive C: holding the folders a test names; the
// process's working directory is given back at the end.
class ProgramRun {
 public:
  // The member initialisers run before this body, so the working directory is already saved when
  // the harness is built. The folders are created before the harness is given their parent as its
  // drive. A name may contain '/' to nest folders, since create_directories also makes the missing
  // parents.
  explicit ProgramRun(const std::string& programPath,
                      const std::vector<std::string>& hostFolders = {"KALDIR", "WORK"},
                      AdapterClass adapterClass = AdapterClass::Vga) {
    for (const std::string& folder : hostFolders) fs::create_directories(Folder.Path / folder);
    harness_ = std::make_unique<AppHarness>(Folder.Path.string(), programPath, adapterClass);
  }
  // The body runs before the members are destroyed, so the process has left the test's folder by
  // the time `Folder` goes.
  ~ProgramRun() { fs::current_path(savedWorkingDir_); }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  AppHarness& H() { return *harness_; }
  DosFileSystem& Dos() { return harness_->FileSystem; }
  // Queues the keys, then runs the machine until it ends. The result is the exit code: 0 when the
  // program leaves through Esc, 3 when the keys run out first.
  int Run(const KeySequence& keys) {
    harness_->Keys.Then(keys);
    return harness_->M().Run();
  }
  // The process's working directory is the folder the DOS current directory shows.
  bool WorkingDirFollowsDos() {
    // Compares the directories themselves, not their spelling, so a symbolic link in the host path
    // makes no difference.
    return fs::equivalent(fs::current_path(), harness_->FileSystem.CurrentHostDir());
  }

  HostFolder Folder;

 private:
  fs::path savedWorkingDir_ = fs::current_path();
  std::unique_ptr<AppHarness> harness_;
};

// The three escaped bytes are the UTF-8 form of U+25A0, a black square.
const std::string kFarewell = "\nKALDIR \xE2\x96\xA0 Another Orbalon utility\n\n";

TEST(ProgramEntryTest, EscShutsDownAndSaysGoodbye) {
  ProgramRun run("C:\\KALDIR\\KALDIR.EXE");
  // Starting outside the program's folder makes the return to the start directory visible at the
  // end.
  ASSERT_EQ(run.Dos().ChangeDir("C:\\WORK"), 0);
  // An edit that is never saved.
  EXPECT_EQ(run.Run(KeySequence().Type("e").Space().Enter().Esc()), 0);

  EXPECT_EQ(run.H().Output.Output, kFarewell);
  EXPECT_EQ(run.H().Output.Errors, "");
  EXPECT_EQ(run.H().M().Dos.OutstandingBlocks(), 0u);
  EXPECT_TRUE(run.H().Ed().State.FontImage.Empty());
  EXPECT_EQ(run.H().M().Bios.CurrentMode(), kTextMode);
  EXPECT_EQ(run.Dos().GetCurrentDir(0), "C:\\WORK");
  EXPECT_TRUE(run.WorkingDirFollowsDos());
  // The edit was accepted in the editor but not saved, so no file may have appeared beside the
  // program.
  EXPECT_TRUE(FolderEntries(run.Folder.Path / "KALDIR").empty());
}

TEST(ProgramEntryTest, ProgramDirectoryIsCurrentWhileItRuns) {
  // The length is 10 + 30 + 1 + 30 + 1 + 30 = 102 characters; the start directory below has 8 + 40
  // + 1 + 40 = 89.
  const std::string longProgramDir = "C:\\KALDIR\\" + std::string(30, 'A') + "\\" +
                                     std::string(30, 'B') + "\\" + std::string(30, 'C');
  const std::string longStartDir =
      "C:\\WORK\\" + std::string(40, 'D') + "\\" + std::string(40, 'E');
  struct Case {
    const char* Name;
    std::string ProgramPath;
    std::vector<std::string> HostFolders;
    bool DriveD;           // D: is mapped and current at start
    std::string StartOnC;  // the current directory of C: at start
    // The directory as the editor state holds it: upper-cased and without a closing backslash, so
    // a program in the root gives "C:".
    std::string ProgramDir;
    std::string DuringRun;  // the current directory of the current drive while it runs
    std::string AfterRun;
  };
  // In the national letters case the DOS bytes 0x9B and 0x86 name the host folder spelled with ø
  // and å in UTF-8, and upper-case to 0x9D and 0x8F. In the root case C: becomes current but stays
  // in C:\WORK, and D: is current again afterwards.
  const Case cases[] = {
      {"program folder",
       "C:\\KALDIR\\KALDIR.EXE",
       {"KALDIR", "WORK"},
       false,
       "C:\\WORK",
       "C:\\KALDIR",
       "C:\\KALDIR",
       "C:\\WORK"},
      {"lower-case path is upper-cased",
       "c:\\kaldir\\kaldir.exe",
       {"kaldir", "WORK"},
       false,
       "C:\\WORK",
       "C:\\KALDIR",
       "C:\\kaldir",
       "C:\\WORK"},
      {"national letters are upper-cased too",
       "C:\\f\x9Bnt\x86\\KALDIR.EXE",
       {"f\xC3\xB8nt\xC3\xA5", "WORK"},
       false,
       "C:\\WORK",
       "C:\\F\x9DNT\x8F",
       "C:\\f\x9Bnt\x86",
       "C:\\WORK"},
      {"program in a root makes only its drive current",
       "C:\\KALDIR.EXE",
       {"WORK", "DDRIVE"},
       true,
       "C:\\WORK",
       "C:",
       "C:\\WORK",
       "D:\\"},
      {"directories longer than 79 characters are kept whole",
       longProgramDir + "\\KALDIR.EXE",
       {longProgramDir.substr(3), longStartDir.substr(3)},
       false,
       longStartDir,
       longProgramDir,
       longProgramDir,
       longStartDir},
      {"a path without a backslash keeps the current directory",
       "KALDIR.EXE",
       {"WORK"},
       false,
       "C:\\WORK",
       "C:\\WORK",
       "C:\\WORK",
       "C:\\WORK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_GT(longProgramDir.size(), 79u);
    ASSERT_GT(longStartDir.size(), 79u);
    // Each case runs twice on a fresh drive: stopped in the main loop, to see the directory during
    // the run, and left through Esc, to see it given back.
    for (bool toEsc : {false, true}) {
      SCOPED_TRACE(toEsc ? "to Esc" : "stopped in the main loop");
      std::vector<std::string> folders;
      for (std::string folder : c.HostFolders) {
        // Turns the DOS separators into '/' so that the host makes nested folders; the loop works
        // on a copy because the table is const.
        for (char& ch : folder) ch = ch == '\\' ? '/' : ch;
        folders.push_back(folder);
      }
      ProgramRun run(c.ProgramPath, folders);
      ASSERT_EQ(run.Dos().ChangeDir(c.StartOnC), 0);
      // Comes after the change on C:, so that D: ends up as the current drive while C: keeps
      // C:\WORK as its own directory.
      if (c.DriveD) {
        run.Dos().MapDrive('D', run.Folder.Path / "DDRIVE");
        ASSERT_EQ(run.Dos().ChangeDir("D:\\"), 0);
      }
      const std::string startDir = run.Dos().GetCurrentDir(0);
      // Guards the table: what is expected after the run must be exactly where the run started.
      ASSERT_EQ(startDir, c.AfterRun);

      // When the keys run out the program halts where it is, in the main loop.
      const int exitCode = run.Run(toEsc ? KeySequence().Esc() : KeySequence());
      EXPECT_EQ(exitCode, toEsc ? 0 : 3);
      EXPECT_EQ(run.H().Ed().State.ProgramDir, c.ProgramDir);
      EXPECT_EQ(run.H().Ed().State.StartDir, startDir);
      // A halted run never reaches the code that gives the directory back, so it still shows the
      // directory in use.
      EXPECT_EQ(run.Dos().GetCurrentDir(0), toEsc ? c.AfterRun : c.DuringRun);
      EXPECT_TRUE(run.WorkingDirFollowsDos());
      EXPECT_EQ(run.H().M().Dos.OutstandingBlocks(), 0u);
      EXPECT_EQ(run.H().Output.Output, toEsc ? kFarewell : "");
    }
  }
}

TEST(ProgramEntryTest, WithoutVgaTheProgramSaysSoAndEnds) {
  struct Case {
    const char* Name;
    AdapterClass Adapter;
  };
  const Case cases[] = {{"no EGA-class adapter", AdapterClass::None},
                        {"an EGA without VGA", AdapterClass::EgaOnly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ProgramRun run("C:\\KALDIR\\KALDIR.EXE", {"KALDIR", "WORK"}, c.Adapter);
    ASSERT_EQ(run.Dos().ChangeDir("C:\\WORK"), 0);
    const fs::path workingDir = fs::current_path();
    // The log has to be on before the run, or the loop below would have no requests to look at.
    run.H().M().Bios.SetRequestLog(true);
    EXPECT_EQ(run.Run(KeySequence().Esc()), 0);

    EXPECT_EQ(run.H().Output.Output, "\rKALDIR requires VGA card\r\n");
    EXPECT_EQ(run.Dos().GetCurrentDir(0), "C:\\WORK");
    EXPECT_EQ(fs::current_path(), workingDir);
    EXPECT_EQ(run.H().M().Dos.OutstandingBlocks(), 0u);
    EXPECT_EQ(run.H().M().Bios.CurrentMode(), kTextMode);
    // Without this check an empty log would let the loop below pass without testing anything.
    EXPECT_FALSE(run.H().M().Bios.Requests().empty());
    for (const BiosRegisters& request : run.H().M().Bios.Requests()) {
      // AH = 0 is the BIOS video function that sets a mode; the other requests, such as asking for
      // the adapter, are allowed.
      EXPECT_NE(request.AH(), 0x00) << "a video mode was set";
    }
    // The key was never read.
    EXPECT_EQ(run.H().Keys.Keys.size(), 1u);
  }
}

}  // namespace
}  // namespace kaldir
