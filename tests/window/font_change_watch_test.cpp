#include "main/font_change_watch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "main/machine.hpp"
#include "support/host_folder.hpp"
#include "window/script_keys.hpp"

namespace kaldir {
namespace {

using testing::HostFolder;
using testing::WriteHostFile;

// Keys for the whole program, with a look at the watch's answer where the script says `?`, and
// at the unsaved font where it says `!`: each other character is a key (`U D L R` stand for the
// arrow keys, `<` for Backspace, `\n` for Enter, `\x1B` for Esc, `\x1A` and `\x19` for Ctrl+Z
// and Ctrl+Y). The answers are kept in order.
class ProbingKeys final : public KeySource {
 public:
  explicit ProbingKeys(std::string script) : script_(std::move(script)) {}
  void Ask(FontChangeWatch& watch) { watch_ = &watch; }

  std::optional<KeyPress> NextKey() override {
    while (at_ < script_.size() && (script_[at_] == '?' || script_[at_] == '!')) {
      if (script_[at_] == '?') {
        Answers.push_back(watch_->FontChanged());
      } else {
        std::vector<uint8_t> font(kFontImageSize);
        const bool unsaved = watch_->UnsavedFont(FontImageBytes(font.data(), kFontImageSize));
        Unsaved.push_back(unsaved ? std::optional(font) : std::nullopt);
      }
      ++at_;
    }
    if (at_ == script_.size()) return KeyPress{key::kEsc, 0};
    return testing::ScriptKey(script_[at_++]);
  }
  int EndOfKeys() override { return 3; }

  std::vector<bool> Answers;
  std::vector<std::optional<std::vector<uint8_t>>> Unsaved;

 private:
  std::string script_;
  std::size_t at_ = 0;
  FontChangeWatch* watch_ = nullptr;
};

// Runs the whole program over `script` with the watch between the keys and the program, in a
// fresh folder whose ORBALON.FNT holds a font that is not empty, and hands the keys, the watch
// and the exit code to `check`. The program works in its own folder; the test goes on where it
// was.
template <typename Check>
void RunWatched(const char* script, Check check) {
  const std::filesystem::path workingDir = std::filesystem::current_path();
  HostFolder folder;
  WriteHostFile(folder.Path / "ORBALON.FNT", std::string(kFontImageSize, '\x81'));
  DosFileSystem fileSystem;
  fileSystem.ClearDrives();
  fileSystem.MapDrive('C', folder.Path);
  ProbingKeys keys(script);
  FontChangeWatch watch(keys);
  keys.Ask(watch);
  MemoryConsole console;
  auto machine = std::make_unique<Machine>(fileSystem, watch, console, "C:\\KALDIR.EXE");
  watch.Watch(machine->Ed.State);
  const int exitCode = machine->Run();
  check(keys, watch, exitCode);
  std::filesystem::current_path(workingDir);
}

TEST(FontChangeWatchTest, TellsAChangedFontFromTheOneLastLoadedOrSaved) {
  struct Case {
    const char* What;
    const char* Script;
    std::vector<bool> Answers;
  };
  // ORBALON.FNT holds a font that is not empty; MISSING.FNT does not exist; X: is no drive.
  const Case cases[] = {
      {"nothing done: the empty font of the start", "?", {false}},
      {"moves, a copy and the full-font view change nothing", "RRD?c?vx?", {false, false, false}},
      {"an accepted edit", "e ?\n?", {false, true}},
      {"an edit thrown away", "e \x1B?", {false}},
      {"the same pixel toggled back in a second edit", "e \n?e \n?", {true, false}},
      {"a recall of other glyphs", "l\n?r?", {false, true}},
      {"a recall of the same glyphs", "cr?l\ncRr?", {false, false}},
      {"a save after a change", "e \n?sNEW\n?", {true, false}},
      {"a failed save keeps the change", "e \nsX:\\A\n?", {true}},
      {"a load gives the new reference", "l\n?e \n?e \n?", {false, true, false}},
      {"a failed load keeps the change", "e \nl<<<<<<<<<<<MISSING\n?", {true}},
      {"a load after a change", "e \n?l\n?", {true, false}},
      {"a save, then a load of another font", "sEMPTY\nl<<<<<<<<<orbalon\n?r?", {false, true}},
      {"an accepted edit undone and redone", "e \n?\x1A?\x19?", {true, false, true}},
      {"a load undone and redone", "l\n?\x1A?\x19?", {false, true, false}},
      {"an edit saved, then undone", "e \nsNEW\n?\x1A?", {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    RunWatched(c.Script, [&c](ProbingKeys& keys, FontChangeWatch& watch, int exitCode) {
      EXPECT_EQ(exitCode, 0);
      EXPECT_EQ(keys.Answers, c.Answers);
      EXPECT_FALSE(watch.FontChanged()) << "the font is gone after the program ended";
    });
  }
}

TEST(FontChangeWatchTest, HandsOverTheUnsavedFontWithTheEditInProgress) {
  std::vector<uint8_t> toggled(kFontImageSize, 0);
  toggled[HeaderGlyphOffset(1)] = 0x80;  // header pixel (0, 0) of character 1
  struct Case {
    const char* What;
    const char* Script;
    std::vector<std::optional<std::vector<uint8_t>>> Unsaved;
  };
  const Case cases[] = {
      {"nothing done", "!", {std::nullopt}},
      {"a toggle in the glyph editor, not yet accepted", "Re !", {toggled}},
      {"the toggle undone in the editor", "Re \x1A!", {std::nullopt}},
      {"the edit thrown away", "Re \x1B!", {std::nullopt}},
      {"the edit accepted, then undone", "Re \n!\x1A!", {toggled, std::nullopt}},
      {"the edit saved", "Re \nsNEW\n!", {std::nullopt}},
      {"the pixel toggled back in an edit after a save",
       "Re \nsNEW\ne !",
       {std::vector<uint8_t>(kFontImageSize)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    RunWatched(c.Script, [&c](ProbingKeys& keys, FontChangeWatch& watch, int) {
      EXPECT_EQ(keys.Unsaved, c.Unsaved);
      std::vector<uint8_t> font(kFontImageSize);
      EXPECT_FALSE(watch.UnsavedFont(FontImageBytes(font.data(), kFontImageSize)))
          << "nothing once the program ended";
    });
  }
}

TEST(FontChangeWatchTest, PassesTheKeysAndTheirEndThroughUnchanged) {
  struct Counted final : KeySource {
    std::optional<KeyPress> NextKey() override {
      if (Given == 2) return std::nullopt;
      ++Given;
      return KeyPress{static_cast<uint8_t>('a' + Given), 0};
    }
    int EndOfKeys() override { return 7; }
    int Given = 0;
  } inner;
  FontChangeWatch watch(inner);
  EXPECT_EQ(watch.NextKey(), (KeyPress{'b', 0}));
  EXPECT_EQ(watch.NextKey(), (KeyPress{'c', 0}));
  EXPECT_EQ(watch.NextKey(), std::nullopt);
  EXPECT_EQ(watch.EndOfKeys(), 7);
  EXPECT_FALSE(watch.FontChanged()) << "no editor watched yet";
}

}  // namespace
}  // namespace kaldir
