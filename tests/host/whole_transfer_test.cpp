#include "host/whole_transfer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "host/faulty_file_system.hpp"
#include "host/memory_file_system.hpp"
#include "host/posix_file_system.hpp"
#include "support/host_folder.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFileTest, ReadsUpToTheLimitAndRefusesWhatWouldWait) {
  MemoryFileSystem host;
  host.AddFile("/f/small", "abc");
  host.AddFile("/f/big", std::string(200000, 'x'));
  host.AddFolder("/f/folder");
  host.AddSpecial("/f/fifo", HostFileType::Fifo);
  host.AddSpecial("/f/socket", HostFileType::Socket);
  host.AddSpecial("/f/null", HostFileType::CharDevice);
  host.AddFile("/f/secret", "s", 0000);
  struct Case {
    const char* Path;
    std::size_t Limit;
    int Error;
    std::string Bytes;  // read, when Error is 0; else the message
  };
  const Case cases[] = {
      {"/f/small", 3, 0, "abc"},
      {"/f/small", 2, EFBIG, "File too large"},
      {"/f/big", 200000, 0, std::string(200000, 'x')},
      {"/f/big", 199999, EFBIG, "File too large"},
      {"/f/null", 10, 0, ""},
      {"/f/none", 10, ENOENT, "No such file or directory"},
      {"/f/secret", 10, EACCES, "Permission denied"},
      {"/f/folder", 10, EISDIR, "is a folder, not a file"},
      {"/f/fifo", 10, ENXIO, "is a FIFO, not a file"},
      {"/f/socket", 10, ENXIO, "is a socket, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + " " + std::to_string(c.Limit));
    const HostResult<std::vector<uint8_t>> read = ReadWholeFile(host, c.Path, c.Limit);
    EXPECT_EQ(read.Code(), c.Error);
    if (read) {
      EXPECT_EQ(std::string(read->begin(), read->end()), c.Bytes);
    } else {
      EXPECT_EQ(read.Error().Message(), c.Bytes);
    }
  }
  EXPECT_FALSE(host.WouldHaveBlocked);
  EXPECT_EQ(host.OpenDescriptors(), 0u);
}

// The name is a file when looked at and a pipe by the time it is opened: the open does not
// wait and the pipe is never read.
TEST(ReadWholeFileTest, ANameSwappedForAPipeAfterTheLookIsStillRefused) {
  MemoryFileSystem host;
  host.AddFile("/f/font", "abc");
  host.BeforeCall = [&host](HostCall call, const fs::path& path) {
    if (call == HostCall::Open && path == "/f/font") {
      host.AddSpecial("/f/font", HostFileType::Fifo);
    }
  };
  const HostResult<std::vector<uint8_t>> read = ReadWholeFile(host, "/f/font", 100);
  EXPECT_EQ(read.Error().Message(), "is a FIFO, not a file");
  EXPECT_FALSE(host.WouldHaveBlocked);
  EXPECT_EQ(host.OpenDescriptors(), 0u);
}

TEST(ReadWholeFileTest, AFailedCallFailsTheReadAndClosesTheFile) {
  for (const HostCall call : {HostCall::Open, HostCall::StatOpen, HostCall::Read}) {
    SCOPED_TRACE(static_cast<int>(call));
    MemoryFileSystem host;
    host.AddFile("/f/font", "abc");
    host.Fail({call, EIO});
    const HostResult<std::vector<uint8_t>> read = ReadWholeFile(host, "/f/font", 100);
    EXPECT_EQ(read.Code(), EIO);
    EXPECT_EQ(host.OpenDescriptors(), 0u);
  }
}

// A write that fails removes a partial regular file by the name it was written through, and
// nothing else: a device, or a symbolic link to a file, stays where it is.
TEST(WriteWholeFileTest, AFailedWriteRemovesOnlyTheRegularFileItWroteInto) {
  struct Case {
    const char* Name;
    const char* Path;
    std::optional<HostCall> FailedCall;  // none: only what the files do of themselves fails
    int Error;
    std::optional<HostFileType> Left;  // what the path names afterwards, links not followed
  };
  const Case cases[] = {
      {"a new file", "/f/new.png", std::nullopt, 0, HostFileType::Regular},
      {"over an old file", "/f/old.png", std::nullopt, 0, HostFileType::Regular},
      {"a device that takes anything", "/dev/null", std::nullopt, 0, HostFileType::CharDevice},
      {"a full device", "/dev/full", std::nullopt, ENOSPC, HostFileType::CharDevice},
      {"a device whose close fails", "/dev/null", HostCall::Close, EIO, HostFileType::CharDevice},
      {"a device whose write fails", "/dev/null", HostCall::Write, EIO, HostFileType::CharDevice},
      {"a new file whose write fails", "/f/new.png", HostCall::Write, EIO, std::nullopt},
      {"an old file whose write fails", "/f/old.png", HostCall::Write, EIO, std::nullopt},
      {"an old file whose close fails", "/f/old.png", HostCall::Close, EIO, std::nullopt},
      {"a link to an old file", "/f/link.png", HostCall::Write, EIO, HostFileType::Link},
      {"a look at the open file fails", "/f/old.png", HostCall::StatOpen, 0, HostFileType::Regular},
  };
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemoryFileSystem host;
    host.AddFile("/f/old.png", "an older picture");
    host.AddLink("/f/link.png", "old.png");
    host.AddSpecial("/dev/null", HostFileType::CharDevice);
    host.AddSpecial("/dev/full", HostFileType::CharDevice, true);
    if (c.FailedCall) host.Fail({*c.FailedCall, EIO});
    const HostStatus written = WriteWholeFile(host, c.Path, bytes);
    EXPECT_EQ(written.Code(), c.Error);
    const HostResult<HostFileInfo> left = host.LinkStat(c.Path);
    EXPECT_EQ(left ? std::optional<HostFileType>(left->Type) : std::nullopt, c.Left);
    if (c.Error == 0 && c.Left == HostFileType::Regular) {
      EXPECT_EQ(host.FileBytes(c.Path), std::string("\1\2\3\4"));
    }
    EXPECT_EQ(host.OpenDescriptors(), 0u);
  }
}

// The same on the real host, through a link to /dev/full that a failed write used to remove
// (given /dev/full itself, a run as root removed the device).
TEST(WriteWholeFileTest, AFullDeviceOnTheRealHostStays) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testing::HostFolder folder;
  fs::create_symlink("/dev/full", folder.Path / "picture.dump");
  PosixFileSystem host;
  const std::vector<uint8_t> bytes(1000, 7);
  EXPECT_EQ(WriteWholeFile(host, folder.Path / "picture.dump", bytes).Code(), ENOSPC);
  EXPECT_TRUE(fs::is_symlink(folder.Path / "picture.dump"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));

  // A regular file on a disk that fails the write is removed, as it holds only a part.
  FaultyFileSystem faulty(host);
  faulty.Fail({HostCall::Write, ENOSPC});
  EXPECT_EQ(WriteWholeFile(faulty, folder.Path / "partial.dump", bytes).Code(), ENOSPC);
  EXPECT_FALSE(fs::exists(folder.Path / "partial.dump"));
}

}  // namespace
}  // namespace kaldir
