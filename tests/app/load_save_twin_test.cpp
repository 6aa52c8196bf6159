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

#include "app/twin_editor.hpp"

namespace kaldir {
namespace {

using testing::Command;
using testing::PatternBytes;
using testing::TwinEditor;

constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightRed = 12;

// Two fonts of the same size made from different seeds: one stands for the file, the other for the
// font in memory. A failed save that touched the file, or a failed load that touched memory, then
// shows up as the wrong bytes.
const std::vector<uint8_t> kOnDisk = PatternBytes(kFontImageSize, 21);
const std::vector<uint8_t> kEdited = PatternBytes(kFontImageSize, 22);
// Both strings must stay above kCases: objects in one source file are built in the order of their
// definitions, and the table copies these strings into its rows while it is being built.
const std::string kOnDiskBytes(kOnDisk.begin(), kOnDisk.end());
const std::string kEditedBytes(kEdited.begin(), kEdited.end());

// One row: Prepare changes the host, What is run with Typed as the file name, and the rest says
// what must be seen afterwards. A successful load has to give Written, because the test hands it
// to FileBytes without looking for null.
struct Case {
  const char* Name;
  Command What;
  const char* Typed;
  std::function<void(MemoryFileSystem&)> Prepare;
  const char* Message;              // nothing: the command ends the program
  std::optional<std::string> Left;  // what /c/KALDIR/OLD.FNT holds afterwards
  // The file a successful load reads (the font in memory then holds its first 16,384 bytes),
  // or another file than OLD.FNT that a successful save writes (it then holds the edited font).
  const char* Written = nullptr;
};

std::string Bytes(std::size_t size, uint8_t seed) {
  const std::vector<uint8_t> bytes = PatternBytes(size, seed);
  return {bytes.begin(), bytes.end()};
}

void Pipe(MemoryFileSystem& host, const char* path) { host.AddSpecial(path, HostFileType::Fifo); }

const Case kCases[] = {
    {"load: a missing file", Command::Load, "none.fnt", [](MemoryFileSystem&) {},
     "FontFile not found", kOnDiskBytes},
    {"load: an unmapped drive", Command::Load, "q:\\old.fnt", [](MemoryFileSystem&) {},
     "FontFile not found", kOnDiskBytes},
    {"load: a missing folder", Command::Load, "nodir\\old.fnt", [](MemoryFileSystem&) {},
     "FontFile not found", kOnDiskBytes},
    {"load: a file one byte short", Command::Load, "short.fnt",
     [](MemoryFileSystem& host) {
       // With 16,383 bytes the file still opens, so the message is the one for a failed read and
       // not "FontFile not found". The partial read must not reach the font in memory.
       host.AddFile("/c/KALDIR/SHORT.FNT", Bytes(kFontImageSize - 1, 7));
     },
     "Error reading FontFile", kOnDiskBytes},
    {"load: an empty file", Command::Load, "empty.fnt",
     [](MemoryFileSystem& host) { host.AddFile("/c/KALDIR/EMPTY.FNT", ""); },
     "Error reading FontFile", kOnDiskBytes},
    {"load: a file one byte too long", Command::Load, "long.fnt",
     [](MemoryFileSystem& host) {
       // A file of 16,385 bytes is accepted: the first 16,384 become the font and the last one is
       // ignored.
       host.AddFile("/c/KALDIR/LONG.FNT", Bytes(kFontImageSize + 1, 7));
     },
     "FontFile loaded", kOnDiskBytes, "/c/KALDIR/LONG.FNT"},
    {"load: a file of 1 MiB", Command::Load, "huge.fnt",
     [](MemoryFileSystem& host) { host.AddFile("/c/KALDIR/HUGE.FNT", Bytes(1 << 20, 8)); },
     "FontFile loaded", kOnDiskBytes, "/c/KALDIR/HUGE.FNT"},
    {"load: a read-only file", Command::Load, "old.fnt",
     [](MemoryFileSystem& host) { host.SetMode("/c/KALDIR/OLD.FNT", 0444); }, "FontFile not found",
     kOnDiskBytes},
    {"load: a file only its owner may write", Command::Load, "old.fnt",
     [](MemoryFileSystem& host) { host.SetOwner("/c/KALDIR/OLD.FNT", 0, 0); }, "FontFile not found",
     kOnDiskBytes},
    {"save: an unmapped drive", Command::Save, "q:\\x", [](MemoryFileSystem&) {}, "Path not found",
     kOnDiskBytes},
    {"save: a missing folder", Command::Save, "nodir\\x", [](MemoryFileSystem&) {},
     "Path not found", kOnDiskBytes},
    {"save: a folder where the file should be", Command::Save, "sub.fnt",
     [](MemoryFileSystem& host) { host.AddFolder("/c/KALDIR/SUB.FNT"); }, "Path not found",
     kOnDiskBytes},
    {"save: over a read-only file", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.SetMode("/c/KALDIR/OLD.FNT", 0444); }, "Path not found",
     kOnDiskBytes},
    {"save: over a file only its owner may write", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.SetOwner("/c/KALDIR/OLD.FNT", 0, 0); }, "Path not found",
     kOnDiskBytes},
    {"save: a new file in a folder nobody may write", Command::Save, "c:\\locked\\new",
     [](MemoryFileSystem& host) { host.AddFolder("/c/locked", 0555); }, "Path not found",
     kOnDiskBytes},
    {"save: a new file in a folder only its owner may write", Command::Save, "c:\\theirs\\new",
     [](MemoryFileSystem& host) {
       host.AddFolder("/c/theirs");
       // Owner 0 is root, so the refusal comes from whose folder it is. In the row above, mode
       // 0555 denies writing to the folder's owner as well.
       host.SetOwner("/c/theirs", 0, 0);
     },
     "Path not found", kOnDiskBytes},
    {"save: a new file", Command::Save, "new", [](MemoryFileSystem&) {}, "FontFile saved",
     kOnDiskBytes, "/c/KALDIR/NEW.FNT"},
    {"save: a device that is always full", Command::Save, "full.fnt",
     [](MemoryFileSystem& host) {
       // The last argument makes the device full. It can be opened, so the failure comes with the
       // write and gets the write message instead of "Path not found".
       host.AddSpecial("/c/KALDIR/FULL.FNT", HostFileType::CharDevice, true);
     },
     "Error writing FontFile", kOnDiskBytes},
    {"save: the file was replaced since the load", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.AddFile("/c/KALDIR/OLD.FNT", Bytes(kFontImageSize, 9)); },
     "FontFile saved", kEditedBytes, "/c/KALDIR/OLD.FNT"},
    {"save: the file was removed since the load", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.Remove("/c/KALDIR/OLD.FNT"); }, "FontFile saved",
     kEditedBytes, "/c/KALDIR/OLD.FNT"},
    {"save: a folder took the file's place since the load", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) {
       host.Remove("/c/KALDIR/OLD.FNT");
       host.AddFolder("/c/KALDIR/OLD.FNT");
     },
     "Path not found", std::nullopt},
    {"save: the disk fills", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.SpaceLeft = 1000; }, "Error writing FontFile", kOnDiskBytes},
    {"save: no free inode", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) { host.EntriesLeft = 0; }, "Path not found", kOnDiskBytes},
    {"save: too many open files", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) {
       // Running out of descriptors ends the save with a message. In the row below the host has no
       // unnamed files at all, and there the save must still succeed by another way.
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
       // The read-only folder forces the save to write in place, over the old bytes themselves.
       // When the sync then fails, OLD.FNT must still end up with its former contents.
       host.Fail({HostCall::Sync, EIO});
     },
     "Error writing FontFile", kOnDiskBytes},
    {"save: the rename fails", Command::Save, "old.fnt",
     [](MemoryFileSystem& host) {
       host.Fail({HostCall::Rename, EIO});
     },
     "Error writing FontFile", kOnDiskBytes},
    {"save: the rename is refused, as for a file that is a mount of its own", Command::Save,
     "old.fnt",
     [](MemoryFileSystem& host) {
       // A refused rename does not make the save fall back to writing in place: as with EIO above,
       // the user gets an error and the file keeps its old bytes.
       host.Fail({HostCall::Rename, EBUSY});
     },
     "Error writing FontFile", kOnDiskBytes},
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
    // OLD.FNT loaded before the fault, and a different font in memory now.
    TwinEditor run;
    run.Host().AddFile("/c/KALDIR/OLD.FNT", kOnDiskBytes);
    ASSERT_FALSE(run.Run(Command::Load, "old.fnt"));
    ASSERT_EQ(run.Ed().State.FontName.Str(), "OLD.FNT");
    run.SetImage(kEditedBytes);
    // The fault is set after the first load, so that it can hit only the command under test. A
    // Read fault set any earlier would already break the load this row starts from.
    c.Prepare(run.Host());
    const bool halted = run.Run(c.What, c.Typed);
    run.Host().ClearFaults();
    EXPECT_EQ(halted, c.Message == nullptr);
    if (c.Message != nullptr) {
      // "FontFile loaded" and "FontFile saved" meet both conditions. "FontFile not found" meets
      // the first and is ruled out by the second, while "Path not found" and the two "Error"
      // messages fail the first.
      const bool success = std::string(c.Message).starts_with("FontFile ") &&
                           !std::string(c.Message).ends_with("not found");
      EXPECT_TRUE(run.StatusShows(c.Message, success ? kCyan : kLightRed)) << c.Message;
      if (!success) {
        // A failed command must not take over the name typed for it: when none.fnt cannot be
        // loaded, the editor still names the font of the first load.
        EXPECT_EQ(run.Ed().State.FontName.Str(), "OLD.FNT");
      }
      std::string image = kEditedBytes;
      if (success && c.What == Command::Load) {
        // The cut reduces the 16,385 bytes of LONG.FNT to the 16,384 that make a font. A file that
        // is not there becomes an empty string, so the comparison fails instead of throwing.
        image = run.Host().FileBytes(c.Written).value_or("").substr(0, kFontImageSize);
      }
      EXPECT_EQ(run.ImageBytes(), image) << "the font in memory is not what it should be";
      if (success && c.What == Command::Save && c.Written != nullptr) {
        EXPECT_EQ(run.Host().FileBytes(c.Written), kEditedBytes);
      }
    }
    // Both sides are optional values, so std::nullopt matches only a path that yields no bytes at
    // all; a file cut down to nothing would not pass for it.
    EXPECT_EQ(run.Host().FileBytes("/c/KALDIR/OLD.FNT"), c.Left);
    // A save that fails half way, for example at the rename, has to clear away its temporary file
    // too.
    for (const std::string& name : run.Host().Names("/c/KALDIR")) {
      EXPECT_FALSE(name.ends_with(".tmp")) << name << " was left behind";
    }
    EXPECT_FALSE(run.Host().WouldHaveBlocked);
    EXPECT_EQ(run.Host().OpenDescriptors(), 0u);
  }
}

}  // namespace
}  // namespace kaldir
