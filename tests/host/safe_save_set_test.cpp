// Several outputs put in place together, on the real disk and on the in-memory twin: nothing is
// in place before everything was written, a failure part way puts back what came before it,
// and no temporary name is ever left.

#include "host/safe_save_set.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "host/faulty_file_system.hpp"
#include "host/memory_file_system.hpp"
#include "host/posix_file_system.hpp"
#include "support/host_folder.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string TempName(const std::string& name, int serial) {
  return "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(serial) + ".tmp";
}

TEST(SafeSaveSetTest, NothingIsInPlaceBeforeCommitAndNothingIsLeftWithout) {
  struct Case {
    const char* Name;
    bool Unnamed;
    std::vector<std::string> WhilePending;
  };
  const Case cases[] = {
      {"unnamed replacements", true, {"a", "b"}},
      {"named replacements", false, {TempName("a", 0), TempName("b", 1), "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemoryFileSystem host;
    host.UnnamedFiles = c.Unnamed;
    host.AddFile("/f/a", "old a");
    host.AddFile("/f/b", "old b");
    {
      SafeSaveSet set(host);
      ASSERT_TRUE(set.Add("/f/a", Bytes("new a")));
      ASSERT_TRUE(set.Add("/f/b", Bytes("new b")));
      EXPECT_EQ(host.Names("/f"), c.WhilePending);
      EXPECT_EQ(host.FileBytes("/f/a"), "old a");
      EXPECT_GT(host.TerminationHolds(), 0);
    }
    // Never committed: the targets as they were, and no replacement left.
    EXPECT_EQ(host.Names("/f"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(host.FileBytes("/f/a"), "old a");
    EXPECT_EQ(host.TerminationHolds(), 0);

    SafeSaveSet set(host);
    ASSERT_TRUE(set.Add("/f/a", Bytes("new a")));
    ASSERT_TRUE(set.Add("/f/b", Bytes("new b")));
    ASSERT_TRUE(set.Commit());
    EXPECT_EQ(host.FileBytes("/f/a"), "new a");
    EXPECT_EQ(host.FileBytes("/f/b"), "new b");
    EXPECT_EQ(host.Names("/f"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(host.OpenDescriptors(), 0u);
    EXPECT_EQ(host.TerminationHolds(), 0);
  }
}

// Putting the second output in place fails: the first gets its old file back, or is removed
// when there was none; should the old file not go back under its name, it is kept under its
// second name; and where no second name could be made, the new file stays rather than nothing.
TEST(SafeSaveSetTest, AFailureToPutOneInPlaceUndoesTheOnesBefore) {
  struct Case {
    const char* Name;
    bool FirstExisted;
    std::vector<HostFault> Faults;
    std::optional<std::string> First;  // what /f/a holds afterwards; nothing: no file
    std::vector<std::string> Names;
    std::size_t KeptOldFiles;
  };
  const std::string backup = TempName("a", 1 << 20);
  const Case cases[] = {
      {"the old file back", true, {{HostCall::Rename, EIO, "/f/b"}}, "old a", {"a", "b"}, 0},
      {"the new file removed", false, {{HostCall::Rename, EIO, "/f/b"}}, std::nullopt, {"b"}, 0},
      {"the rename back refused: the old file takes its name again by a link",
       true,
       {{HostCall::Rename, EIO, "/f/b"}, {HostCall::Rename, EIO, backup}},
       "old a",
       {"a", "b"},
       0},
      {"the old file kept under its second name",
       true,
       {{HostCall::Rename, EIO, "/f/b"},
        {HostCall::Rename, EIO, backup},
        {HostCall::Unlink, EIO, "/f/a"}},
       "new a",
       {backup, "a", "b"},
       1},
      {"no second name: the new file stays",
       true,
       {{HostCall::Rename, EIO, "/f/b"}, {HostCall::Link, EPERM, "/f/a"}},
       "new a",
       {"a", "b"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemoryFileSystem host;
    if (c.FirstExisted) host.AddFile("/f/a", "old a");
    host.AddFile("/f/b", "old b");
    SafeSaveSet set(host);
    ASSERT_TRUE(set.Add("/f/a", Bytes("new a")));
    ASSERT_TRUE(set.Add("/f/b", Bytes("new b")));
    for (const HostFault& fault : c.Faults) host.Fail(fault);
    const HostStatus committed = set.Commit();
    EXPECT_EQ(committed.Code(), EIO);
    EXPECT_EQ(set.FailedOutput(), 1u);
    EXPECT_EQ(host.FileBytes("/f/a"), c.First);
    EXPECT_EQ(host.FileBytes("/f/b"), "old b");
    EXPECT_EQ(host.Names("/f"), c.Names);
    ASSERT_EQ(set.KeptOldFiles().size(), c.KeptOldFiles);
    if (c.KeptOldFiles > 0) {
      EXPECT_EQ(set.KeptOldFiles()[0].second, fs::path("/f") / backup);
      EXPECT_EQ(host.FileBytes(set.KeptOldFiles()[0].second), "old a");
    }
    EXPECT_EQ(host.OpenDescriptors(), 0u);
    EXPECT_EQ(host.TerminationHolds(), 0);
  }
}

TEST(SafeSaveSetTest, RefusesWhatIsNoFileAndWritesCharacterDevicesAtCommit) {
  MemoryFileSystem host;
  host.AddFolder("/f/folder");
  host.AddSpecial("/f/fifo", HostFileType::Fifo);
  host.AddSpecial("/f/socket", HostFileType::Socket);
  host.AddSpecial("/f/disk", HostFileType::BlockDevice);
  host.AddSpecial("/f/full", HostFileType::CharDevice, true);
  host.AddFile("/f/a", "old a");
  struct Case {
    const char* Path;
    bool Exclusive;
    int Error;
    const char* Says;
  };
  const Case cases[] = {
      {"/f/folder", false, EISDIR, "is a folder, not a file"},
      {"/f/fifo", false, ENXIO, "is a FIFO, not a file"},
      {"/f/socket", false, ENXIO, "is a socket, not a file"},
      {"/f/disk", false, ENXIO, "is not a regular file"},
      {"/f/a", true, EEXIST, "already exists; it is not replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    SafeSaveSet set(host);
    const HostStatus added = set.Add(c.Path, Bytes("x"), c.Exclusive);
    EXPECT_EQ(added.Code(), c.Error);
    EXPECT_EQ(added.Error().Message(), c.Says);
    EXPECT_FALSE(host.WouldHaveBlocked);
  }
  // A full device takes nothing, and only when its turn comes: the file before it is put back.
  SafeSaveSet set(host);
  ASSERT_TRUE(set.Add("/f/a", Bytes("new a")));
  ASSERT_TRUE(set.Add("/f/full", Bytes("x")));
  EXPECT_EQ(set.Commit().Code(), ENOSPC);
  EXPECT_EQ(host.FileBytes("/f/a"), "old a");
  EXPECT_EQ(host.Names("/f"),
            (std::vector<std::string>{"a", "disk", "fifo", "folder", "full", "socket"}));
}

TEST(SafeSaveSetTest, ANewFileNeverReplacesOneThatAppearedMeanwhile) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    MemoryFileSystem host;
    host.UnnamedFiles = unnamed;
    host.AddFolder("/f");
    SafeSaveSet set(host);
    ASSERT_TRUE(set.Add("/f/new", Bytes("mine"), /*exclusive=*/true));
    host.AddFile("/f/new", "theirs");  // another program was quicker
    EXPECT_EQ(set.Commit().Code(), EEXIST);
    EXPECT_EQ(host.FileBytes("/f/new"), "theirs");
    EXPECT_EQ(host.Names("/f"), std::vector<std::string>{"new"});
  }
}

// The real disk, with the unnamed replacements it has and, through a host that refuses them,
// the named ones.
TEST(SafeSaveSetTest, OnTheRealDiskBothKindsOfReplacementLeaveOnlyTheTargets) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    testing::HostFolder folder;
    testing::WriteHostFile(folder.Path / "a", std::string("old a"));
    PosixFileSystem posix;
    FaultyFileSystem host(posix);
    if (!unnamed) host.Fail({HostCall::OpenUnnamed, EOPNOTSUPP});
    SafeSaveSet set(host);
    ASSERT_TRUE(set.Add(folder.Path / "a", Bytes("new a")));
    ASSERT_TRUE(set.Add(folder.Path / "b", Bytes("new b")));
    const std::vector<std::string> pending = testing::FolderEntries(folder.Path);
    EXPECT_EQ(pending.size(), unnamed ? 1u : 3u);
    EXPECT_EQ(testing::ReadHostFile(folder.Path / "a"), "old a");
    ASSERT_TRUE(set.Commit());
    EXPECT_EQ(testing::ReadHostFile(folder.Path / "a"), "new a");
    EXPECT_EQ(testing::ReadHostFile(folder.Path / "b"), "new b");
    EXPECT_EQ(testing::FolderEntries(folder.Path), (std::vector<std::string>{"a", "b"}));
  }
  PosixFileSystem host;
  SafeSaveSet devices(host);
  ASSERT_TRUE(devices.Add("/dev/null", Bytes("x")));
  EXPECT_TRUE(devices.Commit());
  SafeSaveSet full(host);
  ASSERT_TRUE(full.Add("/dev/full", Bytes("x")));
  EXPECT_EQ(full.Commit().Code(), ENOSPC);
}

// A child puts two files in place again and again until a signal ends it; whenever it ends,
// the folder holds both files whole, from the same set, and nothing else.
TEST(SafeSaveSetTest, TheSignalsThatEndAProgramLeaveNoTemporaryFile) {
  std::mt19937 random(7);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::to_string(signal) + (unnamed ? " unnamed" : " named"));
      testing::HostFolder folder;
      const fs::path a = folder.Path / "a";
      const fs::path b = folder.Path / "b";
      testing::WriteHostFile(a, std::string("one"));
      testing::WriteHostFile(b, std::string("one"));
      for (int round = 0; round < 10; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          PosixFileSystem posix;
          FaultyFileSystem host(posix);
          if (!unnamed) host.Fail({HostCall::OpenUnnamed, EOPNOTSUPP});
          for (int n = 0;; ++n) {
            const std::vector<uint8_t> bytes = Bytes(n % 2 == 0 ? "two" : "one");
            SafeSaveSet set(host);
            if (!set.Add(a, bytes) || !set.Add(b, bytes) || !set.Commit()) _exit(3);
          }
        }
        usleep(200 + random() % 3000);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(testing::FolderEntries(folder.Path), (std::vector<std::string>{"a", "b"}));
        // The signal waits while a set is under way, so both files come from the same one.
        const std::string left = testing::ReadHostFile(a);
        EXPECT_TRUE(left == "one" || left == "two") << left;
        EXPECT_EQ(testing::ReadHostFile(b), left);
      }
    }
  }
}

}  // namespace
}  // namespace kaldir
