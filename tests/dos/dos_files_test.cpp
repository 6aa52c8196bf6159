// Whole-record files on the real host: opening, reading, the safe save, links, devices and
// pipes, and what a halt leaves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_fixture.hpp"
#include "dos/dos_services.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using testing::Block;
using testing::DosServicesTest;
using testing::FolderEntries;
using testing::HaltCode;
using testing::kRecord;
using testing::Leftovers;
using testing::ModeOf;
using testing::Pattern;
using testing::ReadHostFile;
using testing::WriteHostFile;

// Opens a file under each condition and reads one record if the open succeeds. Code 5 is DOS's
// access denied, and 100 is the Pascal code for a failed disk read, given here when the file holds
// less than a record. Rows with a non-zero openCode never reach the read, so their readCode has no
// effect.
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
  // A file longer than a record is accepted and its remaining bytes are ignored. LOCKED.FNT must
  // give 5 even when the tests run as root, whom the host would let through, so the mode bits
  // themselves have to be looked at.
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
  // A new seed for each row makes the contents differ, so bytes left from an earlier row would not
  // pass for the expected ones.
  uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string contents = Pattern(c.fileSize.value_or(0), seed++);
    if (c.fileSize) {
      // For a name without a backslash rfind gives npos, and npos + 1 wraps to 0, so EMPTY.FNT is
      // taken whole.
      const fs::path host = root_ / c.dosName.substr(c.dosName.rfind('\\') + 1);
      WriteHostFile(host, contents);
      // Comes after the write, since an ordinary user could not fill a file that is already 0444;
      // chmod also sets the bits exactly, whatever the umask.
      chmod(host.c_str(), c.mode);
    }
    DosFile file;
    dos_.OpenExisting(file, c.dosName, kRecord, IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.openCode);
    // Taking the result clears it, so a second call right after must give 0 whatever the first
    // gave.
    EXPECT_EQ(dos_.TakeIoResult(), 0);
    EXPECT_EQ(file.IsOpen(), c.openCode == 0);
    if (c.openCode != 0) continue;
    // The filler makes a read that leaves part of the block untouched show up in the comparison
    // below.
    std::vector<uint8_t> block(kRecord, 0xAA);
    dos_.ReadRecord(file, block.data(), IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), c.readCode);
    if (c.readCode == 0) {
      EXPECT_EQ(std::string(block.begin(), block.end()), contents.substr(0, kRecord));
    }
    // Also runs after a read that gave 100: a failed read leaves the file open, and it still has
    // to be closed.
    dos_.CloseFile(file, IoManner::Fatal);
    EXPECT_FALSE(file.IsOpen());
  }
}

// The record goes to a replacement that takes the old name on close. Since that replacement is a
// different file, the mode and owner of the old one have to be carried over to it, which the
// checks after the close confirm.
TEST_F(DosServicesTest, SavesByReplacingTheTargetWhole) {
  const fs::path target = root_ / "keep.fnt";
  WriteHostFile(target, "old contents");
  chmod(target.c_str(), 0640);
  // An ordinary user may not give a file to another owner, so the ownership part runs only as
  // root.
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
  // The mask drops the file-type bits and keeps the permission bits. 0640 differs from the 0666
  // less umask that a new file gets, so it must have come from the old file.
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);
  if (root) {
    struct stat info {};
    stat(target.c_str(), &info);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 2345u);
  }
  // The target as the sole entry shows that no temporary name stayed behind.
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"keep.fnt"});
}

TEST_F(DosServicesTest, CreatesANewFileUnderTheNameGiven) {
  // umask can be read only by setting it, so it is set to 0 and put back at once.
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
  // With no old file to copy from, the mode is 0666 less the umask: a umask of 022 gives 0644.
  EXPECT_EQ(ModeOf(root_ / "SøK.FNT") & 07777, 0666u & ~mask);
}

TEST_F(DosServicesTest, RefusedCreatesLeaveEverythingAsItWas) {
  fs::create_directories(root_ / "sub");
  fs::create_directories(root_ / "locked");
  WriteHostFile(root_ / "locked" / "in.fnt", "kept");
  WriteHostFile(root_ / "ro.fnt", "kept");
  chmod((root_ / "ro.fnt").c_str(), 0444);
  // The folder is closed to writing last, as in.fnt could not be made in it afterwards.
  chmod((root_ / "locked").c_str(), 0555);
  struct Case {
    const char* name;
    const char* dosName;
    uint16_t code;
  };
  // A folder is refused with 5 both as a plain name and with a separator after it, unlike a
  // missing folder, which gives 3.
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
  // Nothing restores the tree between rows, so these checks after the loop cover every refused
  // create together: no new name, and the old bytes still there.
  EXPECT_EQ(FolderEntries(root_), (std::vector<std::string>{"locked", "ro.fnt", "sub"}));
  EXPECT_EQ(FolderEntries(root_ / "locked"), std::vector<std::string>{"in.fnt"});
  EXPECT_EQ(ReadHostFile(root_ / "ro.fnt"), "kept");
  EXPECT_EQ(ReadHostFile(root_ / "locked" / "in.fnt"), "kept");
}

// A replacement needs a new name in the folder, which mode 0555 forbids, yet the file itself is
// writable. The save then writes over the file directly and must still report 0 at each stage.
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
      // By default SIGXFSZ kills a process that writes past its limit; ignored, it lets the write
      // fail with an error that the code under test can report.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      DosFile file;
      dos_.CreateForWrite(file, "C:\\FONT.FNT", kRecord, IoManner::Quiet);
      // Each code is taken before the next call, since taking it clears it and a later step has
      // its own result.
      const uint16_t createCode = dos_.TakeIoResult();
      const std::vector<uint8_t> record = Block(5);
      dos_.WriteRecord(file, record.data(), IoManner::Quiet);
      const uint16_t writeCode = dos_.TakeIoResult();
      dos_.CloseFile(file, IoManner::Fatal);
      // The exit status carries the outcome to the parent: 101 is the write code expected, 1 means
      // the create failed and 2 an exception. A status keeps eight bits, so 101 fits.
      status = createCode == 0 ? writeCode : 1;
    } catch (...) {
      status = 2;
    }
    // _exit ends the child without flushing the copied output buffers or running exit handlers,
    // and keeps it from going on with the rest of the suite.
    _exit(status);
  }
  int status = 0;
  // The folder is looked at only after the child has ended, so its closing steps are finished by
  // then.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(ReadHostFile(target), "the saved font");
  EXPECT_EQ(FolderEntries(root_), std::vector<std::string>{"font.fnt"});
}

TEST_F(DosServicesTest, FollowsLinksToTheFileTheyName) {
  fs::create_directories(root_ / "real");
  WriteHostFile(root_ / "real" / "target.fnt", "old");
  // An unusual mode, so that finding it again at the end shows it was copied from this file and
  // not set by default.
  chmod((root_ / "real" / "target.fnt").c_str(), 0604);
  fs::create_symlink("real/target.fnt", root_ / "link.fnt");
  fs::create_symlink("link.fnt", root_ / "chain.fnt");
  // The folder real exists but new.fnt does not, so saving through this link has to create the
  // file at the place the link names.
  fs::create_symlink("real/new.fnt", root_ / "dangling.fnt");
  struct Case {
    const char* name;
    const char* dosName;
    fs::path written;
  };
  // The first two rows write the same file with different seeds, so the second must replace what
  // the first saved.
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
    // A rename onto the link itself would put a regular file in its place and leave the real
    // target with its old bytes.
    EXPECT_TRUE(S_ISLNK(ModeOf(root_ / link))) << link;
  }
  EXPECT_EQ(ModeOf(root_ / "real" / "target.fnt") & 07777, 0604u);
  EXPECT_EQ(FolderEntries(root_ / "real"), (std::vector<std::string>{"new.fnt", "target.fnt"}));
  EXPECT_EQ(Leftovers(FolderEntries(root_)), std::vector<std::string>{});
}

TEST_F(DosServicesTest, WritesDevicesInPlace) {
  // The device nodes are reached through links, so that DOS names on drive C: lead to them without
  // making nodes, which needs root.
  fs::create_symlink("/dev/null", root_ / "null.fnt");
  fs::create_symlink("/dev/full", root_ / "full.fnt");
  struct Case {
    const char* name;
    const char* dosName;
    uint16_t writeCode;
  };
  const Case cases[] = {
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
    // The write to the full device has already reported 101; the close is a result of its own and
    // gives 0.
    dos_.CloseFile(file, IoManner::Quiet);
    EXPECT_EQ(dos_.TakeIoResult(), 0);
  }
  // Run as root, a save by replacement could put a regular file where the device was, so both
  // nodes are checked to be character devices still.
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/full")));
  EXPECT_EQ(FolderEntries(root_), (std::vector<std::string>{"full.fnt", "null.fnt"}));
}

// A pipe or socket named like a font would make the program wait for a peer that never
// comes: it is refused at once, on loading and on saving, with or without a reader.
TEST_F(DosServicesTest, RefusesPipesAndSocketsWithoutWaiting) {
  ASSERT_EQ(mkfifo((root_ / "pipe.fnt").c_str(), 0666), 0);
  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (root_ / "sock.fnt").string();
  // sun_path is a fixed array that a long temporary folder could overrun. The strict comparison
  // also leaves a zero byte from the initialiser as terminator.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  // bind is what makes the socket file appear in the folder.
  ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Should anything wait, the alarm ends the test binary instead of hanging the suite.
  alarm(20);
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "someone reads the pipe" : "nobody reads the pipe");
    // O_NONBLOCK lets this open return with no writer present. The second round matters because a
    // non-blocking open for writing fails by itself on a pipe without a reader but succeeds with
    // one, so there the refusal has to come from the file's type.
    const int readerFd = reader ? open((root_ / "pipe.fnt").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    for (const char* dosName : {"C:\\PIPE.FNT", "C:\\SOCK.FNT"}) {
      SCOPED_TRACE(dosName);
      DosFile file;
      dos_.OpenExisting(file, dosName, kRecord, IoManner::Quiet);
      EXPECT_NE(dos_.TakeIoResult(), 0);
      EXPECT_FALSE(file.IsOpen());
      dos_.CreateForWrite(file, dosName, kRecord, IoManner::Quiet);
      EXPECT_NE(dos_.TakeIoResult(), 0);
      EXPECT_FALSE(file.IsOpen());
    }
    if (readerFd >= 0) close(readerFd);
  }
  // Cancels the alarm, which would otherwise end the binary during a later test.
  alarm(0);
  close(socketFd);
  EXPECT_TRUE(S_ISFIFO(ModeOf(root_ / "pipe.fnt")));
  EXPECT_TRUE(S_ISSOCK(ModeOf(root_ / "sock.fnt")));
  EXPECT_EQ(FolderEntries(root_), (std::vector<std::string>{"pipe.fnt", "sock.fnt"}));
}

// Halts with two files open, one in the middle of a save and one being read. The halt must close
// both and drop the unfinished replacement, so the record already written never reaches font.fnt.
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
  ASSERT_EQ(dos_.TakeIoResult(), 0);

  EXPECT_EQ(HaltCode([&] { dos_.Halt(4); }), 4);
  EXPECT_EQ(ReadHostFile(root_ / "font.fnt"), "the saved font");
  EXPECT_EQ(Leftovers(FolderEntries(root_)), std::vector<std::string>{});
  // fcntl gives -1 for a number that is no longer open. saving and reading still hold their old
  // numbers, which the kernel may hand out again, so the check comes before anything else opens a
  // lasting file.
  EXPECT_EQ(fcntl(saving.Fd, F_GETFD), -1);
  EXPECT_EQ(fcntl(reading.Fd, F_GETFD), -1);
  // The files are gone from the platform: using them again is an error, not a stray close.
  dos_.CloseFile(saving, IoManner::Quiet);
  // Code 6 is DOS's invalid handle.
  EXPECT_EQ(dos_.TakeIoResult(), 6);
}

}  // namespace
}  // namespace kaldir
