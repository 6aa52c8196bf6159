#pragma once

#include <span>

#include "app/editor.hpp"
#include "app/key_commands.hpp"

namespace kaldir {

// One-time set-up on the first call, then graphics mode and the whole main screen.
void DrawMainScreen(Editor& editor);
// Reads and runs the main screen's commands until Esc.
void MainLoop(Editor& editor);
// The main loop from its first key on, once the table's frame and the selection are drawn.
void RunMainLoopKeys(Editor& editor);
// Releases the font image, leaves graphics mode, returns to the start directory, says goodbye.
void ShutDown(Editor& editor);

// The main loop as its commands see it: the editor, and whether the loop is to end.
struct MainSession {
  Editor& Ed;
  bool Quit = false;
};
// The main screen's commands, one row per key; keys without a row are ignored.
std::span<const KeyCommand<MainSession>> MainCommands();

}  // namespace kaldir
