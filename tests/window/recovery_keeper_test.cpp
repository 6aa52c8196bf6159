#include "main/recovery_keeper.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "host/memory_file_system.hpp"
#include "main/machine.hpp"
#include "support/host_folder.hpp"
#include "window/script_keys.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HostFolder;
using testing::WriteHostFile;
using Clock = RecoveryKeeper::Clock;
using Font = std::vector<uint8_t>;

const fs::path kState = "/state/kaldir";
const fs::path kProgramFolder = "/home/me/fonts";

fs::path CopyPath(int slot) {
  const std::string key = RecoveryKey(kProgramFolder);
  return kState / (slot == 1 ? key + ".fnt" : key + "-" + std::to_string(slot) + ".fnt");
}

// The font with header pixel (0, 0) of each of `codes` set.
Font Toggled(std::vector<uint8_t> codes, Font font = Font(kFontImageSize, 0)) {
  for (const uint8_t code : codes) font[HeaderGlyphOffset(code)] ^= 0x80;
  return font;
}

// Keys for the whole program, as the window hands them: at each key wait the keeper runs
// first. The script's other characters: `@` lets 400 ms pass, `#` lets the time pass that the
// keeper last asked for and runs it again (the window's timer), `!` notes what the copy of slot
// 1 (and any other slot) holds, `%` notes the font image. `U D L R` stand for the arrow keys,
// `\n` for Enter, `\x1B` for Esc, `\x1A` and `\x19` for Ctrl+Z and Ctrl+Y, `<` for Backspace.
class KeeperKeys final : public KeySource {
 public:
  explicit KeeperKeys(std::string script) : script_(std::move(script)) {}
  void Use(RecoveryKeeper& keeper, MemoryFileSystem& host, Machine& machine) {
    keeper_ = &keeper;
    host_ = &host;
    machine_ = &machine;
  }

  std::optional<KeyPress> NextKey() override {
    due_ = keeper_->AtKeyWait(Now);
    for (;;) {
      if (at_ == script_.size()) return KeyPress{key::kEsc, 0};
      const char ch = script_[at_];
      if (ch == '@') {
        Now += 400ms;
      } else if (ch == '#') {
        ASSERT_TRUE_OR_NOTE(due_.has_value());
        if (due_) Now = *due_;
        due_ = keeper_->AtKeyWait(Now);
      } else if (ch == '!') {
        Copies.push_back(host_->FileBytes(CopyPath(1)));
        OtherSlots.push_back(host_->FileBytes(CopyPath(2)));
      } else if (ch == '%') {
        const uint8_t* image = machine_->Ed.State.FontImage.Data();
        Fonts.emplace_back(image, image + kFontImageSize);
      } else {
        break;
      }
      ++at_;
    }
    ++KeysTaken;
    return testing::ScriptKey(script_[at_++]);
  }
  int EndOfKeys() override { return 3; }

  Clock::time_point Now{};
  int KeysTaken = 0;
  std::vector<std::optional<std::string>> Copies;
  std::vector<std::optional<std::string>> OtherSlots;
  std::vector<Font> Fonts;
  std::vector<std::string> Notes;

 private:
  // A failed expectation inside NextKey, noted for the test to report.
  void ASSERT_TRUE_OR_NOTE(bool holds) {
    if (!holds) Notes.push_back("# with nothing due at script position " + std::to_string(at_));
  }

  std::string script_;
  std::size_t at_ = 0;
  std::optional<Clock::time_point> due_;
  RecoveryKeeper* keeper_ = nullptr;
  MemoryFileSystem* host_ = nullptr;
  Machine* machine_ = nullptr;
};

std::string Text(const Font& font) { return std::string(font.begin(), font.end()); }

// A name for what a copy holds, so that a failure shows which font it was rather than 16,384
// bytes: "none", the name of the first of `known` it equals, or "another font".
std::vector<std::string> Named(const std::vector<std::optional<std::string>>& copies,
                               const std::vector<std::pair<std::string, Font>>& known) {
  std::vector<std::string> names;
  for (const std::optional<std::string>& copy : copies) {
    std::string name = copy ? "another font" : "none";
    for (const auto& [label, font] : known) {
      if (copy && *copy == Text(font)) {
        name = label;
        break;
      }
    }
    names.push_back(name);
  }
  return names;
}

// One run of the whole program over `script` in a fresh folder whose ORBALON.FNT holds 0x81s,
// with a keeper whose store is in `host` (memory) under /state/kaldir; the questions asked are
// answered from `answers` in turn (none left: nothing can ask).
struct KeptRun {
  explicit KeptRun(MemoryFileSystem& host) : Host(host) { Host.AddFolder(kProgramFolder); }

  void Run(const std::string& script, std::vector<std::optional<RecoveryChoice>> answers = {},
           bool withStore = true) {
    const fs::path workingDir = fs::current_path();
    HostFolder folder;
    WriteHostFile(folder.Path / "ORBALON.FNT", std::string(kFontImageSize, '\x81'));
    DosFileSystem fileSystem;
    fileSystem.ClearDrives();
    fileSystem.MapDrive('C', folder.Path);
    Keys = std::make_unique<KeeperKeys>(script);
    FontChangeWatch watch(*Keys);
    auto machine = std::make_unique<Machine>(fileSystem, watch, Console, "C:\\KALDIR.EXE");
    watch.Watch(machine->Ed.State);
    RecoveryStore store(Host, kState, kProgramFolder);
    std::size_t next = 0;
    RecoveryKeeper keeper(withStore ? &store : nullptr, watch, machine->Ed, Console, "kaldir",
                          kProgramFolder,
                          [&](const fs::path& copy) -> std::optional<RecoveryChoice> {
                            Questions.push_back(RecoveryQuestion(kProgramFolder, copy));
                            KeysBeforeQuestion.push_back(Keys->KeysTaken);
                            return next < answers.size() ? answers[next++] : std::nullopt;
                          });
    Keys->Use(keeper, Host, *machine);
    ExitCode = machine->Run();
    Kept = keeper.Finish();
    fs::current_path(workingDir);
  }

  MemoryFileSystem& Host;
  MemoryConsole Console;
  std::unique_ptr<KeeperKeys> Keys;
  std::vector<std::string> Questions;
  std::vector<int> KeysBeforeQuestion;
  std::optional<fs::path> Kept;
  int ExitCode = -1;
};

TEST(RecoveryKeeperTest, TheCopyFollowsTheUnsavedFontAtMostASecondBehind) {
  const std::vector<std::pair<std::string, Font>> known = {{"1", Toggled({1})},
                                                           {"1 2", Toggled({1, 2})}};
  struct Case {
    const char* What;
    const char* Script;
    std::vector<std::string> Copies;
  };
  const Case cases[] = {
      {"nothing changed: no copy", "RR!c!", {"none", "none"}},
      {"an accepted edit, written at the wait after it", "!Re \n!", {"none", "1"}},
      {"an edit in the glyph editor, taken as accepted", "Re !", {"1"}},
      {"a second change within the second waits for the second to end",
       "Re \n!Re \n!@!#!",
       {"1", "1", "1", "1 2"}},
      {"a second change after the second is written at once", "Re \n!@@@Re \n!", {"1", "1 2"}},
      {"a save leaves nothing unsaved: the copy goes", "Re \n!sNEW\n!", {"1", "none"}},
      {"so does a load", "Re \n!l\n!", {"1", "none"}},
      {"so does an undo back to the start, and the redo brings it back",
       "Re \n!\x1A!\x19!#!",
       {"1", "none", "none", "1"}},
      {"an edit thrown away leaves no copy", "Re !\x1B!", {"1", "none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    MemoryFileSystem host;
    KeptRun run(host);
    run.Run(c.Script);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Named(run.Keys->Copies, known), c.Copies);
    EXPECT_EQ(run.Keys->Notes, std::vector<std::string>{});
    EXPECT_EQ(run.Console.Errors, "");
  }
}

TEST(RecoveryKeeperTest, AtTheEndTheCopyHoldsTheLastChangesAndTheSlotIsLetGo) {
  MemoryFileSystem host;
  KeptRun run(host);
  // The second change is left for the timer, which never comes: Esc ends the program first.
  run.Run("Re \nRe \n");
  ASSERT_EQ(run.Kept, CopyPath(1));
  EXPECT_TRUE(host.FileBytes(CopyPath(1)) == Text(Toggled({1, 2})));
  EXPECT_EQ(host.Names(kState), std::vector<std::string>{CopyPath(1).filename().string()});

  // A fatal end (the farewell line cannot be written) keeps the changes all the same.
  MemoryFileSystem fatal;
  KeptRun failed(fatal);
  failed.Console.FailWrites = true;
  failed.Run("Re \nRe \n");
  EXPECT_NE(failed.ExitCode, 0);
  EXPECT_EQ(failed.Kept, CopyPath(1));
  EXPECT_TRUE(fatal.FileBytes(CopyPath(1)) == Text(Toggled({1, 2})));

  // Nothing unsaved at the end: no copy is kept, and none is left.
  MemoryFileSystem clean;
  KeptRun saved(clean);
  saved.Run("Re \nsNEW\n");
  EXPECT_EQ(saved.Kept, std::nullopt);
  EXPECT_EQ(clean.Names(kState), std::vector<std::string>{});
}

TEST(RecoveryKeeperTest, ACopyFoundAtStartIsAskedAboutBeforeTheFirstKey) {
  const Font kept = Toggled({7, 9});
  const Font zero(kFontImageSize, 0);
  struct Case {
    const char* What;
    std::optional<RecoveryChoice> Answer;
    const char* Script;
    std::vector<std::string> Fonts;
    std::string CopyAtEnd;
    std::string SecondSlotAtEnd;
    std::string Errors;
  };
  const Case cases[] = {
      {"restored: one undoable step, and the copy is this program's",
       RecoveryChoice::Restore,
       "%\x1A%\x19%Re \n",
       {"kept", "zero", "kept"},
       "kept, 1",
       "none",
       ""},
      {"kept for later: this program's copy goes to another slot",
       RecoveryChoice::Keep,
       "%Re \n",
       {"zero"},
       "kept",
       "1",
       ""},
      {"discarded", RecoveryChoice::Discard, "%", {"zero"}, "none", "none", ""},
      {"nothing can ask: kept, and said",
       std::nullopt,
       "%",
       {"zero"},
       "kept",
       "none",
       "kaldir: the changes not saved when KALDIR last ran in /home/me/fonts are kept in " +
           CopyPath(1).string() + "; no message box can ask whether to restore them\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    MemoryFileSystem host;
    host.AddFile(CopyPath(1), Text(kept));
    KeptRun run(host);
    run.Run(c.Script, {c.Answer});
    ASSERT_EQ(run.Questions.size(), 1u);
    EXPECT_EQ(run.KeysBeforeQuestion, std::vector<int>{0});
    EXPECT_EQ(run.Questions[0], RecoveryQuestion(kProgramFolder, CopyPath(1)));
    const std::vector<std::pair<std::string, Font>> known = {
        {"kept", kept}, {"zero", zero}, {"kept, 1", Toggled({1}, kept)}, {"1", Toggled({1})}};
    std::vector<std::optional<std::string>> fonts;
    for (const Font& font : run.Keys->Fonts) fonts.emplace_back(Text(font));
    EXPECT_EQ(Named(fonts, known), c.Fonts);
    EXPECT_EQ(Named({host.FileBytes(CopyPath(1)), host.FileBytes(CopyPath(2))}, known),
              (std::vector<std::string>{c.CopyAtEnd, c.SecondSlotAtEnd}));
    EXPECT_EQ(run.Console.Errors, c.Errors);
  }
}

TEST(RecoveryKeeperTest, SeveralCopiesAreAskedAboutInTurnAndOnesOwnedByARunningProgramNot) {
  MemoryFileSystem host;
  host.AddFile(CopyPath(1), Text(Toggled({1})));
  host.AddFile(CopyPath(2), Text(Toggled({2})));
  host.AddFile(CopyPath(3), Text(Toggled({3})));
  host.AddFile(CopyPath(4), Text(Toggled({4})));
  const fs::path lock = kState / (RecoveryKey(kProgramFolder) + "-2.lock");
  host.AddFile(lock, "");
  host.LockFromOutside(lock, HostLock::Exclusive);
  KeptRun run(host);
  // Slot 1 kept, slot 2 passed over (its program runs), slot 3 discarded, slot 4 restored.
  run.Run("%", {RecoveryChoice::Keep, RecoveryChoice::Discard, RecoveryChoice::Restore});
  EXPECT_EQ(run.Questions,
            (std::vector<std::string>{RecoveryQuestion(kProgramFolder, CopyPath(1)),
                                      RecoveryQuestion(kProgramFolder, CopyPath(3)),
                                      RecoveryQuestion(kProgramFolder, CopyPath(4))}));
  ASSERT_EQ(run.Keys->Fonts.size(), 1u);
  EXPECT_TRUE(run.Keys->Fonts[0] == Toggled({4}));
  EXPECT_TRUE(host.FileBytes(CopyPath(1)) && host.FileBytes(CopyPath(2)));
  EXPECT_FALSE(host.FileBytes(CopyPath(3)));
  EXPECT_EQ(run.Kept, CopyPath(4));  // restored, so unsaved at the end
}

TEST(RecoveryKeeperTest, AFailedWriteIsSaidOnceAndTriedAgain) {
  MemoryFileSystem host;
  host.Fail(HostFault(HostCall::Write, ENOSPC, "", 0, 2));
  KeptRun run(host);
  // Two failed writes (one said), then one after the interval that succeeds.
  run.Run("Re \n!#!#!");
  EXPECT_EQ(Named(run.Keys->Copies, {{"1", Toggled({1})}}),
            (std::vector<std::string>{"none", "none", "1"}));
  EXPECT_EQ(run.Console.Errors, "kaldir: cannot keep a copy of the changes not saved in " +
                                    CopyPath(1).string() + ": No space left on device\n");

  // Without a folder for copies it says so, once.
  MemoryFileSystem none;
  KeptRun nowhere(none);
  nowhere.Run("Re \nRe \n", {}, false);
  EXPECT_EQ(nowhere.Kept, std::nullopt);
  EXPECT_EQ(nowhere.Console.Errors,
            "kaldir: cannot keep a copy of the changes not saved: neither XDG_STATE_HOME nor HOME "
            "is an absolute path\n");
}

}  // namespace
}  // namespace kaldir
