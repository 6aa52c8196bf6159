#include "dos/dos_services.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/host_folder.hpp"
#include "dos/program_halt.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using testing::FolderEntries;
using testing::HostFolder;
using testing::ReadHostFile;
using testing::WriteHostFile;

constexpr uint16_t kRecord = 16384;

// Keys handed out in order; every request of the program is recorded.
class RecordedKeys final : public KeySource {
 public:
  std::optional<KeyPress> NextKey() override {
    Requests.push_back("next");
    if (Keys.empty()) return std::nullopt;
    const KeyPress key = Keys.front();
    Keys.pop_front();
    return key;
  }
  int EndOfKeys() override {
    Requests.push_back("end");
    return 7;
  }

  std::deque<KeyPress> Keys;
  std::vector<std::string> Requests;
};

std::string Pattern(std::size_t size, uint8_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return bytes;
}

std::vector<uint8_t> Block(uint8_t seed) {
  const std::string bytes = Pattern(kRecord, seed);
  return {bytes.begin(), bytes.end()};
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode;
}

// Drive C: shows a fresh folder; the process's working directory is put back after each test.
class DosServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(base_.Path.empty());
    root_ = base_.Path;
    fileSystem_.ClearDrives();
    fileSystem_.MapDrive('C', root_);
  }
  void TearDown() override { fs::current_path(startDir_); }

  // Runs `body`, which must end the program, and answers the exit code.
  int HaltCode(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProgramHalt& halt) {
      return halt.ExitCode;
    }
    ADD_FAILURE() << "the program did not end";
    return 0;
  }

  std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> temps;
    for (const std::string& name : FolderEntries(folder)) {
      if (name.starts_with(".") && name.ends_with(".tmp")) temps.push_back(name);
    }
    return temps;
  }

  fs::path startDir_ = fs::current_path();
  HostFolder base_;
  fs::path root_;
  DosFileSystem fileSystem_;
  RecordedKeys keys_;
  MemoryConsole console_;
  DosServices dos_{fileSystem_, keys_, console_, "C:\\KALDIR\\KALDIR"};
};

TEST_F(DosServicesTest, ReadsExtendedKeysInTwoSteps) {
  keys_.Keys = {{'a', 0}, {0, scan::kUp}, {'Z', 30}, {0, scan::kDown}, {0, scan::kF1}, {13, 0}};
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 4; ++i) {
    uint8_t character = 0xEE;
    uint8_t extended = 0xEE;
    dos_.ReadKeyPair(character, extended);
    pairs.emplace_back(character, extended);
  }
  const std::vector<std::pair<int, int>> expectedPairs{{'a', 0}, {0, 72}, {'Z', 0}, {0, 80}};
  EXPECT_EQ(pairs, expectedPairs);

  // ReadKey alone: the scan code comes on the next call without asking the source.
  const std::vector<int> singles{dos_.ReadKey(), dos_.ReadKey(), dos_.ReadKey()};
  EXPECT_EQ(singles, (std::vector<int>{0, scan::kF1, 13}));
  EXPECT_EQ(keys_.Requests, std::vector<std::string>(6, "next"));
}

TEST_F(DosServicesTest, EndOfKeysEndsTheProgramWithTheSourcesCode) {
  keys_.Keys = {{0, scan::kLeft}};
  EXPECT_EQ(dos_.ReadKey(), 0);
  EXPECT_EQ(dos_.ReadKey(), scan::kLeft);
  uint8_t character = 0;
  uint8_t extended = 0;
  EXPECT_EQ(HaltCode([&] { dos_.ReadKeyPair(character, extended); }), 7);
  EXPECT_EQ(keys_.Requests, (std::vector<std::string>{"next", "next", "end"}));
}

TEST_F(DosServicesTest, WritesConsoleLinesInUtf8) {
  struct Case {
    const char* name;
    Text text;
    std::string output;
  };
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
    EXPECT_EQ(console_.Output, terminal ? "\x1b[2J\x1b[H" : "");
  }
}

TEST_F(DosServicesTest, FailedConsoleWriteIsFatal) {
  console_.FailWrites = true;
  EXPECT_EQ(HaltCode([&] { dos_.WriteLine("KALDIR"); }), 101);
  EXPECT_EQ(console_.Errors, "KALDIR: WriteLine failed with DOS error 101\n");
}

TEST_F(DosServicesTest, CountsBlocksAndFailsBeyondTheLimit) {
  uint8_t* font = dos_.AllocBlock(kRecord);
  uint8_t* spans = dos_.AllocBlock(82);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(spans, nullptr);
  EXPECT_EQ(dos_.OutstandingBlocks(), 2u);
  EXPECT_EQ(std::count(font, font + kRecord, 0), kRecord);
  dos_.FreeBlock(spans, 82);
  dos_.FreeBlock(font, kRecord);
  EXPECT_EQ(dos_.OutstandingBlocks(), 0u);

  dos_.SetBlockLimit(100);
  uint8_t* first = dos_.AllocBlock(82);
  EXPECT_EQ(HaltCode([&] { dos_.AllocBlock(82); }), 8);
  EXPECT_EQ(console_.Errors, "KALDIR: AllocBlock of 82 bytes failed with DOS error 8\n");
  EXPECT_EQ(dos_.OutstandingBlocks(), 1u);
  dos_.FreeBlock(first, 82);
  EXPECT_NE(dos_.AllocBlock(100), nullptr);  // freed memory is available again
}

TEST_F(DosServicesTest, OpensAndReadsOneRecord) {
  fs::create_directory(root_ / "sub");
  struct Case {
    const char* name;
    std::string dosName;
    std::optional<std::size_t> fileSize;  // nothing: no file is made
    mode_t mode;
    uint16_t openCode;
    uint16_t readCode;
  };
  const Case cases[] = {
      {"exact record", "C:\\EXACT.FNT", kRecord, 0644, 0, 0},
      {"one byte short", "C:\\SHORT.FNT", kRecord - 1, 0644, 0, 100},
      {"empty file", "EMPTY.FNT", 0, 0644, 0, 100},
      {"one byte long loads its first record", "C:\\LONG.FNT", kRecord + 1, 0644, 0, 0},
      {"two records long", "C:\\TWICE.FNT", 2 * kRecord, 0600, 0, 0},
      {"read-only even for root", "C:\\LOCKED.FNT", kRecord, 0444, 5, 0},
      {"missing file", "C:\\NONE.FNT", std::nullopt, 0, 2, 0},
      {"folder", "C:\\SUB", std::nullopt, 0, 5, 0},
      {"missing folder", "C:\\NONE\\X.FNT", std::nullopt, 0, 3, 0},
      {"unmapped drive", "B:\\X.FNT", std::nullopt, 0, 15, 0},
  };
  uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string contents = Pattern(c.fileSize.value_or(0), seed++);
    if (c.fileSize) {
      const fs::path host = root_ / c.dosName.substr(c.dosName.rfind('\\') + 1);
      WriteHostFile(host, contents);
      chmod(host.c_str(), c.mode);
    }
    DosFile file;
    dos_.OpenExisting(file, c.dosName, kRecord, IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.openCode);
    EXPECT_EQ(dos_.TakeIoResult(), 0);
    EXPECT_EQ(file.IsOpen(), c.openCode == 0);
    if (c.openCode != 0) continue;
    std::vector<uint8_t> block(kRecord, 0xAA);
    dos_.ReadRecord(file, block.data(), IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.readCode);
    if (c.readCode == 0) {
      EXPECT_EQ(std::string(block.begin(), block.end()), contents.substr(0, kRecord));
    }
    dos_.CloseFile(file, IoManner::Fatal);
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST_F(DosServicesTest, SavesByReplacingTheTargetWhole) {
  const fs::path target = root_ / "keep.fnt";
  WriteHostFile(target, "old contents");
  chmod(target.c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(target.c_str(), 1234, 2345), 0);
  }

  DosFile file;
  dos_.CreateForWrite(file, "C:\\KEEP.FNT", kRecord, IoManner::Quiet);
  ASSERT_EQ(dos_.TakeIoResult(), 0);
  const std::vector<uint8_t> record = Block(9);
  dos_.WriteRecord(file, record.data(), IoManner::Quiet);
  EXPECT_EQ(dos_.TakeIoResult(), 0);
  EXPECT_EQ(ReadHostFile(target), "old contents");  // nothing shows before the close
  dos_.CloseFile(file, IoManner::Fatal);

  EXPECT_EQ(ReadHostFile(target), std::string(record.begin(), record.end()));
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  if (root) {
    struct stat info {};
    stat(target.c_str(), &info);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 2345u);
  }
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"keep.fnt"});
}

TEST_F(DosServicesTest, CreatesANewFileUnderTheNameGiven) {
  const mode_t mask = umask(0);
  umask(mask);
  DosFile file;
  dos_.CreateForWrite(file,
                      "C:\\S\x9b"
                      "K.FNT",
                      kRecord, IoManner::Quiet);
  ASSERT_EQ(dos_.TakeIoResult(), 0);
  const std::vector<uint8_t> record = Block(3);
  dos_.WriteRecord(file, record.data(), IoManner::Quiet);
  dos_.CloseFile(file, IoManner::Quiet);
  EXPECT_EQ(dos_.TakeIoResult(), 0);
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"SøK.FNT"});
  EXPECT_EQ(ReadHostFile(root_ / "SøK.FNT"), std::string(record.begin(), record.end()));
  EXPECT_EQ(ModeOf(root_ / "SøK.FNT") & 07777, 0666u & ~mask);
}

TEST_F(DosServicesTest, RefusedCreatesLeaveEverythingAsItWas) {
  fs::create_directories(root_ / "sub");
  fs::create_directories(root_ / "locked");
  WriteHostFile(root_ / "locked" / "in.fnt", "kept");
  WriteHostFile(root_ / "ro.fnt", "kept");
  chmod((root_ / "ro.fnt").c_str(), 0444);
  chmod((root_ / "locked").c_str(), 0555);
  struct Case {
    const char* name;
    const char* dosName;
    uint16_t code;
  };
  const Case cases[] = {
      {"missing folder", "C:\\NONE\\X.FNT", 3},
      {"name of a folder", "C:\\SUB", 5},
      {"folder with a separator", "C:\\SUB\\", 5},
      {"folder nobody may write, new file", "C:\\LOCKED\\NEW.FNT", 5},
      {"read-only file", "C:\\RO.FNT", 5},
      {"unmapped drive", "X:\\X.FNT", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosFile file;
    dos_.CreateForWrite(file, c.dosName, kRecord, IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.code);
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(FolderEntries(root_), (std::vector<std::string>{"locked", "ro.fnt", "sub"}));
  EXPECT_EQ(FolderEntries(root_ / "locked"), std::vector<std::string>{"in.fnt"});
  EXPECT_EQ(ReadHostFile(root_ / "ro.fnt"), "kept");
  EXPECT_EQ(ReadHostFile(root_ / "locked" / "in.fnt"), "kept");
}

TEST_F(DosServicesTest, AFileInAFolderThatTakesNoNewFileIsSavedInPlace) {
  fs::create_directories(root_ / "locked");
  WriteHostFile(root_ / "locked" / "in.fnt", "old");
  chmod((root_ / "locked").c_str(), 0555);
  const std::vector<uint8_t> record = Block(7);
  DosFile file;
  dos_.CreateForWrite(file, "C:\\LOCKED\\IN.FNT", kRecord, IoManner::Quiet);
  ASSERT_EQ(dos_.TakeIoResult(), 0);
  dos_.WriteRecord(file, record.data(), IoManner::Quiet);
  EXPECT_EQ(dos_.TakeIoResult(), 0);
  dos_.CloseFile(file, IoManner::Quiet);
  EXPECT_EQ(dos_.TakeIoResult(), 0);
  chmod((root_ / "locked").c_str(), 0755);
  EXPECT_EQ(FolderEntries(root_ / "locked"), std::vector<std::string>{"in.fnt"});
  EXPECT_EQ(ReadHostFile(root_ / "locked" / "in.fnt"), std::string(record.begin(), record.end()));
}

TEST_F(DosServicesTest, FailedWriteKeepsTheFileOnDisk) {
  const fs::path target = root_ / "font.fnt";
  WriteHostFile(target, "the saved font");
  // A child process with a small file-size limit: its write stops short like on a full disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 1;
    try {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      DosFile file;
      dos_.CreateForWrite(file, "C:\\FONT.FNT", kRecord, IoManner::Quiet);
      const uint16_t createCode = dos_.TakeIoResult();
      const std::vector<uint8_t> record = Block(5);
      dos_.WriteRecord(file, record.data(), IoManner::Quiet);
      const uint16_t writeCode = dos_.TakeIoResult();
      dos_.CloseFile(file, IoManner::Fatal);
      status = createCode == 0 ? writeCode : 1;
    } catch (...) {
      status = 2;
    }
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(ReadHostFile(target), "the saved font");
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"font.fnt"});
}

TEST_F(DosServicesTest, FollowsLinksToTheFileTheyName) {
  fs::create_directories(root_ / "real");
  WriteHostFile(root_ / "real" / "target.fnt", "old");
  chmod((root_ / "real" / "target.fnt").c_str(), 0604);
  fs::create_symlink("real/target.fnt", root_ / "link.fnt");
  fs::create_symlink("link.fnt", root_ / "chain.fnt");
  fs::create_symlink("real/new.fnt", root_ / "dangling.fnt");
  struct Case {
    const char* name;
    const char* dosName;
    fs::path written;
  };
  const Case cases[] = {
      {"link", "C:\\LINK.FNT", root_ / "real" / "target.fnt"},
      {"link to a link", "C:\\CHAIN.FNT", root_ / "real" / "target.fnt"},
      {"link to a file not yet there", "C:\\DANGLING.FNT", root_ / "real" / "new.fnt"},
  };
  uint8_t seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> record = Block(seed++);
    DosFile file;
    dos_.CreateForWrite(file, c.dosName, kRecord, IoManner::Quiet);
    ASSERT_EQ(dos_.TakeIoResult(), 0);
    dos_.WriteRecord(file, record.data(), IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), 0);
    dos_.CloseFile(file, IoManner::Fatal);
    EXPECT_EQ(ReadHostFile(c.written), std::string(record.begin(), record.end()));
  }
  for (const char* link : {"link.fnt", "chain.fnt", "dangling.fnt"}) {
    EXPECT_TRUE(S_ISLNK(ModeOf(root_ / link))) << link;
  }
  EXPECT_EQ(ModeOf(root_ / "real" / "target.fnt") & 07777, 0604u);
  EXPECT_EQ(FolderEntries(root_ / "real"), (std::vector<std::string>{"new.fnt", "target.fnt"}));
  EXPECT_EQ(Leftovers(root_), std::vector<std::string>{});
}

TEST_F(DosServicesTest, WritesDevicesAndPipesInPlace) {
  const fs::path pipe = root_ / "pipe.fnt";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  fs::create_symlink("/dev/null", root_ / "null.fnt");
  fs::create_symlink("/dev/full", root_ / "full.fnt");
  std::string piped;
  std::thread reader([&] {
    const int fd = open(pipe.c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) piped.append(buffer, n);
    close(fd);
  });
  struct Case {
    const char* name;
    const char* dosName;
    uint16_t writeCode;
  };
  const Case cases[] = {
      {"pipe", "C:\\PIPE.FNT", 0},
      {"device taking everything", "C:\\NULL.FNT", 0},
      {"device that is always full", "C:\\FULL.FNT", 101},
  };
  const std::vector<uint8_t> record = Block(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosFile file;
    dos_.CreateForWrite(file, c.dosName, kRecord, IoManner::Quiet);
    ASSERT_EQ(dos_.TakeIoResult(), 0);
    dos_.WriteRecord(file, record.data(), IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.writeCode);
    dos_.CloseFile(file, IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), 0);
  }
  reader.join();
  EXPECT_EQ(piped, std::string(record.begin(), record.end()));
  EXPECT_TRUE(S_ISFIFO(ModeOf(pipe)));
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));
  EXPECT_EQ(FolderEntries(root_), (std::vector<std::string>{"full.fnt", "null.fnt", "pipe.fnt"}));
}

TEST_F(DosServicesTest, HaltReleasesFilesAndTheUnfinishedSave) {
  WriteHostFile(root_ / "font.fnt", "the saved font");
  WriteHostFile(root_ / "other.fnt", Pattern(kRecord, 1));
  DosFile saving;
  DosFile reading;
  dos_.CreateForWrite(saving, "FONT.FNT", kRecord, IoManner::Quiet);
  dos_.OpenExisting(reading, "OTHER.FNT", kRecord, IoManner::Quiet);
  ASSERT_EQ(dos_.TakeIoResult(), 0);
  const std::vector<uint8_t> record = Block(2);
  dos_.WriteRecord(saving, record.data(), IoManner::Quiet);
  EXPECT_EQ(Leftovers(root_).size(), 1u);

  EXPECT_EQ(HaltCode([&] { dos_.Halt(4); }), 4);
  EXPECT_EQ(ReadHostFile(root_ / "font.fnt"), "the saved font");
  EXPECT_EQ(Leftovers(root_), std::vector<std::string>{});
  EXPECT_EQ(fcntl(saving.Fd, F_GETFD), -1);
  EXPECT_EQ(fcntl(reading.Fd, F_GETFD), -1);
  // The files are gone from the platform: using them again is an error, not a stray close.
  dos_.CloseFile(saving, IoManner::Quiet);
  EXPECT_EQ(dos_.TakeIoResult(), 6);
}

TEST_F(DosServicesTest, FatalFailuresReportOneLineAndEnd) {
  struct Case {
    const char* name;
    std::function<void(DosServices&)> run;
    int code;
    std::string report;
  };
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
         file.DosName = "C:\\X.FNT";
         dos.CloseFile(file, IoManner::Fatal);
       },
       6, "KALDIR: CloseFile \"C:\\X.FNT\" failed with DOS error 6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.Errors.clear();
    EXPECT_EQ(HaltCode([&] { c.run(dos_); }), c.code);
    EXPECT_EQ(console_.Errors, c.report);
    EXPECT_EQ(fs::current_path(), startDir_);
  }
  // A fatal success leaves the quiet result alone.
  dos_.ChangeDir("C:\\NONE", IoManner::Quiet);
  dos_.ChangeDir("C:\\", IoManner::Fatal);
  EXPECT_EQ(dos_.TakeIoResult(), 3);
}

TEST_F(DosServicesTest, ChangeDirMovesTheProcessAlong) {
  fs::create_directories(root_ / "Fonts" / "sub");
  fileSystem_.MapDrive('D', root_ / "Fonts");
  struct Step {
    const char* dosPath;
    uint16_t code;
    const char* current;
    fs::path processDir;
    const char* processDirDos;  // by the innermost drive
  };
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
  const Case cases[] = {
      {"longer than 79", 40, 2, 79},
      {"longer than 255", 60, 5, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dosPath = "C:";
    fs::path host = root_;
    for (std::size_t level = 0; level < c.depth; ++level) {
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
  std::string expected = "C:" + executable.string();
  std::replace(expected.begin(), expected.end(), '/', '\\');
  const DosFileSystem everything;
  EXPECT_EQ(RunningProgramDosPath(everything), expected);

  DosFileSystem ownFolder;
  ownFolder.ClearDrives();
  ownFolder.MapDrive('P', executable.parent_path());
  EXPECT_EQ(RunningProgramDosPath(ownFolder), "P:\\" + executable.filename().string());

  DosFileSystem elsewhere;
  elsewhere.ClearDrives();
  elsewhere.MapDrive('C', "/nonexistent-folder");
  EXPECT_EQ(RunningProgramDosPath(elsewhere), std::nullopt);
}

}  // namespace
}  // namespace kaldir
