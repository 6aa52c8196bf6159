// The fast tier of load and save under faults: the editor over the in-memory twin of the host,
// each fault made on request. Every failure shows its message, the file keeps its bytes, and
// nothing waits on a pipe.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/load_save.hpp"
#include "app/load_save_fixture.hpp"
#include "app/main_loop.hpp"
#include "dos/memory_file_system.hpp"
#include "main/machine.hpp"

namespace kaldir {
namespace {

using testing::CellsShow;
using testing::kKeyBackspace;
using testing::kKeyEnter;
using testing::PatternBytes;
using testing::QueuedKeys;
using testing::Repeat;
using testing::Untouched;

constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightRed = 12;

const std::vector<uint8_t> kOnDisk = PatternBytes(kFontImageSize, 21);
const std::vector<uint8_t> kEdited = PatternBytes(kFontImageSize, 22);
const std::string kOnDiskBytes(kOnDisk.begin(), kOnDisk.end());
const std::string kEditedBytes(kEdited.begin(), kEdited.end());

// The editor at its main loop over the twin: drive C: shows /c, the program lives in
// C:\KALDIR, which holds OLD.FNT, loaded before the fault.
class TwinEditor {
 public:
  TwinEditor() {
    host_.AddFile("/c/KALDIR/OLD.FNT", kOnDiskBytes);
    fileSystem_.ClearDrives();
    fileSystem_.MapDrive('C', "/c");
    machine_ = std::make_unique<Machine>(fileSystem_, Keys, console_, "C:\\KALDIR\\KALDIR.EXE");
    EditorState& state = Ed().State;
    state.BrowseMode = true;
    state.FirstTime = true;
    DrawMainScreen(Ed());
    Enter("old.fnt", 11);
    LoadFont(Ed());
    std::copy(kEdited.begin(), kEdited.end(), state.FontImage);
  }
  ~TwinEditor() {
    if (Ed().State.FontImage != nullptr) Ed().Dos.FreeBlock(Ed().State.FontImage, kFontImageSize);
  }

  Editor& Ed() { return machine_->Ed; }
  MemoryFileSystem& Host() { return host_; }
  void Enter(const std::string& name, std::size_t erase) {
    for (std::size_t i = 0; i < erase; ++i) Keys.Char(kKeyBackspace);
    Keys.Type(name);
    Keys.Char(kKeyEnter);
  }
  bool StatusShows(const std::string& message, uint8_t colour) {
    const std::string padded = message + Repeat(30 - message.size(), ' ');
    return CellsShow(machine_->Adapter, 184, 45, padded + Untouched(20), 0, colour);
  }
  std::vector<uint8_t> Image() {
    return {Ed().State.FontImage, Ed().State.FontImage + kFontImageSize};
  }

  QueuedKeys Keys;

 private:
  MemoryFileSystem host_;
  DosFileSystem fileSystem_{host_};
  MemoryConsole console_;
  std::unique_ptr<Machine> machine_;
};

enum class Command { Load, Save };

struct Case {
  const char* Name;
  Command What;
  const char* Typed;
  std::function<void(MemoryFileSystem&)> Prepare;
  const char* Message;              // nothing: the command ends the program
  std::optional<std::string> Left;  // what /c/KALDIR/OLD.FNT holds afterwards
};

void Pipe(MemoryFileSystem& host, const char* path) { host.AddSpecial(path, HostFileType::Fifo); }

const Case kCases[] = {
    {"save: the disk fills", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.SpaceLeft = 1000; }, "Error writing FontFile", kOnDiskBytes},
    {"save: no free inode", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.EntriesLeft = 0; }, "Path not found", kOnDiskBytes},
    {"save: too many open files", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) {
       host.Fail({HostCall::OpenUnnamed, EMFILE});
     },
     "Path not found", kOnDiskBytes},
    {"save: no unnamed files", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.UnnamedFiles = false; }, "FontFile saved", kEditedBytes},
    {"save: a read-only folder, written in place", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.SetMode("/c/KALDIR", 0555); }, "FontFile saved",
     kEditedBytes},
    {"save: a read-only folder, the sync fails", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) {
       host.SetMode("/c/KALDIR", 0555);
       host.Fail({HostCall::Sync, EIO});
     },
     "Error writing FontFile", kOnDiskBytes},
    {"save: the rename fails, which ends the program", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) {
       host.Fail({HostCall::Rename, EIO});
     },
     nullptr, kOnDiskBytes},
    {"save: a pipe", Command::Save, "pipe.fnt",
     [](MemoryFileSystem& host) { Pipe(host, "/c/KALDIR/PIPE.FNT"); }, "Path not found",
     kOnDiskBytes},
    {"save: a device", Command::Save, "null.fnt",
     [](MemoryFileSystem& host) {
       host.AddSpecial("/c/KALDIR/NULL.FNT", HostFileType::CharDevice);
     },
     "FontFile saved", kOnDiskBytes},
    {"load: a pipe", Command::Load, "pipe.fnt",
     [](MemoryFileSystem& host) { Pipe(host, "/c/KALDIR/PIPE.FNT"); }, "FontFile not found",
     kOnDiskBytes},
    {"load: a socket", Command::Load, "sock.fnt",
     [](MemoryFileSystem& host) { host.AddSpecial("/c/KALDIR/SOCK.FNT", HostFileType::Socket); },
     "FontFile not found", kOnDiskBytes},
    {"load: a folder", Command::Load, "dir.fnt",
     [](MemoryFileSystem& host) { host.AddFolder("/c/KALDIR/DIR.FNT"); }, "FontFile not found",
     kOnDiskBytes},
    {"load: an I/O error while reading", Command::Load, "old.fnt",
     [](MemoryFileSystem& host) {
       host.Fail({HostCall::Read, EIO});
     },
     "Error reading FontFile", kOnDiskBytes},
};

TEST(LoadSaveTwinTest, EveryFaultShowsItsMessageAndKeepsTheFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    TwinEditor run;
    ASSERT_EQ(run.Ed().State.FontName.Str(), "OLD.FNT");
    c.Prepare(run.Host());
    run.Enter(c.Typed, 7);
    const bool halted = [&] {
      try {
        (c.What == Command::Load ? LoadFont : SaveFont)(run.Ed());
      } catch (const ProgramHalt&) {
        return true;
      }
      return false;
    }();
    run.Host().ClearFaults();
    EXPECT_EQ(halted, c.Message == nullptr);
    if (c.Message != nullptr) {
      const bool success = std::string(c.Message).starts_with("FontFile ") &&
                           !std::string(c.Message).ends_with("not found");
      EXPECT_TRUE(run.StatusShows(c.Message, success ? kCyan : kLightRed)) << c.Message;
      if (!success) {
        EXPECT_EQ(run.Ed().State.FontName.Str(), "OLD.FNT");
      }
      EXPECT_EQ(run.Image(), kEdited) << "the font in memory changed";
    }
    EXPECT_EQ(run.Host().FileBytes("/c/KALDIR/OLD.FNT"), c.Left);
    for (const std::string& name : run.Host().Names("/c/KALDIR")) {
      EXPECT_FALSE(name.ends_with(".tmp")) << name << " was left behind";
    }
    EXPECT_FALSE(run.Host().WouldHaveBlocked);
    EXPECT_EQ(run.Host().OpenDescriptors(), 0u);
  }
}

}  // namespace
}  // namespace kaldir
