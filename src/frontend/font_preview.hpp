#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "font/font_image.hpp"

namespace kaldir {

// Which of the font image's two fonts a preview is drawn in.
enum class PreviewFont { Header, Text };

// A text drawn in one font of a font image, as the fax module sets it: glyph after glyph with
// no space between, `Columns` glyphs a row (rows follow without space too). One byte a pixel,
// 1 for ink and 0 for paper, top row first.
struct FontPreview {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Ink;
};

// Draws `pcText` (character codes of the PC character set) in `font` of `image`, at most
// `maxColumns` glyphs a row (at least one). An empty text gives an empty picture.
FontPreview DrawFontPreview(ConstFontImageBytes image, PreviewFont font, std::string_view pcText,
                            int maxColumns);

}  // namespace kaldir
