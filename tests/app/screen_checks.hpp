#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "font/font_image.hpp"
#include "graphics/bitmap_text.hpp"
#include "support/key_sequence.hpp"
#include "vga/vga_adapter.hpp"

namespace kaldir::testing {

// Every pixel of the rectangle from (x1, row1) to (x2, row2), both included, has `colour`.
inline ::testing::AssertionResult AreaIs(const VgaAdapter& adapter, int x1, int row1, int x2,
                                         int row2, uint8_t colour) {
  for (int row = row1; row <= row2; ++row) {
    for (int x = x1; x <= x2; ++x) {
      const uint8_t actual = adapter.PixelColour(x, row - 1);
      if (actual != colour) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", row " << row << ") is "
                                             << int(actual) << ", expected " << int(colour);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The number of pixels of `colour` in the rectangle from (x1, row1) to (x2, row2).
inline int CountColour(const VgaAdapter& adapter, int x1, int row1, int x2, int row2,
                       uint8_t colour) {
  int count = 0;
  for (int row = row1; row <= row2; ++row) {
    for (int x = x1; x <= x2; ++x) count += adapter.PixelColour(x, row - 1) == colour ? 1 : 0;
  }
  return count;
}

// The ink pixels of a character in the built-in font.
inline int InkPixels(uint8_t ch) {
  int count = 0;
  for (int row = 0; row < 8; ++row) {
    for (int bit = 0; bit < 8; ++bit) count += (BuiltinFont[8 * ch + row] & (0x80 >> bit)) ? 1 : 0;
  }
  return count;
}

// The whole 640 x 480 picture as colour indices, top line first.
inline std::vector<uint8_t> Snapshot(const VgaAdapter& adapter) {
  std::vector<uint8_t> pixels;
  pixels.reserve(640 * 480);
  for (int line = 0; line < 480; ++line) {
    for (int x = 0; x < 640; ++x) pixels.push_back(adapter.PixelColour(x, line));
  }
  return pixels;
}

// A table cell: its character light red inside a light-red square frame one pixel clear of it
// when it is the selected code, else the light-grey character without a frame. Frames of
// vertically neighbouring cells share two screen lines, so the selected code's frame may show
// through another cell's frame lines.
inline ::testing::AssertionResult TableCellShows(const VgaAdapter& adapter, uint8_t code,
                                                 uint8_t selectedCode) {
  struct Square {
    int Left, Right, Top, Bottom;
    bool OnOutline(int x, int row) const {
      const bool inside = x >= Left && x <= Right && row >= Top && row <= Bottom;
      return inside && (x == Left || x == Right || row == Top || row == Bottom);
    }
  };
  auto frameOf = [](uint8_t k) {
    const int x = 68 + 16 * (k % 32);
    const int row = 98 + 10 * (k / 32);
    return Square{x - 2, x + 9, row - 2, row + 9};
  };
  const bool selected = code == selectedCode;
  const Square frame = frameOf(code);
  const Square selectedFrame = frameOf(selectedCode);
  for (int row = frame.Top; row <= frame.Bottom; ++row) {
    for (int x = frame.Left; x <= frame.Right; ++x) {
      if (!frame.OnOutline(x, row)) continue;
      const uint8_t expected = selected || selectedFrame.OnOutline(x, row) ? 12 : 0;
      const uint8_t actual = adapter.PixelColour(x, row - 1);
      if (actual != expected) {
        return ::testing::AssertionFailure() << "code " << int(code) << ": frame pixel (" << x
                                             << ", row " << row << ") is " << int(actual);
      }
    }
  }
  const int cellX = frame.Left + 2;
  const int cellRow = frame.Top + 2;
  const uint8_t ink = selected ? 12 : 7;
  for (int r = 0; r < 8; ++r) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool set = (BuiltinFont[8 * code + r] & (0x80 >> bit)) != 0;
      const uint8_t actual = adapter.PixelColour(cellX + bit, cellRow - 1 + r);
      if (actual != (set ? ink : 0)) {
        return ::testing::AssertionFailure()
               << "code " << int(code) << ": character pixel (" << cellX + bit << ", row "
               << cellRow + r << ") is " << int(actual);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A glyph pair at true size: yellow ink on black, the header glyph's top-left pixel at
// (headerX, row 427) and the text glyph's at (textX, row 419).
inline ::testing::AssertionResult TrueSizeShows(const VgaAdapter& adapter, int headerX, int textX,
                                                const GlyphPair& pair) {
  for (int y = 0; y < kHeaderGlyphHeight; ++y) {
    for (int x = 0; x < kHeaderGlyphWidth; ++x) {
      const uint8_t expected = HeaderPixel(pair.Header, x, y) ? 14 : 0;
      const uint8_t actual = adapter.PixelColour(headerX + x, 427 + y - 1);
      if (actual != expected) {
        return ::testing::AssertionFailure() << "header pixel (" << x << ", " << y << ") is "
                                             << int(actual) << ", expected " << int(expected);
      }
    }
  }
  for (int y = 0; y < kTextGlyphHeight; ++y) {
    for (int x = 0; x < kTextGlyphWidth; ++x) {
      const uint8_t expected = TextPixel(pair.Text, x, y) ? 14 : 0;
      const uint8_t actual = adapter.PixelColour(textX + x, 419 + y - 1);
      if (actual != expected) {
        return ::testing::AssertionFailure() << "text pixel (" << x << ", " << y << ") is "
                                             << int(actual) << ", expected " << int(expected);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Both enlarged grids show the pair: every 8 x 8 cell black for ink, cyan for a clear pixel.
inline ::testing::AssertionResult GridsShow(const VgaAdapter& adapter, const GlyphPair& pair) {
  for (int y = 0; y < kHeaderGlyphHeight; ++y) {
    for (int x = 0; x < kHeaderGlyphWidth; ++x) {
      const int cellX = 146 + 8 * x;
      const int cellRow = 366 + 8 * y;
      auto result = AreaIs(adapter, cellX, cellRow, cellX + 7, cellRow + 7,
                           HeaderPixel(pair.Header, x, y) ? 0 : 3);
      if (!result) return result << " (header cell " << x << ", " << y << ")";
    }
  }
  for (int y = 0; y < kTextGlyphHeight; ++y) {
    for (int x = 0; x < kTextGlyphWidth; ++x) {
      const int cellX = 334 + 8 * x;
      const int cellRow = 302 + 8 * y;
      auto result = AreaIs(adapter, cellX, cellRow, cellX + 7, cellRow + 7,
                           TextPixel(pair.Text, x, y) ? 0 : 3);
      if (!result) return result << " (text cell " << x << ", " << y << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kaldir::testing
