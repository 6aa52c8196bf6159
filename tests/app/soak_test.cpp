// A long run: a million seeded random keys through the headless editor, with every invariant of
// the fuzz harness checked at every key. Esc in the main loop ends a run and the next one
// starts on the same sandbox, so start-up and shut-down are soaked too.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_screen.hpp"
#include "support/editor_harness.hpp"

namespace kaldir {
namespace {

using fuzz::CheckedRun;
using fuzz::Context;
using fuzz::KeyFeed;
using fuzz::Sandbox;

constexpr std::size_t kSoakKeys = 1000000;
constexpr uint64_t kSeed = 0x4B414C444952ULL;

// Names worth typing at the prompt: files that load, files too short, read-only files,
// folders, locked folders, missing drives, and ways out of the sandbox that must fail.
constexpr std::array<const char*, 16> kNames = {
    "orbalon.fnt",
    "short.fnt",
    "..\\fonts\\big.fnt",
    "d:\\sub\\a.fnt",
    "d:ro.fnt",
    "c:\\fonts\\dir.fnt",
    "\\locked\\in.fnt",
    "\\locked\\new",
    "new",
    "q:\\x",
    "..\\..\\bait.fnt",
    "c:\\..\\bait.fnt",
    "saved1",
    "\\fonts\\saved2",
    "\\fonts\\sub\\",
    "",
};

// Keys drawn for the context they are read in, so that every mode gets its share. What costs
// most (a redraw of the enlarged grids, the full-font view, loads and saves, the start-up after
// Esc) is kept rare, and browse mode is switched off at the start of every run so that moves
// in the table are cheap; a rare B switches it on for a while.
class SoakFeed final : public KeyFeed {
 public:
  SoakFeed(uint64_t seed, std::size_t keys) : state_(seed), remaining_(keys) {}

  std::optional<KeyPress> Next(Context context) override {
    if (remaining_ == 0) return std::nullopt;
    --remaining_;
    if (!queued_.empty()) {
      const KeyPress key = queued_.front();
      queued_.pop_front();
      return key;
    }
    switch (context) {
      case Context::Main:
        return MainKey();
      case Context::Editor:
        return EditorKey();
      case Context::LoadPrompt:
      case Context::SavePrompt:
        return PromptKey();
      default:
        return Count(fullViewKeys_, AnyKey());
    }
  }

  std::size_t Runs = 1;
  std::string Summary() const {
    return std::to_string(Runs) + " runs, " + std::to_string(editorKeys_) + " editor keys, " +
           std::to_string(promptKeys_) + " prompt keys, " + std::to_string(fullViewKeys_) +
           " full-font views closed, " + std::to_string(mainKeys_) + " main-loop keys";
  }

 private:
  // splitmix64: the same numbers on every platform and library.
  uint32_t Random() {
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  uint32_t Below(uint32_t bound) { return Random() % bound; }

  static KeyPress Count(std::size_t& counter, KeyPress key) {
    ++counter;
    return key;
  }
  static KeyPress Char(uint8_t character) { return KeyPress{character, 0}; }
  KeyPress Arrow() {
    constexpr std::array<uint8_t, 4> kArrows = {scan::kUp, scan::kDown, scan::kLeft, scan::kRight};
    return KeyPress{0, kArrows[Below(4)]};
  }
  // Any key but Enter and Esc: a character, or an extended key with any scan code.
  KeyPress AnyKey() {
    if (Below(8) == 0) return KeyPress{0, static_cast<uint8_t>(Below(256))};
    uint8_t character = 0;
    do {
      character = static_cast<uint8_t>(1 + Below(255));
    } while (character == key::kEnter || character == key::kEsc);
    return Char(character);
  }
  // A key that means nothing where it is read: not one of the command letters `commands`
  // (either case), not an arrow, not Enter or Esc.
  KeyPress IgnoredKey(const char* commands) {
    for (;;) {
      const KeyPress key = AnyKey();
      if (key.Character == 0) {
        if (key.Scan != scan::kUp && key.Scan != scan::kDown && key.Scan != scan::kLeft &&
            key.Scan != scan::kRight) {
          return key;
        }
        continue;
      }
      const auto upper = static_cast<char>(key.Character & ~0x20);
      if (key.Character == key::kSpace || key.Character == key::kTab) continue;
      if (key.Character == key::kCtrlZ || key.Character == key::kCtrlY) continue;
      if (std::string_view(commands).find(upper) == std::string_view::npos) return key;
    }
  }

  KeyPress MainKey() {
    ++mainKeys_;
    if (newRun_) {
      newRun_ = false;
      browseOn_ = false;
      return Char('b');
    }
    const uint32_t roll = Below(100000);
    if (roll < 1000) return Arrow();
    if (roll < 1050) return Char(Below(2) ? 'E' : 'e');
    if (roll < 1150) return Char('c');
    if (roll < 1170) return Char('r');
    if (roll < 1180 || (browseOn_ && roll < 3000)) {
      browseOn_ = !browseOn_;
      return Char('b');
    }
    if (roll < 1200) return Char('l');
    if (roll < 1220) return Char('s');
    if (roll < 1224) return Char('v');
    if (roll < 1226) {
      ++Runs;
      newRun_ = true;
      return Char(key::kEsc);
    }
    // Undo and redo in both browse modes, as many as Copy and Recall together.
    if (roll >= 3000 && roll < 3120) return Char(roll % 2 ? key::kCtrlZ : key::kCtrlY);
    return IgnoredKey("LSVECRB");
  }

  KeyPress EditorKey() {
    ++editorKeys_;
    const uint32_t roll = Below(100000);
    if (roll < 60000) return Arrow();
    if (roll < 61000) return Char(key::kSpace);
    if (roll < 61100) return Char(static_cast<uint8_t>("Cc"[roll % 2]));
    if (roll < 61110) return Char(key::kTab);
    if (roll < 61120) return Char(static_cast<uint8_t>("IiWwRr"[roll % 6]));
    if (roll < 61150) return Char(key::kEnter);
    if (roll < 61170) return Char(key::kEsc);
    if (roll < 61670) return Char(roll % 3 ? key::kCtrlZ : key::kCtrlY);
    return IgnoredKey("IWCR");
  }

  // Mostly a whole name from the list; otherwise random typing, where Enter and Esc come
  // often enough to keep the names short.
  KeyPress PromptKey() {
    ++promptKeys_;
    const uint32_t roll = Below(100);
    if (roll < 30) {
      for (int i = 0; i < 50; ++i) queued_.push_back(Char(key::kBackspace));
      for (const char* ch = kNames[Below(kNames.size())]; *ch != '\0'; ++ch) {
        queued_.push_back(Char(static_cast<uint8_t>(*ch)));
      }
      queued_.push_back(Char(Below(10) == 0 ? key::kEsc : key::kEnter));
      return Char(key::kBackspace);
    }
    if (roll < 33) return Char(key::kEnter);
    if (roll < 35) return Char(key::kEsc);
    if (roll < 50) return Char(key::kBackspace);
    if (roll < 55) return KeyPress{0, static_cast<uint8_t>(Below(256))};
    return Char(static_cast<uint8_t>(32 + Below(224)));
  }

  uint64_t state_;
  std::size_t remaining_;
  std::deque<KeyPress> queued_;
  bool newRun_ = true;
  bool browseOn_ = true;
  std::size_t mainKeys_ = 0;
  std::size_t editorKeys_ = 0;
  std::size_t promptKeys_ = 0;
  std::size_t fullViewKeys_ = 0;
};

TEST(SoakTest, AMillionRandomKeysKeepEveryInvariant) {
  Sandbox sandbox;
  SoakFeed feed(kSeed, kSoakKeys);
  std::size_t keys = 0;
  while (keys < kSoakKeys) {
    CheckedRun run(sandbox, feed);
    const std::size_t read = run.Run();
    keys += read;
    // A run that reads no key cannot come to an end of the keys.
    ASSERT_GT(read, 0u);
  }
  EXPECT_EQ(keys, kSoakKeys);
  ::testing::Test::RecordProperty("keys", feed.Summary());
  std::printf("%s\n", feed.Summary().c_str());
}

// The checks are real: a change that no key explains ends the run with the breach named.
class TamperingFeed final : public KeyFeed {
 public:
  std::optional<KeyPress> Next(Context) override {
    if (++keys_ == 3 && Run != nullptr) Tamper(*Run->MachineUnderTest(), Folder);
    if (keys_ > 5) return std::nullopt;
    return KeyPress{0, scan::kRight};
  }
  void (*Tamper)(Machine&, const std::filesystem::path&) = nullptr;
  CheckedRun* Run = nullptr;
  std::filesystem::path Folder;

 private:
  int keys_ = 0;
};

TEST(SoakDeathTest, TheChecksCatchWhatNoKeyExplains) {
  struct Case {
    const char* Name;
    void (*Tamper)(Machine&, const std::filesystem::path&);
    const char* Breach;
  };
  const Case cases[] = {
      {"a byte of the font changes",
       [](Machine& m, const std::filesystem::path&) { m.Ed.State.FontImage.Data()[77] ^= 1; },
       "the font image changed"},
      {"the table frame goes grey",
       [](Machine& m, const std::filesystem::path&) { DrawTableFrame(m.Ed, false); },
       "the screen does not show the main loop"},
      {"a file is written behind the program's back",
       [](Machine&, const std::filesystem::path& drive) {
         fuzz::WriteBytes(drive / "KALDIR" / "STRAY.FNT", {1, 2, 3});
       },
       "the sandbox changed outside a save"},
      {"memory beyond the screen is drawn on",
       [](Machine& m, const std::filesystem::path&) { m.Adapter.SetPlaneByte(2, 60000, 1); },
       "display memory beyond the screen was written \\(key 3:"},
      {"the font's history gains a step no key made",
       [](Machine& m, const std::filesystem::path&) {
         const uint8_t before[] = {0};
         const uint8_t after[] = {1};
         const ByteChange change{5, before, after};
         m.Ed.State.FontHistory.Record(FontStep{false, 0}, {&change, 1});
       },
       "the font's history holds 1 and 0 steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Made here, so that this process removes it after the child has died in it.
    Sandbox sandbox;
    EXPECT_DEATH(
        {
          TamperingFeed feed;
          feed.Tamper = c.Tamper;
          feed.Folder = sandbox.Drive;
          CheckedRun run(sandbox, feed);
          feed.Run = &run;
          run.Run();
        },
        c.Breach);
  }
}

}  // namespace
}  // namespace kaldir
