#include "host/whole_transfer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/memory_file_system.hpp"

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

}  // namespace
}  // namespace kaldir
