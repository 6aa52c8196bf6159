#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/font_cells.hpp"
#include "convert/source_font.hpp"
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

// The sheet as an indexed PNG; nothing when libpng fails.
std::optional<std::vector<uint8_t>> EncodeSheetPng(const Sheet& sheet);

// The sheet's size for the options, as DrawSheet makes it.
std::pair<uint32_t, uint32_t> SheetSize(const SheetOptions& options);

// What a sheet read back gives: the options it was drawn with (recognised from its size) and
// the drawn pixels of the fonts it holds, in a font image whose undrawn bits are clear.
struct ReadBackSheet {
  SheetOptions Options;
  std::vector<uint8_t> Image;
};

// Reads a PNG sheet laid out as DrawSheet lays one out, with any options: palette, grey or
// true-colour, any bit depth, with or without alpha (composed on white). A pixel is ink when
// its grey level is below the middle of the scale; each glyph pixel is read at the centre of
// its scale x scale block. A PNG of a size no sheet has is refused with the sizes that would
// fit; the image is not decoded then.
Result<ReadBackSheet, InputError> ReadSheetPng(std::span<const uint8_t> bytes);

}  // namespace kaldir
