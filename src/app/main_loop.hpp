#pragma once

#include "app/editor.hpp"

namespace kaldir {

// One-time set-up on the first call, then graphics mode and the whole main screen.
void DrawMainScreen(Editor& editor);
// Reads and runs the main screen's commands until Esc.
void MainLoop(Editor& editor);
// Releases the font image, leaves graphics mode, returns to the start directory, says goodbye.
void ShutDown(Editor& editor);

}  // namespace kaldir
