// The in-memory twin's count of changes: every call that changes what the folders hold grows
// it, and the calls that only look or move a descriptor leave it, so that a caller may take an
// unchanged count for an unchanged tree.

#include "host/memory_file_system.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kaldir {
namespace {

// The folders of the twin as one text: every name below the root with its type, mode, owner and
// bytes.
std::string Listing(const MemoryFileSystem& files, const std::filesystem::path& folder = "/") {
  // Walks the tree depth first and writes full paths, so two equal texts mean the same names with
  // the same modes, owners and bytes.
  std::string text;
  for (const std::string& name : files.Names(folder)) {
    const std::filesystem::path path = folder / name;
    const std::optional<HostFileInfo> info = files.Info(path);
    if (!info) continue;
    text += path.string() + " " + std::to_string(static_cast<int>(info->Type)) + " " +
            std::to_string(info->Mode) + " " + std::to_string(info->Owner) + "\n";
    if (info->Type == HostFileType::Folder) {
      text += Listing(files, path);
    } else {
      // An entry without bytes to give adds an empty line instead of stopping the walk.
      text += files.FileBytes(path).value_or("") + "\n";
    }
  }
  return text;
}

// Call receives a fresh twin holding only /f/file; Changes says whether the count must differ
// afterwards.
struct ChangeCase {
  const char* Name;
  std::function<void(MemoryFileSystem&)> Call;
  bool Changes;
};

TEST(MemoryFileSystemTest, EveryChangeToTheFoldersGrowsTheCountAndLooksDoNot) {
  const std::array<uint8_t, 3> bytes = {1, 2, 3};
  // A failed open is reported here and the case goes on with -1, so one broken case does not end
  // the table. The descriptors are left open, as the twin is dropped after each case.
  const auto openFile = [](MemoryFileSystem& files, HostOpen how) {
    HostResult<int> fd = files.Open("/f/file", how);
    EXPECT_TRUE(fd);
    return fd ? *fd : -1;
  };
  // Several calls capture bytes and openFile by reference, so they may run only while this test
  // body is active.
  const std::vector<ChangeCase> cases = {
      {"create a file",
       [&](MemoryFileSystem& f) {
         // The file is already there, so this open creates nothing; the new name comes from the
         // next call.
         openFile(f, HostOpen{HostAccess::Write, true, false, false});
         (void)f.Open("/f/new", HostOpen{HostAccess::Write, true});
       },
       true},
      {"truncate on open",
       [&](MemoryFileSystem& f) {
         // The open alone throws away the old bytes, so it must count even though nothing is
         // written.
         openFile(f, HostOpen{HostAccess::Write, false, false, true});
       },
       true},
      {"write",
       [&](MemoryFileSystem& f) {
         (void)f.Write(openFile(f, HostOpen{HostAccess::ReadWrite}), bytes);
       },
       true},
      {"cut",
       [&](MemoryFileSystem& f) {
         (void)f.Truncate(openFile(f, HostOpen{HostAccess::ReadWrite}), 1);
       },
       true},
      {"change the mode",
       [&](MemoryFileSystem& f) {
         (void)f.ChangeMode(openFile(f, HostOpen{HostAccess::Read}), 0600);
       },
       true},
      {"rename", [](MemoryFileSystem& f) { (void)f.Rename("/f/file", "/f/moved"); }, true},
      {"unlink", [](MemoryFileSystem& f) { (void)f.Unlink("/f/file"); }, true},
      {"link an unnamed file",
       [&](MemoryFileSystem& f) {
         HostResult<int> fd = f.OpenUnnamed("/f", 0644);
         // A fatal assertion returns from this lambda only, which is allowed because the lambda
         // returns void; the loop still makes its checks.
         ASSERT_TRUE(fd);
         (void)f.LinkUnnamed(*fd, "/f/linked");
       },
       true},
      {"set up a file", [](MemoryFileSystem& f) { f.AddFile("/f/other", "x"); }, true},
      {"set up a folder", [](MemoryFileSystem& f) { f.AddFolder("/g"); }, true},
      {"remove", [](MemoryFileSystem& f) { f.Remove("/f/file"); }, true},
      {"set a mode", [](MemoryFileSystem& f) { f.SetMode("/f", 0700); }, true},
      {"read, seek, sync and close",
       [&](MemoryFileSystem& f) {
         // Opening for writing is not itself a change: without create or truncate the file stays
         // as it was.
         const int fd = openFile(f, HostOpen{HostAccess::ReadWrite});
         std::array<uint8_t, 4> into{};
         (void)f.Read(fd, into);
         (void)f.Seek(fd, 0);
         (void)f.Sync(fd);
         (void)f.StatOpen(fd);
         (void)f.Close(fd);
       },
       false},
      {"look",
       [](MemoryFileSystem& f) {
         (void)f.Stat("/f/file");
         (void)f.LinkStat("/f/file");
         (void)f.ListFolder("/f");
         (void)f.MayWrite("/f/file");
         (void)f.MayEnter("/f");
         (void)f.RealPath("/f/file");
         (void)f.ChangeDir("/f");
         (void)f.CurrentDir();
         (void)f.Open("/f/missing", HostOpen{HostAccess::Read});
       },
       false},
      {"calls that fail",
       [](MemoryFileSystem& f) {
         (void)f.Unlink("/f/missing");
         (void)f.Rename("/f/missing", "/f/there");
         (void)f.Open("/f/file", HostOpen{HostAccess::Write, true, true});
       },
       false},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new twin for each case keeps one case's renames and removals from reaching the next.
    MemoryFileSystem files;
    files.AddFile("/f/file", "old bytes");
    const std::string before = Listing(files);
    // Taken after AddFile, which grows the count itself.
    const uint64_t count = files.Changes();
    c.Call(files);
    // Only a difference is asked for, not its size, because a case may make more than one change.
    EXPECT_EQ(files.Changes() != count, c.Changes);
    // The count never stays while the folders change.
    if (files.Changes() == count) {
      // Catches a change the count missed, such as a failing call that still altered a mode or
      // some bytes. When the count has moved there is nothing to compare.
      EXPECT_EQ(Listing(files), before);
    }
  }
}

}  // namespace
}  // namespace kaldir
