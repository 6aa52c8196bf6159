#include "platform/sdl_window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace kaldir {
namespace {

SDL_Event KeyDown(SDL_Keycode key, uint16_t modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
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

SDL_Event Quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return event;
}

// Opens a window on SDL's dummy display, which needs no screen (and loads no GL driver), and
// feeds it events.
class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    window_ = SdlWindow::Open("KALDIR test", error);
    if (!window_) GTEST_SKIP() << "no offscreen SDL display: " << error;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // The keys the window hands out for `events`, up to the first time it has none.
  std::vector<KeyPress> KeysFor(const std::vector<SDL_Event>& events) {
    for (SDL_Event event : events) SDL_PushEvent(&event);
    std::vector<KeyPress> keys;
    while (std::optional<KeyPress> key = window_->NextKey()) keys.push_back(*key);
    return keys;
  }

  std::unique_ptr<SdlWindow> window_;
};

TEST_F(SdlWindowTest, TranslatesKeysAndTextToPcKeyPresses) {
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
               KeyDown(SDLK_F11),  // not a PC/XT key: ignored
               KeyDown(SDLK_KP_8), KeyDown(SDLK_KP_8, KMOD_NUM), Quit(), KeyDown(SDLK_ESCAPE)});
  const std::vector<KeyPress> expected = {
      {27, 0},   {13, 0},   {13, 0}, {9, 0},  {8, 0},  {'a', 0}, {' ', 0}, {'E', 0},
      {0x9B, 0}, {0x9D, 0}, {0, 72}, {0, 80}, {0, 75}, {0, 77},  {0, 71},  {0, 79},
      {0, 73},   {0, 81},   {0, 82}, {0, 83}, {0, 59}, {0, 68},  {0, 72}};
  EXPECT_EQ(keys, expected);
}

TEST_F(SdlWindowTest, ClosingEndsTheKeysForGood) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  EXPECT_EQ(KeysFor({KeyDown(SDLK_TAB), close, KeyDown(SDLK_ESCAPE)}),
            (std::vector<KeyPress>{{9, 0}}));
  SDL_Event later = KeyDown(SDLK_RETURN);
  SDL_PushEvent(&later);
  EXPECT_EQ(window_->NextKey(), std::nullopt);
  EXPECT_EQ(window_->EndOfKeys(), 0);
}

}  // namespace
}  // namespace kaldir
