// The real `kaldir` program in a real window: on a virtual X display (Xvfb), typed at with
// xdotool, its window grabbed with ImageMagick's import and compared pixel for pixel with the
// picture the scripted runner makes after the same keys.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "font/font_image.hpp"
#include "frontend/recovery_store.hpp"
#include "frontend/sdl_window.hpp"
#include "support/host_folder.hpp"
#include "support/png_reader.hpp"
#include "support/process_runner.hpp"
#include "support/runner_harness.hpp"
#include "vga/frame_conversion.hpp"
#include "window/x11_helpers.hpp"

namespace kaldir {
namespace {

using namespace std::chrono_literals;
using testing::FolderEntries;
using testing::HostFolder;
using testing::InCi;
using testing::OnPath;
using testing::ReadHostFile;
using testing::WaitForExit;
using testing::WriteHostFile;

// One key as xdotool names it and as the runner's script names it.
struct Key {
  const char* XName;
  const char* ScriptItem;
};

// A 640 x 480 picture as 0xFFRRGGBB.
using Picture = std::vector<uint32_t>;

class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!OnPath(tool)) {
        if (InCi()) FAIL() << tool << " is missing; the set-up installs it";
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(StartXvfb());
    if (const char* outer = getenv("DISPLAY")) outerDisplay_ = outer;
    setenv("DISPLAY", display_.c_str(), 1);
    // The programs keep their copies of unsaved changes in the test's own state folder.
    if (const char* outer = getenv("XDG_STATE_HOME")) outerState_ = outer;
    setenv("XDG_STATE_HOME", State.Path.c_str(), 1);
    ASSERT_TRUE(testing::MapKeySymbol(display_, "oslash"));
    ASSERT_TRUE(testing::KeyRepeatOff(display_));
    // The program runs from the sandbox folder, so its own folder (where it looks for fonts)
    // and its current directory are the sandbox.
    std::filesystem::copy_file(KALDIR_WINDOW_PATH, Sandbox.Path / "kaldir");
  }

  void TearDown() override {
    // Later tests in this process must not find the display that is about to go.
    if (outerDisplay_) {
      setenv("DISPLAY", outerDisplay_->c_str(), 1);
    } else if (!display_.empty()) {
      unsetenv("DISPLAY");
    }
    if (outerState_) {
      setenv("XDG_STATE_HOME", outerState_->c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    if (kaldir_ > 0) {
      kill(kaldir_, SIGKILL);
      waitpid(kaldir_, nullptr, 0);
    }
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  bool StartXvfb() {
    // Xvfb writes the number of the display it took to the descriptor -displayfd names, here
    // its standard output. Without -noreset the server starts afresh whenever its last client
    // leaves, which drops the keyboard settings and refuses connections for a moment.
    const std::filesystem::path numberFile = Scratch.Path / "xvfb.display";
    xvfb_ = testing::StartProgram(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"},
        "/dev/null", numberFile, "/dev/null");
    if (xvfb_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string number = ReadHostFile(numberFile);
      if (const std::size_t end = number.find('\n'); end != std::string::npos) {
        display_ = ":" + number.substr(0, end);
        return end > 0;
      }
      if (waitpid(xvfb_, nullptr, WNOHANG) == xvfb_) {
        xvfb_ = -1;  // it ended without taking a display
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Starts the program copied into the sandbox, from the sandbox, with no arguments: its own
  // folder and its current directory are the sandbox.
  void StartKaldir(const std::string& asanOptions = "detect_leaks=0") {
    StartKaldir({}, Sandbox.Path, ScriptPicture({}), asanOptions);
  }

  // Starts the program with `args` from `workingDir` and waits until the window shows `first`.
  void StartKaldir(const std::vector<std::string>& args, const std::filesystem::path& workingDir,
                   const Picture& first, const std::string& asanOptions = "detect_leaks=0") {
    // The window system's libraries (D-Bus, and the X11 libraries SDL loads and unloads again)
    // leave allocations behind that LeakSanitizer cannot tell from the program's own, so the
    // program runs here without leak checking; its own code is leak-checked in-process on the
    // dummy display.
    testing::ProgramOptions options;
    options.WorkingDir = workingDir;
    options.Environment = testing::EnvironmentWith("ASAN_OPTIONS", asanOptions);
    std::vector<std::string> argv = {(Sandbox.Path / "kaldir").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    kaldir_ = testing::StartProgram(argv, "/dev/null", OutPath(), ErrPath(), options);
    ASSERT_GT(kaldir_, 0);
    window_ = FindWindow();
    ASSERT_NE(window_, 0u) << "no KALDIR window appeared; stderr: " << ReadHostFile(ErrPath());
    // Keys typed before the window is up and the program waits for a key could be lost.
    ExpectWindowShows(first, "at start");
    // Without a window manager nothing gives the window the keyboard; take it for the keys.
    Tool({"xdotool", "windowfocus", "--sync", std::to_string(window_)});
  }

  // Starts the program as StartKaldir() does when it finds a copy of unsaved changes to ask
  // about: the question stands over the window, so the window's picture is not looked at.
  // The question's window, given the keyboard; 0 when none came up.
  unsigned long StartKaldirToAQuestion() {
    testing::ProgramOptions options;
    options.WorkingDir = Sandbox.Path;
    options.Environment = testing::EnvironmentWith("ASAN_OPTIONS", "detect_leaks=0");
    kaldir_ = testing::StartProgram({(Sandbox.Path / "kaldir").string()}, "/dev/null", OutPath(),
                                    ErrPath(), options);
    if (kaldir_ <= 0) return 0;
    window_ = FindWindow();
    if (window_ == 0) return 0;
    const unsigned long question = FindQuestion(10s);
    if (question == 0 || !Focus(question)) return 0;
    return question;
  }

  unsigned long FindWindow() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const testing::ProgramRun search = Tool({"xdotool", "search", "--name", "^KALDIR$"});
      if (search.ExitCode == 0 && !search.Out.empty()) return std::stoul(search.Out);
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }

  bool KaldirRunning() { return kaldir_ > 0 && waitpid(kaldir_, nullptr, WNOHANG) == 0; }

  void Type(const std::vector<Key>& keys) {
    std::vector<std::string> args = {"xdotool", "key", "--delay", "30"};
    for (const Key& key : keys) args.emplace_back(key.XName);
    ASSERT_EQ(Tool(args).ExitCode, 0);
  }

  testing::ProgramRun Tool(const std::vector<std::string>& argv) {
    testing::ProgramOptions options;
    options.Limit = 20s;
    return testing::RunProgram(argv, Scratch.Path, options);
  }

  // The runner's picture after `keys`, with the program in the sandbox as the window has it.
  Picture ScriptPicture(const std::vector<Key>& keys) {
    return ScriptPicture(keys, {"--drive", "C=" + Sandbox.Path.string(), "--program", "C:\\KALDIR",
                                "--cwd", "C:\\"});
  }

  // The runner's picture after `keys`, run with the options `runnerArgs`.
  Picture ScriptPicture(const std::vector<Key>& keys, std::vector<std::string> runnerArgs) {
    std::string script;
    for (const Key& key : keys) script += std::string(key.ScriptItem) + "\n";
    const std::filesystem::path shot = Scratch.Path / "expected.png";
    script += "shot:" + shot.string() + "\n";
    WriteHostFile(Scratch.Path / "expected.keys", script);
    runnerArgs.push_back((Scratch.Path / "expected.keys").string());
    const testing::RunResult run = testing::RunRunnerProcess(runnerArgs, Scratch.Path);
    EXPECT_EQ(run.ExitCode, kRunnerOutOfKeysExit) << run.Err;
    return ReadPicture(shot);
  }

  // A 640 x 480 indexed PNG as a picture; black, with a failure, when it cannot be read.
  static Picture ReadPicture(const std::filesystem::path& path) {
    const std::string png = ReadHostFile(path);
    const testing::DecodedPng decoded = testing::DecodePng({png.begin(), png.end()});
    Picture picture(kFramePixels, 0xFF000000u);
    if (decoded.Indices.size() != kFramePixels) {
      ADD_FAILURE() << path << " could not be read as a picture";
      return picture;
    }
    for (std::size_t i = 0; i < kFramePixels; ++i) {
      picture[i] = decoded.Palette.at(decoded.Indices[i]);
    }
    return picture;
  }

  // Gives a window the keyboard, trying again while it is not mapped yet.
  bool Focus(unsigned long window) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Tool({"xdotool", "windowfocus", "--sync", std::to_string(window)}).ExitCode == 0) {
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // The question standing for the program's window, waiting up to `limit` for it (0: none).
  unsigned long FindQuestion(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::string title;
      const unsigned long question = testing::TransientWindowOf(display_, window_, title);
      if (question != 0) {
        EXPECT_EQ(title, "KALDIR");
        return question;
      }
      if (std::chrono::steady_clock::now() >= deadline) return 0;
      std::this_thread::sleep_for(100ms);
    }
  }

  // Asks the program's window to close and returns the question that comes up (0 when none).
  unsigned long CloseAndFindQuestion() {
    EXPECT_TRUE(testing::AskWindowToClose(display_, window_));
    return FindQuestion(10s);
  }

  // Pixels of the window that differ from `expected` scaled up into the picture's place, plus
  // border pixels that are not black. 0 when the window shows exactly the picture.
  std::optional<std::size_t> WindowDifference(const Picture& expected) {
    const testing::ProgramRun geometry =
        Tool({"xdotool", "getwindowgeometry", "--shell", std::to_string(window_)});
    int width = 0;
    int height = 0;
    std::stringstream lines(geometry.Out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    const std::filesystem::path grab = Scratch.Path / "window.rgb";
    if (geometry.ExitCode != 0 || width <= 0 ||
        Tool({"import", "-window", std::to_string(window_), "-depth", "8", "rgb:" + grab.string()})
                .ExitCode != 0) {
      return std::nullopt;
    }
    const std::string rgb = ReadHostFile(grab);
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3) return std::nullopt;
    const PictureRect place = PlacePicture(width, height);
    const int scale = place.Width / kFrameWidth;
    std::size_t differences = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        const uint32_t shown = 0xFF000000u | (uint32_t{static_cast<uint8_t>(rgb[at])} << 16) |
                               (uint32_t{static_cast<uint8_t>(rgb[at + 1])} << 8) |
                               static_cast<uint8_t>(rgb[at + 2]);
        const bool inside =
            x >= place.X && x < place.X + place.Width && y >= place.Y && y < place.Y + place.Height;
        const uint32_t wanted =
            inside ? expected[static_cast<std::size_t>((y - place.Y) / scale) * kFrameWidth +
                              (x - place.X) / scale]
                   : 0xFF000000u;
        if (shown != wanted) ++differences;
      }
    }
    return differences;
  }

  // Waits until the window shows `expected` (the program works through the keys meanwhile).
  void ExpectWindowShows(const Picture& expected, const std::string& what) {
    std::optional<std::size_t> difference;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    do {
      difference = WindowDifference(expected);
      if (difference == 0u) return;
      std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    if (difference) {
      ADD_FAILURE() << what << ": " << *difference << " window pixels differ";
    } else {
      ADD_FAILURE() << what << ": the window could not be grabbed";
    }
  }

  int WaitForKaldir() {
    const int code = WaitForExit(kaldir_, 20s);
    kaldir_ = -1;
    if (code != 0) std::cerr << "kaldir's standard error:\n" << ReadHostFile(ErrPath());
    return code;
  }

  std::filesystem::path OutPath() const { return Scratch.Path / "kaldir.stdout"; }
  std::filesystem::path ErrPath() const { return Scratch.Path / "kaldir.stderr"; }

  // The copy of unsaved changes that a program in the sandbox keeps in slot `slot`.
  std::filesystem::path RecoveryCopy(int slot = 1) const {
    const std::string key = RecoveryKey(Sandbox.Path);
    return State.Path / "kaldir" /
           (slot == 1 ? key + ".fnt" : key + "-" + std::to_string(slot) + ".fnt");
  }

  // Waits until the copy holds `font`; false when it does not within a few seconds.
  bool WaitForCopy(const std::string& font, int slot = 1) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ReadHostFile(RecoveryCopy(slot)) != font) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  HostFolder Sandbox;
  HostFolder Scratch;
  HostFolder State;
  std::string display_;
  std::optional<std::string> outerDisplay_;
  std::optional<std::string> outerState_;
  pid_t xvfb_ = -1;
  pid_t kaldir_ = -1;
  unsigned long window_ = 0;
};

const char* const kFarewell = "KALDIR \xE2\x96\xA0 Another Orbalon utility";

TEST_F(RealWindowTest, ShowsWhatTheRunnerShowsAfterTheSameKeys) {
  StartKaldir();
  // Main screen, glyph editor, full-font view, and back; each stretch ends in a comparison.
  const std::vector<std::vector<Key>> stretches = {
      {{"Right", "Right"},
       {"Right", "Right"},
       {"Down", "Down"},
       {"b", "key:b"},
       {"b", "key:b"},
       {"c", "key:c"},
       {"Left", "Left"},
       {"r", "key:r"}},
      {{"e", "key:e"},
       {"space", "Space"},
       {"Down", "Down"},
       {"space", "Space"},
       {"Tab", "Tab"},
       {"Right", "Right"},
       {"space", "Space"},
       {"i", "key:i"}},
      {{"Return", "Enter"}, {"v", "key:v"}},
      {{"x", "key:x"}, {"Up", "Up"}},
  };
  std::vector<Key> sofar;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    sofar.insert(sofar.end(), stretches[i].begin(), stretches[i].end());
    Type(stretches[i]);
    ExpectWindowShows(ScriptPicture(sofar), "after stretch " + std::to_string(i + 1));
  }
  Type({{"Escape", "Esc"}});
  EXPECT_EQ(WaitForKaldir(), 0);
  EXPECT_NE(ReadHostFile(OutPath()).find(kFarewell), std::string::npos);
}

TEST_F(RealWindowTest, CtrlZAndCtrlYUndoAndRedoAsTheRunnersCodesDo) {
  StartKaldir();
  const std::vector<std::vector<Key>> stretches = {
      {{"e", "key:e"},
       {"space", "Space"},
       {"Right", "Right"},
       {"space", "Space"},
       {"ctrl+z", "code:26"}},
      {{"ctrl+shift+z", "code:25"}, {"Return", "Enter"}, {"Down", "Down"}, {"ctrl+z", "code:26"}},
      {{"ctrl+y", "code:25"}},
      // At the file prompt the control codes are ignored and type no letter.
      {{"s", "key:s"}, {"ctrl+z", "code:26"}, {"ctrl+y", "code:25"}, {"a", "key:a"}},
  };
  std::vector<Key> sofar;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    sofar.insert(sofar.end(), stretches[i].begin(), stretches[i].end());
    Type(stretches[i]);
    ExpectWindowShows(ScriptPicture(sofar), "after stretch " + std::to_string(i + 1));
  }
  Type({{"Escape", "Esc"}, {"Escape", "Esc"}});
  EXPECT_EQ(WaitForKaldir(), 0);
}

TEST_F(RealWindowTest, ANationalLetterTypedAtTheFilePromptReachesTheFileName) {
  // A font that differs from the empty one where the main screen shows character 0.
  WriteHostFile(Sandbox.Path / "\xC3\x98L.FNT", std::string(kFontImageSize, '\xFF'));
  StartKaldir();
  std::vector<Key> keys = {{"l", "key:l"}};
  for (int i = 0; i < 11; ++i) keys.push_back({"BackSpace", "Backspace"});  // "ORBALON.FNT"
  keys.push_back({"oslash", "code:155"});  // ø, upper-cased to Ø (0x9D) by the prompt
  keys.push_back({"l", "key:l"});
  keys.push_back({"Return", "Enter"});
  const Picture loaded = ScriptPicture(keys);
  std::filesystem::remove(Sandbox.Path / "\xC3\x98L.FNT");
  const Picture notFound = ScriptPicture(keys);
  WriteHostFile(Sandbox.Path / "\xC3\x98L.FNT", std::string(kFontImageSize, '\xFF'));
  ASSERT_NE(loaded, notFound) << "the runner did not load the font either";

  Type(keys);
  ExpectWindowShows(loaded, "after loading \xC3\x98L.FNT");
  Type({{"Escape", "Esc"}});
  EXPECT_EQ(WaitForKaldir(), 0);
  // Nothing was left unsaved, so nothing was kept, and nothing said.
  EXPECT_EQ(FolderEntries(State.Path), std::vector<std::string>{});
  EXPECT_EQ(ReadHostFile(ErrPath()), "");
}

TEST_F(RealWindowTest, ClosingTheWindowInTheGlyphEditorEndsTheProgramInOrder) {
  StartKaldir();
  const std::vector<Key> keys = {{"e", "key:e"}, {"space", "Space"}};
  Type(keys);
  ExpectWindowShows(ScriptPicture(keys), "in the glyph editor");
  const std::vector<std::string> before = FolderEntries(Sandbox.Path);

  ASSERT_TRUE(testing::AskWindowToClose(display_, window_));
  EXPECT_EQ(WaitForKaldir(), 0);
  const std::string out = ReadHostFile(OutPath());
  EXPECT_NE(out.find(kFarewell), std::string::npos) << out;
  EXPECT_EQ(FolderEntries(Sandbox.Path), before);  // nothing saved
}

// Keys typed as fast as the display takes them do not make the window program grow: its peak
// resident size after a flood of arrow keys stays within 64 MB of a run that only quits.
TEST_F(RealWindowTest, PeakMemoryDoesNotGrowWithAFloodOfKeys) {
  const auto peakKb = [this](int arrows) -> long {
    // The sanitizers' quarantine of freed memory is theirs, not the program's.
    StartKaldir("detect_leaks=0:quarantine_size_mb=8");
    std::vector<std::string> args = {"xdotool", "key", "--delay", "0"};
    for (int i = 0; i < arrows; ++i) args.emplace_back(i % 3 == 2 ? "Down" : "Right");
    args.emplace_back("Escape");
    testing::ProgramOptions options;
    options.Limit = 120s;
    EXPECT_EQ(testing::RunProgram(args, Scratch.Path, options).ExitCode, 0);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    int status = 0;
    rusage usage{};
    while (wait4(kaldir_, &status, WNOHANG, &usage) != kaldir_) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end after the keys";
        return 0;
      }
      std::this_thread::sleep_for(10ms);
    }
    kaldir_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadHostFile(ErrPath());
    return usage.ru_maxrss;
  };
  const long idle = peakKb(0);
  const long flooded = peakKb(1000);
  EXPECT_LE(flooded - idle, 64 * 1024) << "peak " << flooded << " KB against " << idle << " KB";
}

TEST_F(RealWindowTest, RunsAsIfInstalledInTheFolderItIsGiven) {
  // The font file is in the folder given; the program starts from another one.
  HostFolder fonts;
  WriteHostFile(fonts.Path / "ORBALON.FNT", std::string(kFontImageSize, '\x5A'));
  const std::vector<std::string> runner = {"--drive", "C=" + fonts.Path.string()};
  const std::vector<Key> keys = {{"l", "key:l"}, {"Return", "Enter"}};
  const Picture start = ScriptPicture({}, runner);
  const Picture loaded = ScriptPicture(keys, runner);
  ASSERT_NE(loaded, start) << "the runner did not load the font either";

  StartKaldir({fonts.Path.string()}, Scratch.Path, start);
  Type(keys);
  ExpectWindowShows(loaded, "after loading ORBALON.FNT from the folder");

  Type({{"ctrl+F12", ""}});
  const std::filesystem::path picture = fonts.Path / "kaldir-screen-001.png";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(picture) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(std::filesystem::exists(picture)) << ReadHostFile(ErrPath());
  std::this_thread::sleep_for(200ms);  // the program writes it whole before it says so
  EXPECT_EQ(ReadPicture(picture), loaded);
  Type({{"Escape", "Esc"}});
  EXPECT_EQ(WaitForKaldir(), 0);
  EXPECT_EQ(FolderEntries(fonts.Path),
            (std::vector<std::string>{"ORBALON.FNT", "kaldir-screen-001.png"}));
  for (const std::string& name : FolderEntries(Scratch.Path)) {
    EXPECT_EQ(name.find("kaldir-screen"), std::string::npos) << name;
  }
}

TEST_F(RealWindowTest, AFontFileGivenIsLoadedAtStartAsIfItsNameHadBeenTyped) {
  HostFolder fonts;
  const std::string name = "bl\xC3\xA5.fnt";  // blå.fnt
  WriteHostFile(fonts.Path / name, std::string(kFontImageSize, '\x5A'));
  // What the keys show: L, the default name erased, the file's name, Enter.
  std::vector<Key> keys = {{"", "key:L"}};
  for (int i = 0; i < 11; ++i) keys.push_back({"", "Backspace"});
  keys.push_back({"", "text:bl\xC3\xA5.fnt"});
  keys.push_back({"", "Enter"});
  const std::vector<std::string> runner = {"--drive", "C=" + fonts.Path.string()};
  const Picture loaded = ScriptPicture(keys, runner);
  ASSERT_NE(loaded, ScriptPicture({}, runner)) << "the runner did not load the font either";

  StartKaldir({(fonts.Path / name).string()}, Scratch.Path, loaded);
  Type({{"Escape", "Esc"}});
  EXPECT_EQ(WaitForKaldir(), 0);
  EXPECT_EQ(FolderEntries(fonts.Path), std::vector<std::string>{name});
}

TEST_F(RealWindowTest, ARecordedSessionReplaysHeadlessToTheSameScreen) {
  const std::filesystem::path recording = Scratch.Path / "session.keys";
  StartKaldir({"--record", recording.string()}, Sandbox.Path, ScriptPicture({}));
  // Keys of every kind: letters in both cases, Space, the arrows, Tab, Enter, Backspace and a
  // national letter at the file prompt, which Esc then leaves.
  const std::vector<std::string> typed = {
      "e",     "space", "Down", "space", "Tab", "Right",     "space",  "i",      "Return",
      "Right", "C",     "Up",   "r",     "l",   "BackSpace", "oslash", "Escape", "b"};
  const std::string expectedItems =
      "key:e\nSpace\nDown\nSpace\nTab\nRight\nSpace\nkey:i\nEnter\nRight\nkey:C\nUp\nkey:r\n"
      "key:l\nBackspace\nkey:\xC3\xB8\nEsc\nkey:b\n";
  std::vector<std::string> args = {"xdotool", "key", "--delay", "30"};
  args.insert(args.end(), typed.begin(), typed.end());
  ASSERT_EQ(Tool(args).ExitCode, 0);

  // Each key is in the file as soon as the program has it.
  std::string script;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!ReadHostFile(recording).ends_with(expectedItems) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  script = ReadHostFile(recording);
  ASSERT_TRUE(script.ends_with(expectedItems)) << script;
  // The heading says how to replay it; the runner, so run, ends on the same screen.
  const std::smatch replay = [&] {
    std::smatch match;
    std::regex_search(script, match, std::regex("--program '([^']*)' --cwd '([^']*)'"));
    return match;
  }();
  ASSERT_EQ(replay.size(), 3u) << script;
  const std::filesystem::path shot = Scratch.Path / "replayed.png";
  WriteHostFile(Scratch.Path / "replay.keys", script + "shot:" + shot.string() + "\n");
  const testing::RunResult run = testing::RunRunnerProcess(
      {"--program", replay[1], "--cwd", replay[2], (Scratch.Path / "replay.keys").string()},
      Scratch.Path);
  EXPECT_EQ(run.ExitCode, kRunnerOutOfKeysExit) << run.Err;
  const Picture replayed = ReadPicture(shot);
  std::vector<std::string> items;
  std::stringstream lines(expectedItems);
  for (std::string line; std::getline(lines, line);) items.push_back(line);
  std::vector<Key> keys;
  for (const std::string& item : items) keys.push_back({"", item.c_str()});
  // The same keys as a script written by hand, as a check that the replay did something.
  EXPECT_EQ(replayed, ScriptPicture(keys));
  ExpectWindowShows(replayed, "against the replayed recording");

  Type({{"Escape", "Esc"}});
  EXPECT_EQ(WaitForKaldir(), 0);
  EXPECT_TRUE(ReadHostFile(recording).ends_with(expectedItems + "Esc\n"));
}

TEST_F(RealWindowTest, ClosingWithAnUnsavedChangeAsksAndCancelGoesOnWithTheChange) {
  StartKaldir();
  std::vector<Key> keys = {{"e", "key:e"}, {"space", "Space"}, {"Return", "Enter"}};
  Type(keys);
  ExpectWindowShows(ScriptPicture(keys), "after an accepted edit");
  const std::vector<std::string> before = FolderEntries(Sandbox.Path);

  const unsigned long question = CloseAndFindQuestion();
  ASSERT_NE(question, 0u) << "no question came up; stderr: " << ReadHostFile(ErrPath());
  ASSERT_TRUE(Focus(question));
  Type({{"Escape", ""}});  // Cancel
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (FindQuestion(0ms) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(FindQuestion(0ms), 0u) << "the question stayed up";
  ASSERT_TRUE(KaldirRunning());

  // The program goes on where it was, with the change.
  ASSERT_TRUE(Focus(window_));
  const std::vector<Key> more = {{"Right", "Right"}, {"Left", "Left"}};
  Type(more);
  keys.insert(keys.end(), more.begin(), more.end());
  ExpectWindowShows(ScriptPicture(keys), "after Cancel and two more keys");

  // Quit ends the program as closing does without a change: in order, nothing saved.
  const unsigned long again = CloseAndFindQuestion();
  ASSERT_NE(again, 0u);
  ASSERT_TRUE(Focus(again));
  Type({{"Return", ""}});  // Quit
  EXPECT_EQ(WaitForKaldir(), 0);
  EXPECT_NE(ReadHostFile(OutPath()).find(kFarewell), std::string::npos);
  EXPECT_EQ(FolderEntries(Sandbox.Path), before);
}

TEST_F(RealWindowTest, KeysGivenToTheWindowWhileAQuestionStandsGoWithIt) {
  StartKaldir();
  const std::vector<Key> keys = {{"e", "key:e"}, {"space", "Space"}, {"Return", "Enter"}};
  Type(keys);
  ExpectWindowShows(ScriptPicture(keys), "after an accepted edit");

  const unsigned long question = CloseAndFindQuestion();
  ASSERT_NE(question, 0u) << "no question came up; stderr: " << ReadHostFile(ErrPath());
  // Keys sent to the program's window itself while the question stands: a move, and an Esc
  // that would end the program on the main screen.
  ASSERT_EQ(
      Tool({"xdotool", "key", "--window", std::to_string(window_), "Right", "Escape"}).ExitCode, 0);
  ASSERT_TRUE(Focus(question));
  Type({{"Escape", ""}});  // Cancel
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (FindQuestion(0ms) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(500ms);  // time for keys that would still come through
  ASSERT_TRUE(KaldirRunning()) << "a key given while the question stood ended the program";
  ExpectWindowShows(ScriptPicture(keys), "after Cancel, the keys given meanwhile dropped");

  ASSERT_TRUE(Focus(window_));
  Type({{"Right", "Right"}});
  std::vector<Key> after = keys;
  after.push_back({"Right", "Right"});
  ExpectWindowShows(ScriptPicture(after), "and a key given after the question");
  kill(kaldir_, SIGKILL);
  waitpid(kaldir_, nullptr, 0);
  kaldir_ = -1;
}

// The font with header pixel (0, 0) of character 0 set, as `e Space Enter` leaves it.
std::string EditedFont() {
  std::string font(kFontImageSize, '\0');
  font[HeaderGlyphOffset(0)] = '\x80';
  return font;
}

TEST_F(RealWindowTest, AKilledProgramsUnsavedEditComesBackAtTheNextStartAsOneUndoableStep) {
  const Picture start = ScriptPicture({});
  StartKaldir();
  // Two edits in quick succession, and then no key: the second reaches the copy by the timer.
  const std::vector<Key> edit = {{"e", "key:e"},     {"space", "Space"}, {"Return", "Enter"},
                                 {"e", "key:e"},     {"Right", "Right"}, {"space", "Space"},
                                 {"Return", "Enter"}};
  Type(edit);
  std::string edited(kFontImageSize, '\0');
  edited[HeaderGlyphOffset(0)] = '\xC0';  // header pixels (0, 0) and (1, 0) of character 0
  ASSERT_TRUE(WaitForCopy(edited)) << "no copy; stderr: " << ReadHostFile(ErrPath());
  kill(kaldir_, SIGKILL);
  waitpid(kaldir_, nullptr, 0);
  kaldir_ = -1;

  // The next start asks before it takes a key; Enter restores, and the views show the edit as
  // after a whole-font step: as after the last edit undone and made again.
  ASSERT_NE(StartKaldirToAQuestion(), 0u)
      << "no question came up; stderr: " << ReadHostFile(ErrPath());
  Type({{"Return", ""}});
  std::vector<Key> restored = edit;
  restored.push_back({"", "code:26"});
  restored.push_back({"", "code:25"});
  ExpectWindowShows(ScriptPicture(restored), "after the restore");
  ASSERT_TRUE(Focus(window_));
  EXPECT_TRUE(std::filesystem::exists(RecoveryCopy())) << "restored, but not yet saved";
  Type({{"ctrl+z", ""}});
  ExpectWindowShows(start, "after Ctrl+Z takes the restore back");
  // Nothing unsaved now: the copy goes.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::filesystem::exists(RecoveryCopy()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(std::filesystem::exists(RecoveryCopy()));
  Type({{"ctrl+y", ""}, {"Escape", ""}});
  EXPECT_EQ(WaitForKaldir(), 0);
  EXPECT_EQ(ReadHostFile(RecoveryCopy()), edited);
  EXPECT_EQ(FolderEntries(Sandbox.Path), std::vector<std::string>{"kaldir"});  // nothing saved
}

TEST_F(RealWindowTest, EscWithUnsavedChangesKeepsThemSaysSoAndRecoverWritesThem) {
  StartKaldir();
  Type({{"e", ""}, {"space", ""}, {"Return", ""}, {"Escape", ""}});
  EXPECT_EQ(WaitForKaldir(), 0);
  EXPECT_NE(ReadHostFile(OutPath()).find(kFarewell), std::string::npos);
  EXPECT_EQ(ReadHostFile(ErrPath()),
            "kaldir: the changes not saved are kept in " + RecoveryCopy().string() +
                "; the next kaldir " + Sandbox.Path.string() + " offers to restore them, and " +
                "kaldir --recover " + Sandbox.Path.string() + " -o FILE writes them to FILE\n");
  EXPECT_EQ(ReadHostFile(RecoveryCopy()), EditedFont());

  testing::ProgramOptions options;
  options.Limit = 20s;
  const std::filesystem::path out = Scratch.Path / "got.fnt";
  const std::vector<std::string> recover = {KALDIR_WINDOW_PATH, "--recover", Sandbox.Path.string(),
                                            "-o", out.string()};
  const testing::ProgramRun first = testing::RunProgram(recover, Scratch.Path, options);
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  EXPECT_EQ(ReadHostFile(out), EditedFont());
  WriteHostFile(out, std::string("mine"));
  const testing::ProgramRun again = testing::RunProgram(recover, Scratch.Path, options);
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_EQ(ReadHostFile(out), "mine");

  // Kept for later (Esc in the question): the copy stays, and this run's own goes beside it.
  ASSERT_NE(StartKaldirToAQuestion(), 0u);
  Type({{"Escape", ""}});
  ExpectWindowShows(ScriptPicture({}), "after the copy was kept for later");
  ASSERT_TRUE(Focus(window_));
  Type({{"Right", ""}, {"e", ""}, {"space", ""}, {"Return", ""}});
  std::string second(kFontImageSize, '\0');
  second[HeaderGlyphOffset(1)] = '\x80';
  EXPECT_TRUE(WaitForCopy(second, 2));
  EXPECT_EQ(ReadHostFile(RecoveryCopy()), EditedFont());
  kill(kaldir_, SIGKILL);
  waitpid(kaldir_, nullptr, 0);
  kaldir_ = -1;
}

TEST(NoDisplayTest, ThePicturelessProgramSaysItNeedsVgaNamesTheCauseAndEndsWithZero) {
  HostFolder scratch;
  struct Case {
    const char* Name;
    std::vector<std::string> Environment;
    std::string Error;  // all of standard error: one line, nothing of SDL's own warnings
  };
  const Case cases[] = {
      {"no display named",
       {},
       "kaldir: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
      {"a display that is not there",
       {"DISPLAY=:4711"},
       "kaldir: cannot open a window: the display :4711 cannot be opened (SDL: x11 not "
       "available)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::ProgramOptions options;
    // SDL's attempt on the display loads D-Bus, which leaves allocations behind (see StartKaldir).
    options.Environment =
        std::vector<std::string>{"PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
    if (const char* value = getenv("UBSAN_OPTIONS")) {
      options.Environment->push_back(std::string("UBSAN_OPTIONS=") + value);
    }
    options.Environment->insert(options.Environment->end(), c.Environment.begin(),
                                c.Environment.end());
    options.Limit = 20s;
    const testing::ProgramRun run =
        testing::RunProgram({KALDIR_WINDOW_PATH}, scratch.Path, options);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, "\rKALDIR requires VGA card\r\n");
    EXPECT_EQ(run.Err, c.Error);
  }
}

}  // namespace
}  // namespace kaldir
