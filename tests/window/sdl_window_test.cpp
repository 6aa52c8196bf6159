#include "frontend/sdl_window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/dos_services.hpp"
#include "host/memory_file_system.hpp"
#include "main/machine.hpp"
#include "support/host_folder.hpp"
#include "support/png_reader.hpp"
#include "vga/frame_conversion.hpp"

namespace kaldir {
namespace {

using testing::FolderEntries;
using testing::HostFolder;
using testing::ReadHostFile;
using testing::WriteHostFile;

SDL_Event KeyDown(SDL_Keycode key, uint16_t modifiers = KMOD_NONE, uint8_t repeat = 0) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  return event;
}

SDL_Event TextInput(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

SDL_Event WindowEvent(uint8_t what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = what;
  return event;
}

SDL_Event Quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return event;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

void SetMode(VideoBios& bios, uint8_t mode) {
  BiosRegisters regs;
  regs.AX = mode;
  bios.Int10(regs);
}

TEST(PictureLayoutTest, OpeningScaleIsTheLargestWholeMultipleUpToTwoThatFits) {
  struct Case {
    int Width, Height, Scale;
  };
  const Case cases[] = {{1920, 1080, 2}, {1280, 960, 2}, {1279, 960, 1}, {1366, 768, 1},
                        {3840, 2160, 2}, {640, 480, 1},  {600, 400, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    EXPECT_EQ(OpeningScale(c.Width, c.Height), c.Scale);
  }
}

TEST(PictureLayoutTest, PlacesThePictureAtAWholeScaleCentredWithBlackBorders) {
  struct Case {
    int Width, Height;
    PictureRect Place;
  };
  const Case cases[] = {
      {1280, 960, {0, 0, 1280, 960}},      // exactly twice
      {1920, 1080, {320, 60, 1280, 960}},  // wide: borders left and right
      {1300, 2000, {10, 520, 1280, 960}},  // tall: borders above and below
      {1919, 1439, {0, 0, 0, 0}},          // just short of three times: twice, centred
      {1920, 1440, {0, 0, 1920, 1440}},    // three times
      {640, 480, {0, 0, 640, 480}},        // the smallest window
      {500, 300, {-70, -90, 640, 480}},    // smaller still: never below scale 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    PictureRect expected = c.Place;
    if (expected.Width == 0) expected = {319, 239, 1280, 960};
    EXPECT_EQ(PlacePicture(c.Width, c.Height), expected);
  }
}

TEST(TypedTextTest, TranslatesThroughCodePage865AndDropsWhatItLacks) {
  struct Case {
    const char* Name;
    std::string Utf8;
    std::string Pc;
  };
  const Case cases[] = {
      {"ascii", "aZ 9~", "aZ 9~"},
      {"danish and norwegian", "æøåÆØÅ", "\x91\x9B\x86\x92\x9D\x8F"},
      {"other national letters", "äöüéçñÄÖÜÉÇÑ",
       "\x84\x94\x81\x82\x87\xA4\x8E\x99\x9A\x90\x80\xA5"},
      {"currency sign of code page 865", "¤", "\xAF"},
      {"block graphics", "░▒▓█■", "\xB0\xB1\xB2\xDB\xFE"},
      {"characters outside the code page are dropped, the rest kept", "a€b™c", "abc"},
      {"NUL is dropped", std::string("x\0y", 3), "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TypedTextToPc(c.Utf8), c.Pc);
  }
  EXPECT_EQ(TypedTextToPc("\xC3"), "");  // invalid UTF-8 types nothing
}

TEST(ScreenPictureTest, TakesTheFirstFreeNameAndNeverOverwrites) {
  HostFolder folder;
  auto adapter = std::make_unique<VgaAdapter>();
  adapter->LoadDefaultPalette();
  for (int p = 0; p < kPlaneCount; ++p) adapter->SetPlaneByte(p, 0, p == 2 ? 0x80 : 0x00);
  WriteHostFile(folder.Path / "kaldir-screen-001.png", "keep me");

  PosixFileSystem host;
  const HostResult<std::filesystem::path> first = SaveScreenPicture(host, *adapter, folder.Path);
  const HostResult<std::filesystem::path> second = SaveScreenPicture(host, *adapter, folder.Path);
  ASSERT_TRUE(first && second) << (first ? second : first).Error().Reason();
  EXPECT_EQ(first->filename(), "kaldir-screen-002.png");
  EXPECT_EQ(second->filename(), "kaldir-screen-003.png");
  EXPECT_EQ(ReadHostFile(folder.Path / "kaldir-screen-001.png"), "keep me");

  const testing::DecodedPng png = testing::DecodePng(Bytes(ReadHostFile(*first)));
  ASSERT_EQ(png.Indices.size(), kFramePixels);
  EXPECT_EQ(png.Indices[0], 4);  // plane 2 only: colour 4
  EXPECT_EQ(png.Indices[1], 0);
  EXPECT_EQ(png.Palette[4], 0xFFAA0000u);
}

TEST(ScreenPictureTest, ReportsAFolderItCannotWriteAndLeavesNothing) {
  PosixFileSystem host;
  auto adapter = std::make_unique<VgaAdapter>();
  const HostResult<std::filesystem::path> saved =
      SaveScreenPicture(host, *adapter, "/nonexistent-kaldir-folder");
  EXPECT_EQ(saved.Code(), ENOENT);
}

// Every number taken, or a disk that fills: the reason, and no picture file left.
TEST(ScreenPictureTest, ReportsWhyNoPictureWasSaved) {
  auto adapter = std::make_unique<VgaAdapter>();
  MemoryFileSystem full;
  full.AddFolder("/f");
  full.SpaceLeft = 100;
  EXPECT_EQ(SaveScreenPicture(full, *adapter, "/f").Error().Message(), "No space left on device");
  EXPECT_EQ(full.Names("/f"), std::vector<std::string>{});
  MemoryFileSystem taken;
  for (int number = 1; number <= 1000; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "/f/kaldir-screen-%03d.png", number);
    taken.AddFile(name, "");
  }
  EXPECT_EQ(SaveScreenPicture(taken, *adapter, "/f").Error().Message(),
            "every name up to kaldir-screen-1000.png is taken");
}

// A window on SDL's dummy display, which needs no screen and loads no GL driver, attached to a
// fresh adapter and BIOS.
class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    MessageResult<std::unique_ptr<SdlWindow>> connected = SdlWindow::Connect("KALDIR test");
    if (!connected) GTEST_SKIP() << "no offscreen SDL display: " << connected.Error().Message;
    window_ = std::move(*connected);
    adapter_ = std::make_unique<VgaAdapter>();
    bios_ = std::make_unique<VideoBios>(*adapter_);
    window_->Attach(*adapter_, *bios_);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  void OpenInGraphicsMode() {
    SetMode(*bios_, kPlanarMode);
    ASSERT_TRUE(window_->IsOpen());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // The keys the window hands out for `events`, up to a closing request pushed after them.
  std::vector<KeyPress> KeysFor(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) SDL_PushEvent(&event);
    SDL_Event quit = Quit();
    SDL_PushEvent(&quit);
    std::vector<KeyPress> keys;
    for (;;) {
      const std::optional<KeyPress> key = window_->NextKey();
      if (!key || window_->CloseRequested()) break;
      keys.push_back(*key);
    }
    return keys;
  }

  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<VgaAdapter> adapter_;
  std::unique_ptr<VideoBios> bios_;
};

TEST_F(SdlWindowTest, OpensWithGraphicsModeAndClosesWithTextMode) {
  EXPECT_FALSE(window_->IsOpen());
  SetMode(*bios_, kPlanarMode);
  ASSERT_TRUE(window_->IsOpen());
  SDL_Window* const first = window_->Handle();
  EXPECT_STREQ(SDL_GetWindowTitle(first), "KALDIR test");

  SetMode(*bios_, kPlanarMode);  // set again, as after the full-font view: the same window
  EXPECT_EQ(window_->Handle(), first);

  SetMode(*bios_, kTextMode);
  EXPECT_FALSE(window_->IsOpen());
  SetMode(*bios_, kPlanarMode);
  EXPECT_TRUE(window_->IsOpen());
}

TEST_F(SdlWindowTest, TranslatesKeysAndTextToPcKeyPresses) {
  OpenInGraphicsMode();
  const std::vector<KeyPress> keys =
      KeysFor({KeyDown(SDLK_ESCAPE), KeyDown(SDLK_RETURN), KeyDown(SDLK_KP_ENTER),
               KeyDown(SDLK_TAB), KeyDown(SDLK_BACKSPACE),
               // A letter key comes with its text; only the text counts.
               KeyDown(SDLK_a), TextInput("a"), KeyDown(SDLK_SPACE), TextInput(" "), TextInput("E"),
               TextInput("\xC3\xB8\xC3\x98"),  // ø Ø: 0x9B 0x9D
               TextInput("\xE2\x82\xAC"),      // € has no PC code and types nothing
               KeyDown(SDLK_UP), KeyDown(SDLK_DOWN), KeyDown(SDLK_LEFT), KeyDown(SDLK_RIGHT),
               KeyDown(SDLK_HOME), KeyDown(SDLK_END), KeyDown(SDLK_PAGEUP), KeyDown(SDLK_PAGEDOWN),
               KeyDown(SDLK_INSERT), KeyDown(SDLK_DELETE), KeyDown(SDLK_F1), KeyDown(SDLK_F10),
               KeyDown(SDLK_F11),                       // not a PC/XT key: ignored
               KeyDown(SDLK_RIGHT, KMOD_NONE, 1),       // a held key repeats
               KeyDown(SDLK_KP_8), KeyDown(SDLK_KP_3),  // keypad without Num Lock: cursor keys
               KeyDown(SDLK_KP_8, KMOD_NUM), TextInput("8")});  // with Num Lock: the digit's text
  const std::vector<KeyPress> expected = {
      {27, 0},   {13, 0}, {13, 0}, {9, 0},  {8, 0},  {'a', 0}, {' ', 0}, {'E', 0}, {0x9B, 0},
      {0x9D, 0}, {0, 72}, {0, 80}, {0, 75}, {0, 77}, {0, 71},  {0, 79},  {0, 73},  {0, 81},
      {0, 82},   {0, 83}, {0, 59}, {0, 68}, {0, 77}, {0, 72},  {0, 81},  {'8', 0}};
  EXPECT_EQ(keys, expected);
}

TEST_F(SdlWindowTest, CtrlLettersGiveThePcControlCodesOfUndoAndRedo) {
  OpenInGraphicsMode();
  const std::vector<KeyPress> keys = KeysFor({
      KeyDown(SDLK_z, KMOD_LCTRL),                // undo
      KeyDown(SDLK_y, KMOD_RCTRL),                // redo
      KeyDown(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT),  // redo
      KeyDown(SDLK_z, KMOD_LCTRL | KMOD_CAPS),    // Caps Lock is no Shift: undo
      KeyDown(SDLK_z, KMOD_LCTRL, 1),             // held, it repeats
      KeyDown(SDLK_z, KMOD_LCTRL | KMOD_LALT),    // with Alt: nothing
      KeyDown(SDLK_z, KMOD_LCTRL | KMOD_LGUI),    // with the logo key: nothing
      KeyDown(SDLK_x, KMOD_LCTRL),                // a Ctrl letter the program does not use
      KeyDown(SDLK_z),                            // without Ctrl the letter comes as text
  });
  const std::vector<KeyPress> expected = {{26, 0}, {25, 0}, {25, 0}, {26, 0}, {26, 0}};
  EXPECT_EQ(keys, expected);
}

TEST_F(SdlWindowTest, PlatformKeysNeverReachTheProgram) {
  OpenInGraphicsMode();
  HostFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path);
  const std::vector<KeyPress> keys =
      KeysFor({KeyDown(SDLK_RETURN, KMOD_LALT), KeyDown(SDLK_F12, KMOD_LCTRL), TextInput("x")});
  std::filesystem::current_path(before);

  EXPECT_EQ(keys, (std::vector<KeyPress>{{'x', 0}}));
  EXPECT_EQ(FolderEntries(folder.Path), (std::vector<std::string>{"kaldir-screen-001.png"}));
}

TEST_F(SdlWindowTest, AltEnterTogglesFullScreen) {
  OpenInGraphicsMode();
  ASSERT_FALSE(window_->IsFullScreen());
  window_->HandleEvent(KeyDown(SDLK_RETURN, KMOD_RALT));
  EXPECT_TRUE(window_->IsFullScreen());
  window_->HandleEvent(KeyDown(SDLK_RETURN, KMOD_RALT, 1));  // held: no second toggle
  EXPECT_TRUE(window_->IsFullScreen());
  window_->HandleEvent(KeyDown(SDLK_KP_ENTER, KMOD_LALT));
  EXPECT_FALSE(window_->IsFullScreen());
}

TEST_F(SdlWindowTest, PresentsOnlyWhenThePictureChangedOrTheWindowNeedsIt) {
  OpenInGraphicsMode();
  const uint64_t opened = window_->FramesPresented();
  EXPECT_FALSE(window_->PresentIfChanged());

  adapter_->WriteByte(100, 0xFF);  // display memory changes
  EXPECT_TRUE(window_->PresentIfChanged());
  EXPECT_FALSE(window_->PresentIfChanged());

  adapter_->Palette.Dac[adapter_->Palette.AttributePalette[0]] = {63, 0, 0};  // the palette changes
  EXPECT_TRUE(window_->PresentIfChanged());
  EXPECT_FALSE(window_->PresentIfChanged());

  window_->HandleEvent(WindowEvent(SDL_WINDOWEVENT_EXPOSED));
  window_->HandleEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED));
  window_->HandleEvent(WindowEvent(SDL_WINDOWEVENT_MOVED));  // needs nothing
  EXPECT_EQ(window_->FramesPresented(), opened + 4);
}

// The window's surface against the picture: the number of surface pixels that differ from the
// planes' picture scaled into its place (black around it), and whether `mark` still stands at
// the surface's pixel (markX, markY).
struct SurfaceCheck {
  std::size_t Differences = 0;
  bool MarkKept = false;
};
SurfaceCheck CheckSurface(SDL_Window* window, const VgaAdapter& adapter, int markX, int markY,
                          uint32_t mark) {
  SurfaceCheck check;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) {
    ADD_FAILURE() << "no 32-bit window surface";
    return check;
  }
  std::vector<uint32_t> frame(kFramePixels);
  PlanesToRgb(adapter, std::span<uint32_t, kFramePixels>(frame));
  const PictureRect place = PlacePicture(surface->w, surface->h);
  const int scale = place.Width / kFrameWidth;
  for (int y = 0; y < surface->h; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                          static_cast<std::size_t>(y) * surface->pitch);
    for (int x = 0; x < surface->w; ++x) {
      uint8_t r = 0, g = 0, b = 0;
      SDL_GetRGB(row[x], surface->format, &r, &g, &b);
      const uint32_t shown = 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
      if (x == markX && y == markY) check.MarkKept = shown == mark;
      const bool inside =
          x >= place.X && x < place.X + place.Width && y >= place.Y && y < place.Y + place.Height;
      const uint32_t wanted =
          inside ? frame[static_cast<std::size_t>((y - place.Y) / scale) * kFrameWidth +
                         (x - place.X) / scale]
                 : 0xFF000000u;
      if (shown != wanted) ++check.Differences;
    }
  }
  return check;
}

TEST_F(SdlWindowTest, DrawsOnlyTheChangedLinesAndEverythingWhenThePaletteChanges) {
  OpenInGraphicsMode();
  for (uint16_t offset = 0; offset < 38400; offset += 7) adapter_->SetPlaneByte(1, offset, 0xA5);
  ASSERT_TRUE(window_->PresentIfChanged());
  SDL_Surface* surface = SDL_GetWindowSurface(window_->Handle());
  ASSERT_NE(surface, nullptr);
  const PictureRect place = PlacePicture(surface->w, surface->h);
  const int scale = place.Width / kFrameWidth;
  EXPECT_EQ(CheckSurface(window_->Handle(), *adapter_, -1, -1, 0).Differences, 0u);

  // A mark on the surface where screen line 200 is drawn shows which lines a frame draws.
  const uint32_t mark = 0xFF123456u;
  const int markX = place.X + 3;
  const int markY = place.Y + 200 * scale;
  const auto putMark = [&] {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                            static_cast<std::size_t>(markY) * surface->pitch);
    row[markX] = SDL_MapRGB(surface->format, 0x12, 0x34, 0x56);
  };
  putMark();
  uint64_t lines = window_->LinesPresented();
  adapter_->WriteByte(10 * 80 + 5, 0x3C);    // screen line 10
  adapter_->WriteByte(479 * 80 + 79, 0x81);  // the last line
  adapter_->WriteByte(11 * 80, 0xFF);        // line 11: one run with line 10
  ASSERT_TRUE(window_->PresentIfChanged());
  EXPECT_EQ(window_->LinesPresented() - lines, 3u);
  SurfaceCheck check = CheckSurface(window_->Handle(), *adapter_, markX, markY, mark);
  EXPECT_TRUE(check.MarkKept) << "line 200 was drawn again";
  EXPECT_EQ(check.Differences, 1u);  // the mark alone

  // Written again with the same values: nothing to draw.
  adapter_->WriteByte(10 * 80 + 5, 0x3C);
  EXPECT_FALSE(window_->PresentIfChanged());
  EXPECT_FALSE(window_->PresentIfChanged());

  // A new palette changes every line.
  lines = window_->LinesPresented();
  adapter_->Palette.Dac[adapter_->Palette.AttributePalette[2]] = {63, 63, 0};
  ASSERT_TRUE(window_->PresentIfChanged());
  EXPECT_EQ(window_->LinesPresented() - lines, 480u);
  check = CheckSurface(window_->Handle(), *adapter_, markX, markY, mark);
  EXPECT_FALSE(check.MarkKept);
  EXPECT_EQ(check.Differences, 0u);

  // So does a new size, with the picture in its new place on black.
  putMark();
  SDL_SetWindowSize(window_->Handle(), 1000, 700);
  window_->HandleEvent(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED));
  check = CheckSurface(window_->Handle(), *adapter_, -1, -1, 0);
  EXPECT_EQ(check.Differences, 0u);
  EXPECT_EQ(SDL_GetWindowSurface(window_->Handle())->w, 1000);
}

TEST_F(SdlWindowTest, PresentsAChangedPictureWhenTheProgramIsAboutToWaitForAKey) {
  DosFileSystem fileSystem;
  MemoryConsole console;
  DosServices dos(fileSystem, *window_, console, "C:\\KALDIR.EXE");
  window_->Attach(*adapter_, *bios_, dos);
  OpenInGraphicsMode();
  const uint64_t opened = window_->FramesPresented();
  const auto press = [](SDL_Keycode key) {
    SDL_Event event = KeyDown(key);
    SDL_PushEvent(&event);
  };

  press(SDLK_TAB);
  EXPECT_EQ(dos.ReadKeyPair(), (KeyPress{9, 0}));
  EXPECT_EQ(window_->FramesPresented(), opened);  // nothing changed since the window opened

  adapter_->WriteByte(100, 0xFF);
  press(SDLK_UP);
  EXPECT_EQ(dos.ReadKeyPair(), (KeyPress{0, scan::kUp}));
  EXPECT_EQ(window_->FramesPresented(), opened + 1);

  // The window's own key read does not present: the notice is the one place that does.
  adapter_->WriteByte(101, 0xFF);
  press(SDLK_TAB);
  EXPECT_EQ(window_->NextKey(), (KeyPress{9, 0}));
  EXPECT_EQ(window_->FramesPresented(), opened + 1);
}

TEST_F(SdlWindowTest, ClosingMakesEveryKeyEscAndKeepsTheWindowClosed) {
  OpenInGraphicsMode();
  SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
  SDL_Event tab = KeyDown(SDLK_TAB);
  SDL_Event later = KeyDown(SDLK_RETURN);
  SDL_PushEvent(&tab);
  SDL_PushEvent(&close);
  SDL_PushEvent(&later);
  EXPECT_EQ(window_->NextKey(), (KeyPress{9, 0}));
  EXPECT_EQ(window_->NextKey(), (KeyPress{27, 0}));
  EXPECT_FALSE(window_->IsOpen());
  SetMode(*bios_, kPlanarMode);  // the program redraws on its way out: no new window
  EXPECT_FALSE(window_->IsOpen());
  EXPECT_EQ(window_->NextKey(), (KeyPress{27, 0}));

  // A program that never ends on Esc runs out of keys in the end.
  int escapes = 2;
  while (window_->NextKey()) ++escapes;
  EXPECT_EQ(escapes, 16);
  EXPECT_EQ(window_->EndOfKeys(), 0);
}

// The wait task runs as each wait begins and again at the time it asks for, though no key comes
// meanwhile; a question that no box can show answers nothing.
TEST_F(SdlWindowTest, TheWaitTaskRunsAtEachWaitAndAgainWhenItIsDue) {
  OpenInGraphicsMode();
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> runs;
  window_->SetWaitTask([&runs]() -> std::optional<Clock::time_point> {
    runs.push_back(Clock::now());
    if (runs.size() == 1) return runs.back() + std::chrono::milliseconds(150);
    if (runs.size() == 2) {
      // Due, and nothing was typed: now a key comes.
      SDL_Event typed = TextInput("x");
      SDL_PushEvent(&typed);
    }
    return std::nullopt;
  });
  EXPECT_EQ(window_->NextKey(), (KeyPress{'x', 0}));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_GE(runs[1] - runs[0], std::chrono::milliseconds(150));
  EXPECT_LT(runs[1] - runs[0], std::chrono::milliseconds(1500));

  // The next wait runs it again; a task that wants nothing more waits for the key alone.
  SDL_Event typed = TextInput("y");
  SDL_PushEvent(&typed);
  EXPECT_EQ(window_->NextKey(), (KeyPress{'y', 0}));
  EXPECT_EQ(runs.size(), 3u);

  EXPECT_EQ(window_->Ask("Which?", {"One", "Two"}, 0, 1), std::nullopt);  // no boxes here
}

TEST_F(SdlWindowTest, AGuardedCloseClosesAsBeforeWhereNoQuestionCanBeShown) {
  // SDL's dummy display has no message boxes.
  OpenInGraphicsMode();
  int asked = 0;
  window_->SetCloseGuard([&asked] {
    ++asked;
    return true;
  });
  EXPECT_TRUE(window_->HandleEvent(KeyDown(SDLK_ESCAPE)));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(window_->HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE)));
  EXPECT_EQ(asked, 1);
  // A quit of the session or a signal does not ask.
  EXPECT_FALSE(window_->HandleEvent(Quit()));
  EXPECT_EQ(asked, 1);
}

// The whole program in a window on the dummy display, closed from each place that waits for a
// key: it ends in order, and nothing is saved (not even from the save prompt).
TEST_F(SdlWindowTest, ClosingEndsTheProgramInOrderFromWhereverItIs) {
  struct Case {
    const char* Where;
    std::vector<const char*> Typed;
    int Escapes;  // one per loop to leave, the main loop's included
  };
  const Case cases[] = {
      {"main loop", {"\x1A"}, 1},
      {"glyph editor with a toggled pixel", {"e", " "}, 2},
      {"save prompt with a typed name", {"s", "x"}, 2},
      {"full-font view", {"v"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    window_.reset();
    MessageResult<std::unique_ptr<SdlWindow>> connected = SdlWindow::Connect("KALDIR test");
    ASSERT_TRUE(connected) << connected.Error().Message;
    window_ = std::move(*connected);
    HostFolder folder;
    DosFileSystem fileSystem;
    fileSystem.ClearDrives();
    fileSystem.MapDrive('C', folder.Path);
    const std::string font(kFontImageSize, '\x5A');
    WriteHostFile(folder.Path / "ORBALON.FNT", font);
    MemoryConsole console;
    auto machine = std::make_unique<Machine>(fileSystem, *window_, console, "C:\\KALDIR.EXE");
    window_->Attach(machine->Adapter, machine->Bios, machine->Dos);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    for (const char* text : c.Typed) {
      SDL_Event event = TextInput(text);
      SDL_PushEvent(&event);
    }
    SDL_Event quit = Quit();
    SDL_PushEvent(&quit);
    EXPECT_EQ(machine->Run(), 0);
    EXPECT_EQ(window_->EscapesAfterClose(), c.Escapes);
    EXPECT_FALSE(window_->IsOpen());
    EXPECT_EQ(machine->Bios.CurrentMode(), kTextMode);
    EXPECT_NE(console.Output.find("KALDIR ■ Another Orbalon utility"), std::string::npos);
    EXPECT_EQ(ReadHostFile(folder.Path / "ORBALON.FNT"), font);
    EXPECT_EQ(FolderEntries(folder.Path), (std::vector<std::string>{"ORBALON.FNT"}));
  }
}

}  // namespace
}  // namespace kaldir
