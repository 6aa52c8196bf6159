// Saves on a real disk that fills up, runs out of inodes, or sits in a folder that takes no new
// name: the proof that the host's own file system behaves as the in-memory twin does in the
// fast tier. Whatever goes wrong, the file that was there keeps its bytes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/load_save.hpp"
#include "app/load_save_fixture.hpp"
#include "support/host_folder.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using testing::CellsShow;
using testing::EditorRun;
using testing::FolderEntries;
using testing::kKeyBackspace;
using testing::kKeyEnter;
using testing::PatternBytes;
using testing::ReadHostBytes;
using testing::Repeat;
using testing::Untouched;
using testing::WriteHostFile;

constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightRed = 12;

const std::vector<uint8_t> kOld = PatternBytes(4096, 5);
const std::vector<uint8_t> kEdited = PatternBytes(kFontImageSize, 6);

// Types a name into the empty field of a first save and ends it with Enter.
void TypeName(EditorRun& run, const std::string& name) {
  for (std::size_t i = 0; i < run.State().FontPath.Length(); ++i) run.Keys().Char(kKeyBackspace);
  run.Keys().Type(name);
  run.Keys().Char(kKeyEnter);
}

bool StatusShows(EditorRun& run, const std::string& message, uint8_t colour) {
  const std::string padded = message + Repeat(30 - message.size(), ' ');
  return CellsShow(run.Adapter(), 184, 45, padded + Untouched(20), 0, colour);
}

// A small tmpfs mounted on a folder for the length of a test.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const std::string& options) : folder_(folder) {
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      Why = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  std::string Why;

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// Runs a save in a child whose files may not grow beyond `fileLimit` bytes; answers whether the
// child saw the message.
bool SaveInChild(EditorRun& run, rlim_t fileLimit, const std::string& message, uint8_t colour) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{fileLimit, fileLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    if (run.Halted(SaveFont)) _exit(3);
    _exit(StatusShows(run, message, colour) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LoadSaveDiskTest, AFullDiskOrNoFreeInodeKeepsTheOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  struct Case {
    const char* Name;
    const char* Options;
    const char* Message;
  };
  const Case cases[] = {
      // The root folder and TARGET.FNT take the only two inodes.
      {"no free inode", "size=64k,nr_inodes=2", "Path not found"},
      {"the disk fills during the write", "size=8k,nr_inodes=16", "Error writing FontFile"},
      {"no inode and no room", "size=8k,nr_inodes=2", "Path not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    const fs::path small = run.Folder.Path / "small";
    SmallDisk disk(small, c.Options);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why;
    WriteHostFile(small / "TARGET.FNT", kOld);
    run.SetImage(kEdited);
    TypeName(run, "c:\\small\\target.fnt");
    EXPECT_FALSE(run.Halted(SaveFont));
    EXPECT_TRUE(StatusShows(run, c.Message, kLightRed));
    EXPECT_EQ(ReadHostBytes(small / "TARGET.FNT"), kOld);
    EXPECT_EQ(FolderEntries(small), std::vector<std::string>{"TARGET.FNT"});
  }
}

TEST(LoadSaveDiskTest, AReadOnlyFolderIsWrittenInPlaceAndPutBackOnFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may write a file in a folder nobody may write";
  struct Case {
    const char* Name;
    std::vector<uint8_t> Old;
    rlim_t FileLimit;  // 0: none
    const char* Message;
    bool Saved;
  };
  const Case cases[] = {
      {"the new font replaces a shorter one", kOld, 0, "FontFile saved", true},
      {"the new font replaces a longer one and the rest goes", PatternBytes(20000, 7), 0,
       "FontFile saved", true},
      {"files may not grow beyond 8 KiB", kOld, 8192, "Error writing FontFile", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    const fs::path locked = run.Folder.Path / "locked";
    fs::create_directory(locked);
    WriteHostFile(locked / "TARGET.FNT", c.Old);
    chmod(locked.c_str(), 0555);
    run.SetImage(kEdited);
    TypeName(run, "c:\\locked\\target.fnt");
    if (c.FileLimit == 0) {
      EXPECT_FALSE(run.Halted(SaveFont));
      EXPECT_TRUE(StatusShows(run, c.Message, c.Saved ? kCyan : kLightRed));
    } else {
      EXPECT_TRUE(SaveInChild(run, c.FileLimit, c.Message, kLightRed));
    }
    EXPECT_EQ(ReadHostBytes(locked / "TARGET.FNT"), c.Saved ? kEdited : c.Old);
    EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"TARGET.FNT"});
  }
}

// A kill can stop an in-place save between its steps; the file is then never empty and never
// shorter than it was, and holds the old bytes or the new ones at each position.
TEST(LoadSaveDiskTest, AKillDuringAnInPlaceSaveNeverEmptiesTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may write a file in a folder nobody may write";
  EditorRun run;
  const fs::path locked = run.Folder.Path / "locked";
  fs::create_directory(locked);
  const std::vector<uint8_t> old = PatternBytes(20000, 8);
  WriteHostFile(locked / "TARGET.FNT", old);
  chmod(locked.c_str(), 0555);
  run.SetImage(kEdited);
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      for (;;) {
        TypeName(run, "c:\\locked\\target.fnt");
        if (run.Halted(SaveFont)) _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::vector<uint8_t> left = ReadHostBytes(locked / "TARGET.FNT");
    ASSERT_TRUE(left.size() == old.size() || left.size() == kFontImageSize) << left.size();
    for (std::size_t i = 0; i < left.size(); ++i) {
      const bool fromOld = i < old.size() && left[i] == old[i];
      const bool fromNew = i < kFontImageSize && left[i] == kEdited[i];
      ASSERT_TRUE(fromOld || fromNew) << "byte " << i;
    }
    WriteHostFile(locked / "TARGET.FNT", old);
  }
}

}  // namespace
}  // namespace kaldir
