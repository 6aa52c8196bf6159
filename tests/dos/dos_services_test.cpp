// The DOS services apart from files: keys, console, memory blocks, directories, fatal ends.

#include "dos/dos_services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_fixture.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using testing::Block;
using testing::DosServicesTest;
using testing::FolderEntries;
using testing::HaltCode;
using testing::kRecord;
using testing::ModeOf;
using testing::Pattern;
using testing::ReadHostFile;
using testing::WriteHostFile;

TEST_F(DosServicesTest, ReadsExtendedKeysInTwoSteps) {
  keys_.Keys = {{'a', 0}, {0, scan::kUp}, {'Z', 30}, {0, scan::kDown}, {0, scan::kF1}, {13, 0}};
  std::vector<KeyPress> pairs;
  for (int i = 0; i < 4; ++i) pairs.push_back(dos_.ReadKeyPair());
  // A key with a character comes with scan code 0, whatever the source gave.
  const std::vector<KeyPress> expectedPairs{{'a', 0}, {0, 72}, {'Z', 0}, {0, 80}};
  EXPECT_EQ(pairs, expectedPairs);

  // ReadKey alone: the scan code comes on the next call without asking the source.
  const std::vector<int> singles{dos_.ReadKey(), dos_.ReadKey(), dos_.ReadKey()};
  EXPECT_EQ(singles, (std::vector<int>{0, scan::kF1, 13}));
  // Six presses make six requests. Each of the four pairs takes one press, and the three single
  // reads take two, because the F1 press serves both its 0 and its scan code.
  EXPECT_EQ(keys_.Requests, std::vector<std::string>(6, "next"));
}

TEST_F(DosServicesTest, TellsTheListenerBeforeEachWaitForAKey) {
  keys_.Keys = {{'a', 0}, {0, scan::kUp}};
  // The listener writes into the same list as the key source, so one sequence shows that every
  // wait comes before its request.
  dos_.SetKeyWaitListener([this] { keys_.Requests.push_back("wait"); });
  EXPECT_EQ(dos_.ReadKeyPair(), (KeyPress{'a', 0}));
  // The scan code of an extended key is already there: no second wait for it.
  EXPECT_EQ(dos_.ReadKeyPair(), (KeyPress{0, scan::kUp}));
  // With the queue empty, the wait is still announced and the source still asked. Only its empty
  // answer leads to EndOfKeys, whose 7 becomes the exit code.
  EXPECT_EQ(HaltCode([&] { dos_.ReadKey(); }), 7);
  EXPECT_EQ(keys_.Requests,
            (std::vector<std::string>{"wait", "next", "wait", "next", "wait", "next", "end"}));
}

TEST_F(DosServicesTest, EndOfKeysEndsTheProgramWithTheSourcesCode) {
  keys_.Keys = {{0, scan::kLeft}};
  // One press feeds both single reads, so the second "next" in the list belongs to the pair read
  // that finds nothing.
  EXPECT_EQ(dos_.ReadKey(), 0);
  EXPECT_EQ(dos_.ReadKey(), scan::kLeft);
  EXPECT_EQ(HaltCode([&] { dos_.ReadKeyPair(); }), 7);
  EXPECT_EQ(keys_.Requests, (std::vector<std::string>{"next", "next", "end"}));
}

TEST_F(DosServicesTest, WritesConsoleLinesInUtf8) {
  struct Case {
    const char* name;
    Text text;
    std::string output;
  };
  // Bytes above 0x7F come out as UTF-8, such as 0x9B as ø, while carriage returns and newlines
  // inside the text pass unchanged. WriteLine adds one newline of its own, so the farewell, which
  // already ends in one, ends in two.
  const Case cases[] = {
      {"message framed by carriage returns", "\rKALDIR requires VGA card\r",
       "\rKALDIR requires VGA card\r\n"},
      {"farewell with the square", "\nKALDIR \xfe Another Orbalon utility\n",
       "\nKALDIR ■ Another Orbalon utility\n\n"},
      {"national letters", "S\x9b\x9d\x86", "SøØå\n"},
      {"empty line", "", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.Output.clear();
    dos_.WriteLine(c.text);
    EXPECT_EQ(console_.Output, c.output);
  }
  EXPECT_EQ(console_.Errors, "");
}

TEST_F(DosServicesTest, ClearsOnlyATerminal) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
    console_.Output.clear();
    console_.Terminal = terminal;
    dos_.ClearTextScreen();
    // The first sequence erases the screen but does not move the cursor; the second puts it in the
    // top left corner.
    EXPECT_EQ(console_.Output, terminal ? "\x1b[2J\x1b[H" : "");
  }
}

TEST_F(DosServicesTest, FailedConsoleWriteIsFatal) {
  console_.FailWrites = true;
  EXPECT_EQ(HaltCode([&] { dos_.WriteLine("KALDIR"); }), 101);
  // The report goes to the error output, which still takes text while FailWrites is set.
  EXPECT_EQ(console_.Errors, "KALDIR: WriteLine failed with DOS error 101\n");
}

TEST_F(DosServicesTest, CountsBlocksAndFailsBeyondTheLimit) {
  uint8_t* font = dos_.AllocBlock(kRecord);
  uint8_t* spans = dos_.AllocBlock(82);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(spans, nullptr);
  EXPECT_EQ(dos_.OutstandingBlocks(), 2u);
  // A new block comes filled with zeros.
  EXPECT_EQ(std::count(font, font + kRecord, 0), kRecord);
  dos_.FreeBlock(spans, 82);
  dos_.FreeBlock(font, kRecord);
  EXPECT_EQ(dos_.OutstandingBlocks(), 0u);

  // The limit covers the sum of the blocks in use. One block of 82 bytes fits in 100, but a second
  // would make 164 and ends the program with code 8.
  dos_.SetBlockLimit(100);
  uint8_t* first = dos_.AllocBlock(82);
  EXPECT_EQ(HaltCode([&] { dos_.AllocBlock(82); }), 8);
  EXPECT_EQ(console_.Errors, "KALDIR: AllocBlock of 82 bytes failed with DOS error 8\n");
  // The refused request is not counted; only the first block is outstanding.
  EXPECT_EQ(dos_.OutstandingBlocks(), 1u);
  dos_.FreeBlock(first, 82);
  EXPECT_NE(dos_.AllocBlock(100), nullptr);  // freed memory is available again
}

TEST_F(DosServicesTest, FatalFailuresReportOneLineAndEnd) {
  struct Case {
    const char* name;
    std::function<void(DosServices&)> run;
    int code;
    std::string report;
  };
  // In each case the exit code is the DOS error named in the report. Names are reported in UTF-8,
  // so the byte 0x9B in the second path shows as ø.
  const Case cases[] = {
      {"change to a missing folder",
       [](DosServices& dos) { dos.ChangeDir("C:\\NONE", IoManner::Fatal); }, 3,
       "KALDIR: ChangeDir \"C:\\NONE\" failed with DOS error 3\n"},
      {"change to an unmapped drive",
       [](DosServices& dos) { dos.ChangeDir("G:\\\x9b", IoManner::Fatal); }, 15,
       "KALDIR: ChangeDir \"G:\\ø\" failed with DOS error 15\n"},
      {"open a missing file",
       [](DosServices& dos) {
         DosFile file;
         dos.OpenExisting(file, "C:\\NONE.FNT", kRecord, IoManner::Fatal);
       },
       2, "KALDIR: OpenExisting \"C:\\NONE.FNT\" failed with DOS error 2\n"},
      {"close a file never opened",
       [](DosServices& dos) {
         DosFile file;
         // Nothing has opened this file, so the name that the report quotes has to be set by hand.
         file.DosName = "C:\\X.FNT";
         dos.CloseFile(file, IoManner::Fatal);
       },
       6, "KALDIR: CloseFile \"C:\\X.FNT\" failed with DOS error 6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports add up in the console, and the same services run every case.
    console_.Errors.clear();
    EXPECT_EQ(HaltCode([&] { c.run(dos_); }), c.code);
    EXPECT_EQ(console_.Errors, c.report);
    EXPECT_EQ(fs::current_path(), startDir_);
  }
  // A fatal success leaves the quiet result alone.
  dos_.ChangeDir("C:\\NONE", IoManner::Quiet);
  // The quiet failure stores 3 first. The fatal call then succeeds without storing its own 0 over
  // it, so the 3 is still there to take.
  dos_.ChangeDir("C:\\", IoManner::Fatal);
  EXPECT_EQ(dos_.TakeIoResult(), 3);
}

TEST_F(DosServicesTest, ChangeDirMovesTheProcessAlong) {
  fs::create_directories(root_ / "Fonts" / "sub");
  // D: lies inside C:, so the same host folder has a DOS name on both drives.
  fileSystem_.MapDrive('D', root_ / "Fonts");
  struct Step {
    const char* dosPath;
    uint16_t code;
    const char* current;
    fs::path processDir;
    const char* processDirDos;  // by the innermost drive
  };
  // The steps build on each other, as each drive remembers its own folder. "D:SUB" starts from the
  // root of D: and takes the host's spelling, "sub"; a bare "C:" then returns to C:\Fonts, and a
  // later "D:" to D:\sub. The missing folder gives 3 and moves neither the DOS directory nor the
  // process.
  const Step steps[] = {
      {"C:\\FONTS", 0, "C:\\Fonts", root_ / "Fonts", "D:\\"},
      {"D:SUB", 0, "D:\\sub", root_ / "Fonts" / "sub", "D:\\sub"},
      {"C:", 0, "C:\\Fonts", root_ / "Fonts", "D:\\"},
      {"C:\\NONE", 3, "C:\\Fonts", root_ / "Fonts", "D:\\"},
      {"D:", 0, "D:\\sub", root_ / "Fonts" / "sub", "D:\\sub"},
      {"C:\\", 0, "C:\\", root_, "C:\\"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dosPath);
    dos_.ChangeDir(s.dosPath, IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), s.code);
    EXPECT_EQ(dos_.GetCurrentDir(0), s.current);
    EXPECT_EQ(fs::current_path(), s.processDir);
    EXPECT_EQ(WorkingDirDosPath(fileSystem_), s.processDirDos);
  }
}

TEST_F(DosServicesTest, KeepsLongPathsWhole) {
  struct Case {
    const char* name;
    std::size_t folderLength;
    std::size_t depth;
    std::size_t longerThan;
  };
  // The path is "C:" plus a backslash and a name for each level: 2 + 2 * 41 = 84 characters, then
  // 2 + 5 * 61 = 307.
  const Case cases[] = {
      {"longer than 79", 40, 2, 79},
      {"longer than 255", 60, 5, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dosPath = "C:";
    fs::path host = root_;
    for (std::size_t level = 0; level < c.depth; ++level) {
      // Each level has its own letter, so a lost or swapped level would show in the comparison.
      const std::string folder(c.folderLength, static_cast<char>('a' + level));
      dosPath += "\\" + folder;
      host /= folder;
    }
    fs::create_directories(host);
    ASSERT_GT(dosPath.size(), c.longerThan);

    dos_.ChangeDir(dosPath, IoManner::Fatal);
    EXPECT_EQ(dos_.GetCurrentDir(0), dosPath);
    EXPECT_EQ(fs::current_path(), host);
    EXPECT_EQ(WorkingDirDosPath(fileSystem_), dosPath);

    const std::string programPath = dosPath + "\\KALDIR";
    DosServices other(fileSystem_, keys_, console_, programPath);
    EXPECT_EQ(other.ProgramPath(), programPath);
    dos_.ChangeDir("C:\\", IoManner::Fatal);
  }
}

TEST(RunningProgramTest, DosFormOfTheExecutable) {
  const fs::path executable = fs::read_symlink("/proc/self/exe");
  // A file system with its default drives shows the host's root as C:, so /a/b is expected as
  // C:\a\b.
  std::string expected = "C:" + executable.string();
  std::replace(expected.begin(), expected.end(), '/', '\\');
  const DosFileSystem everything;
  EXPECT_EQ(RunningProgramDosPath(everything), expected);

  DosFileSystem ownFolder;
  ownFolder.ClearDrives();
  // The drive starts at the executable's own folder, so only the file name follows the drive's
  // root.
  ownFolder.MapDrive('P', executable.parent_path());
  EXPECT_EQ(RunningProgramDosPath(ownFolder), "P:\\" + executable.filename().string());

  DosFileSystem elsewhere;
  elsewhere.ClearDrives();
  // This drive does not contain the executable, so there is no DOS path to give.
  elsewhere.MapDrive('C', "/nonexistent-folder");
  EXPECT_EQ(RunningProgramDosPath(elsewhere), std::nullopt);
}

}  // namespace
}  // namespace kaldir
