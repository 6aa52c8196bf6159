#pragma once

#include <cstdint>

#include "app/editor.hpp"
#include "util/text.hpp"

namespace kaldir {

// Fill character of the free cells of a line input field (light shade).
inline constexpr uint8_t kFieldFillChar = 176;

// Reads one line in a field of `width` cells at (x, row): Enter returns the entered text,
// Esc returns `initial` unchanged and sets `aborted`.
Text LineInput(Editor& editor, uint8_t x, uint8_t row, uint8_t width, uint8_t background,
               uint8_t foreground, Text initial, bool& aborted);

}  // namespace kaldir
