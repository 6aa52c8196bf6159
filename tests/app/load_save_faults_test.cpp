// Load and save under file-system faults: every failure shows its message, and the files on
// disk, the font being edited and the rest of the program come through it unharmed.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/load_save.hpp"
#include "app/load_save_fixture.hpp"
#include "app/main_loop.hpp"
#include "support/editor_harness.hpp"
#include "util/text_utils.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using fuzz::Tree;
using fuzz::TreeOf;
using testing::CellsShow;
using testing::EditorRun;
using testing::kKeyBackspace;
using testing::kKeyEnter;
using testing::kKeyEsc;
using testing::PatternBytes;
using testing::ReadHostBytes;
using testing::Repeat;
using testing::Untouched;
using testing::WriteHostFile;

constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightRed = 12;
constexpr std::size_t kOneMiB = 1 << 20;

std::string FileEntry(const fs::path& path, const std::vector<uint8_t>& bytes) {
  struct stat info {};
  stat(path.c_str(), &info);
  return "file " + std::to_string(info.st_mode & 07777) + " " +
         std::string(bytes.begin(), bytes.end());
}

// What one load or save left behind, gathered where the command ran (which may be a child
// process) and judged by the test.
struct Outcome {
  bool Halted = true;
  bool StatusShown = false;
  std::string FontName;
  std::vector<uint8_t> Image;
  bool WentOn = false;  // a later save through the main loop worked, and the loop ended on Esc
};

enum class Command { Load, Save };
// Where the command runs: in the test itself, in a child whose files may grow to 4,096 bytes
// only (as if the disk filled up), or in a child that runs as the user nobody.
enum class Runner { InProcess, FileSizeLimit, AsNobody };

// The font the run loaded before the fault, and the different font it then holds in memory.
const std::vector<uint8_t> kOnDisk = PatternBytes(kFontImageSize, 1);
const std::vector<uint8_t> kEdited = PatternBytes(kFontImageSize, 2);
constexpr const char* kLoadedName = "OLD.FNT";

// Erases what the prompt offers (the name last entered, or the default file of the first load)
// and types the name.
void EnterName(EditorRun& run, const std::string& name, bool firstLoad = false) {
  const std::size_t offered =
      firstLoad ? std::string("ORBALON.FNT").size() : run.State().FontPath.Length();
  for (std::size_t i = 0; i < offered; ++i) run.Keys().Char(kKeyBackspace);
  run.Keys().Type(name);
  run.Keys().Char(kKeyEnter);
}

std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + Repeat(width - text.size(), ' ');
}

// Runs the command on the typed name, then shows that the program goes on: the main loop saves
// the font under a fresh name and ends on Esc.
Outcome RunCommand(EditorRun& run, Command command, const std::string& typed,
                   const std::string& message, uint8_t colour, Runner runner) {
  Outcome outcome;
  EnterName(run, typed);
  outcome.Halted = run.Halted(command == Command::Load ? LoadFont : SaveFont);
  outcome.StatusShown =
      CellsShow(run.Adapter(), 184, 45, Padded(message, 30) + Untouched(20), 0, colour);
  outcome.FontName = run.State().FontName.Str();
  outcome.Image = run.ImageBytes();

  if (runner == Runner::FileSizeLimit) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  run.Keys().Char('s');
  EnterName(run, "after");
  run.Keys().Char(kKeyEsc);
  outcome.WentOn = !run.Halted(MainLoop) && run.Keys().Keys.empty() &&
                   ReadHostBytes(run.ProgramFolder() / "AFTER.FNT") == outcome.Image;
  fs::remove(run.ProgramFolder() / "AFTER.FNT");
  return outcome;
}

// Sends an outcome through a pipe and reads it back: the way a child reports to the test.
void WriteAllBytes(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void SendOutcome(int fd, const Outcome& outcome) {
  const uint8_t flags[] = {outcome.Halted, outcome.StatusShown, outcome.WentOn,
                           static_cast<uint8_t>(outcome.FontName.size())};
  WriteAllBytes(fd, flags, sizeof flags);
  WriteAllBytes(fd, outcome.FontName.data(), outcome.FontName.size());
  WriteAllBytes(fd, outcome.Image.data(), outcome.Image.size());
}

bool ReceiveOutcome(int fd, Outcome& outcome) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  if (bytes.size() < 4 || bytes.size() != 4 + bytes[3] + kFontImageSize) return false;
  outcome.Halted = bytes[0] != 0;
  outcome.StatusShown = bytes[1] != 0;
  outcome.WentOn = bytes[2] != 0;
  outcome.FontName.assign(bytes.begin() + 4, bytes.begin() + 4 + bytes[3]);
  outcome.Image.assign(bytes.begin() + 4 + bytes[3], bytes.end());
  return true;
}

std::optional<passwd> Nobody() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return *entry;
}

Outcome RunInChild(EditorRun& run, Command command, const std::string& typed,
                   const std::string& message, uint8_t colour, Runner runner) {
  Outcome outcome;
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe";
    return outcome;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (runner == Runner::FileSizeLimit) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 4096;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    } else {
      const std::optional<passwd> nobody = Nobody();
      if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
    }
    SendOutcome(channel[1], RunCommand(run, command, typed, message, colour, runner));
    close(channel[1]);
    _exit(0);
  }
  close(channel[1]);
  EXPECT_TRUE(ReceiveOutcome(channel[0], outcome)) << "the child sent no outcome";
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return outcome;
}

struct Case {
  const char* Name;
  Command What;
  const char* Typed;
  // Prepares the folder drive C: shows (the program folder is KALDIR) after the run has
  // loaded OLD.FNT.
  void (*Prepare)(const fs::path& root);
  const char* Message;
  // For a load that succeeds, the file it reads; for a save that succeeds, the file it writes.
  const char* Written = nullptr;
  Runner Where = Runner::InProcess;
};

void MakeReadOnly(const fs::path& path) { chmod(path.c_str(), 0444); }

const Case kCases[] = {
    {"load: a missing file", Command::Load, "none.fnt", [](const fs::path&) {},
     "FontFile not found"},
    {"load: an unmapped drive", Command::Load, "q:\\old.fnt", [](const fs::path&) {},
     "FontFile not found"},
    {"load: a missing folder", Command::Load, "nodir\\old.fnt", [](const fs::path&) {},
     "FontFile not found"},
    {"load: a folder where the file should be", Command::Load, "sub.fnt",
     [](const fs::path& root) { fs::create_directory(root / "KALDIR" / "SUB.FNT"); },
     "FontFile not found"},
    {"load: a file one byte short", Command::Load, "short.fnt",
     [](const fs::path& root) {
       WriteHostFile(root / "KALDIR" / "SHORT.FNT", PatternBytes(kFontImageSize - 1, 7));
     },
     "Error reading FontFile"},
    {"load: an empty file", Command::Load, "empty.fnt",
     [](const fs::path& root) {
       WriteHostFile(root / "KALDIR" / "EMPTY.FNT", std::vector<uint8_t>{});
     },
     "Error reading FontFile"},
    {"load: a file one byte too long", Command::Load, "long.fnt",
     [](const fs::path& root) {
       WriteHostFile(root / "KALDIR" / "LONG.FNT", PatternBytes(kFontImageSize + 1, 7));
     },
     "FontFile loaded", "KALDIR/LONG.FNT"},
    {"load: a file of 1 MiB", Command::Load, "huge.fnt",
     [](const fs::path& root) {
       WriteHostFile(root / "KALDIR" / "HUGE.FNT", PatternBytes(kOneMiB, 8));
     },
     "FontFile loaded", "KALDIR/HUGE.FNT"},
    {"load: a read-only file", Command::Load, "old.fnt",
     [](const fs::path& root) { MakeReadOnly(root / "KALDIR" / "OLD.FNT"); }, "FontFile not found"},
    {"save: an unmapped drive", Command::Save, "q:\\x", [](const fs::path&) {}, "Path not found"},
    {"save: a missing folder", Command::Save, "nodir\\x", [](const fs::path&) {}, "Path not found"},
    {"save: a folder where the file should be", Command::Save, "sub.fnt",
     [](const fs::path& root) { fs::create_directory(root / "KALDIR" / "SUB.FNT"); },
     "Path not found"},
    {"save: over a read-only file", Command::Save, "old.fnt",
     [](const fs::path& root) { MakeReadOnly(root / "KALDIR" / "OLD.FNT"); }, "Path not found"},
    {"save: a new file in a folder nobody may write", Command::Save, "c:\\locked\\new",
     [](const fs::path& root) {
       fs::create_directory(root / "locked");
       chmod((root / "locked").c_str(), 0555);
     },
     "Path not found"},
    {"save: the disk fills during the write", Command::Save, "old.fnt", [](const fs::path&) {},
     "Error writing FontFile", nullptr, Runner::FileSizeLimit},
    {"save: the disk fills during the write of a new file", Command::Save, "new",
     [](const fs::path&) {}, "Error writing FontFile", nullptr, Runner::FileSizeLimit},
    {"save: a device that is always full", Command::Save, "full.fnt",
     [](const fs::path& root) { fs::create_symlink("/dev/full", root / "KALDIR" / "FULL.FNT"); },
     "Error writing FontFile"},
    {"save: the file was replaced since the load", Command::Save, "old.fnt",
     [](const fs::path& root) {
       WriteHostFile(root / "KALDIR" / "NEWER", PatternBytes(kFontImageSize, 9));
       fs::rename(root / "KALDIR" / "NEWER", root / "KALDIR" / "OLD.FNT");
     },
     "FontFile saved", "KALDIR/OLD.FNT"},
    {"save: the file was removed since the load", Command::Save, "old.fnt",
     [](const fs::path& root) { fs::remove(root / "KALDIR" / "OLD.FNT"); }, "FontFile saved",
     "KALDIR/OLD.FNT"},
    {"save: a folder took the file's place since the load", Command::Save, "old.fnt",
     [](const fs::path& root) {
       fs::remove(root / "KALDIR" / "OLD.FNT");
       fs::create_directory(root / "KALDIR" / "OLD.FNT");
     },
     "Path not found"},
    {"save: the file was made read-only since the load", Command::Save, "old.fnt",
     [](const fs::path& root) { MakeReadOnly(root / "KALDIR" / "OLD.FNT"); }, "Path not found"},
};

// Files and folders that root may write but the user nobody may not; the program folder
// belongs to nobody.
const Case kOtherUserCases[] = {
    {"load as another user: a file only root may write", Command::Load, "old.fnt",
     [](const fs::path&) {}, "FontFile not found", nullptr, Runner::AsNobody},
    {"save as another user: over a file only root may write", Command::Save, "old.fnt",
     [](const fs::path&) {}, "Path not found", nullptr, Runner::AsNobody},
    {"save as another user: a new file in a folder only root may write", Command::Save,
     "c:\\rootonly\\new",
     [](const fs::path& root) {
       fs::create_directory(root / "rootonly");
       chmod((root / "rootonly").c_str(), 0755);
     },
     "Path not found", nullptr, Runner::AsNobody},
};

void CheckCase(const Case& c) {
  EditorRun run;
  ASSERT_FALSE(run.Folder.Path.empty());
  WriteHostFile(run.ProgramFolder() / kLoadedName, kOnDisk);
  EnterName(run, "old.fnt", true);
  LoadFont(run.Ed());
  ASSERT_EQ(run.ImageBytes(), kOnDisk);
  run.SetImage(kEdited);
  c.Prepare(run.Folder.Path);
  if (c.Where == Runner::AsNobody) {
    // The user may reach the sandbox and write the program folder, nothing else.
    const passwd nobody = *Nobody();
    chmod(run.Folder.Path.c_str(), 0755);
    ASSERT_EQ(chown(run.ProgramFolder().c_str(), nobody.pw_uid, nobody.pw_gid), 0);
  }
  const Tree before = TreeOf(run.Folder.Path);

  const bool succeeds = c.Written != nullptr;
  const uint8_t colour = succeeds ? kCyan : kLightRed;
  const Outcome outcome = c.Where == Runner::InProcess
                              ? RunCommand(run, c.What, c.Typed, c.Message, colour, c.Where)
                              : RunInChild(run, c.What, c.Typed, c.Message, colour, c.Where);

  EXPECT_FALSE(outcome.Halted);
  EXPECT_TRUE(outcome.StatusShown) << "the status line does not show \"" << c.Message << "\"";
  std::vector<uint8_t> expectedImage = kEdited;
  Tree expectedTree = before;
  if (succeeds && c.What == Command::Load) {
    const std::vector<uint8_t> file = ReadHostBytes(run.Folder.Path / c.Written);
    expectedImage.assign(file.begin(), file.begin() + kFontImageSize);
  } else if (succeeds) {
    expectedTree[c.Written] = FileEntry(run.Folder.Path / c.Written, kEdited);
  }
  EXPECT_EQ(outcome.Image, expectedImage) << "the font in memory changed";
  EXPECT_EQ(outcome.FontName,
            succeeds ? FileNamePart(UpCaseStr(Text(c.Typed))).Str() : kLoadedName);
  // Byte for byte, the files are as they were (or hold the saved font), and no temporary
  // file is left behind.
  EXPECT_EQ(TreeOf(run.Folder.Path), expectedTree);
  EXPECT_TRUE(outcome.WentOn) << "the program did not go on after the command";
}

TEST(LoadSaveFaultsTest, EveryFaultIsReportedAndLosesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    CheckCase(c);
  }
}

// Permission bits do not stop root, so these run in a child that has become the user nobody.
TEST(LoadSaveFaultsTest, FilesAnotherUserMayNotWrite) {
  if (geteuid() != 0 || !Nobody()) {
    GTEST_SKIP() << "only root can make files that another user (nobody) may not write, and "
                    "become that user";
  }
  for (const Case& c : kOtherUserCases) {
    SCOPED_TRACE(c.Name);
    CheckCase(c);
  }
}

}  // namespace
}  // namespace kaldir
