#pragma once

#include "app/editor.hpp"

namespace kaldir {

// Both complete fonts on one white page until a key is pressed; then the main screen again.
void ShowFullFont(Editor& editor);

}  // namespace kaldir
