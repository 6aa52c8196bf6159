#pragma once

#include <cstdint>
#include <vector>

#include "font/font_image.hpp"

namespace kaldir {

struct SheetOptions {
  bool Header = true;
  bool Text = true;
  // A 1-pixel grey line around every cell.
  bool Grid = false;
  // Every glyph pixel becomes Scale x Scale pixels of the sheet.
  int Scale = 1;
};

// A picture of one colour index per pixel: 0 white, 1 black (ink), 2 grey (grid).
struct Sheet {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Indices;
};

// The glyphs as the full-font view lays them out: each font as 8 rows of 32 codes in code
// order, the header glyphs on a pitch of 15 x 10 pixels from column 4, the text glyphs edge
// to edge, the text block 120 rows below the header block. With a grid, the cells of each
// font stand in a grid of 1-pixel lines instead, the text block 8 rows below the header's.
Sheet DrawSheet(ConstFontImageBytes image, const SheetOptions& options);

std::vector<uint8_t> EncodeSheetPng(const Sheet& sheet);

}  // namespace kaldir
