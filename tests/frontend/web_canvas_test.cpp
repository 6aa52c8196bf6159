#include "frontend/web_canvas.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kaldir {
namespace {

// Byte offset of a pixel's red byte in the canvas's ImageData order.
std::size_t CanvasOffset(int column, int screenLine) {
  return (static_cast<std::size_t>(screenLine) * kFrameWidth + column) * 4;
}

TEST(CanvasPictureTest, PixelsGoInTheCanvasByteOrderThroughThePalette) {
  auto adapter = std::make_unique<VgaAdapter>();
  adapter->LoadDefaultPalette();
  // Colour 12 (light red, 0xFF5555) at the top-left pixel: its bit in planes 2 and 3.
  adapter->SetPlaneByte(2, 0, 0x80);
  adapter->SetPlaneByte(3, 0, 0x80);
  // Colour 1 (blue, 0x0000AA) at the last pixel of the picture.
  adapter->SetPlaneByte(0, kFramePixels / 8 - 1, 0x01);
  CanvasPicture picture;
  picture.Update(*adapter);
  const auto bytes = picture.Bytes();
  ASSERT_EQ(bytes.size(), kFramePixels * 4);
  struct Case {
    const char* Name;
    int Column;
    int Line;
    uint8_t Red, Green, Blue;
  };
  const Case cases[] = {
      {"light red", 0, 0, 0xFF, 0x55, 0x55},
      {"black beside it", 1, 0, 0, 0, 0},
      {"blue at the end", kFrameWidth - 1, kFrameHeight - 1, 0, 0, 0xAA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::size_t at = CanvasOffset(c.Column, c.Line);
    EXPECT_EQ(bytes[at], c.Red);
    EXPECT_EQ(bytes[at + 1], c.Green);
    EXPECT_EQ(bytes[at + 2], c.Blue);
    EXPECT_EQ(bytes[at + 3], 0xFF);
  }

  // A palette change shows through the same planes.
  adapter->Palette.Dac[adapter->Palette.AttributePalette[12]] = {0, 63, 0};
  picture.Update(*adapter);
  EXPECT_EQ(picture.Bytes()[0], 0);
  EXPECT_EQ(picture.Bytes()[1], 0xFF);
}

TEST(CanvasPictureTest, ChangedOnlyWhenThePlanesOrThePaletteChanged) {
  auto adapter = std::make_unique<VgaAdapter>();
  adapter->LoadDefaultPalette();
  CanvasPicture picture;
  EXPECT_TRUE(picture.Changed(*adapter));  // nothing shown yet
  picture.Update(*adapter);
  EXPECT_FALSE(picture.Changed(*adapter));
  adapter->WriteByte(100, 0xFF);
  EXPECT_TRUE(picture.Changed(*adapter));
  picture.Update(*adapter);
  EXPECT_FALSE(picture.Changed(*adapter));
  adapter->Palette.Dac[adapter->Palette.AttributePalette[0]] = {10, 10, 10};
  EXPECT_TRUE(picture.Changed(*adapter));
  picture.Update(*adapter);
  EXPECT_FALSE(picture.Changed(*adapter));
  EXPECT_EQ(picture.PicturesMade(), 3u);
}

TEST(CanvasPictureTest, UpdatesOnlyTheLinesThatChangedAndStaysTheWholePicture) {
  struct Case {
    const char* Name;
    std::vector<int> LinesWritten;
    std::vector<LineBand> Bands;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one line", {10}, {{10, 1, 320, 8}}},
      {"the first and the last line", {0, 479}, {{0, 1, 320, 8}, {479, 1, 320, 8}}},
      {"lines close together join", {10, 17}, {{10, 8, 320, 8}}},
      {"lines a gap apart stay apart", {10, 18}, {{10, 1, 320, 8}, {18, 1, 320, 8}}},
      {"a run and a line", {100, 101, 102, 103, 300}, {{100, 4, 320, 8}, {300, 1, 320, 8}}},
  };
  auto adapter = std::make_unique<VgaAdapter>();
  adapter->LoadDefaultPalette();
  CanvasPicture picture;
  EXPECT_EQ(picture.Update(*adapter).size(), 1u);  // the first picture is made whole
  uint8_t ink = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int line : c.LinesWritten) {
      // A byte in the middle of the line, in plane 0 and a different value each time.
      adapter->SetPlaneByte(0, static_cast<uint16_t>(line * 80 + 40), ink++);
    }
    const std::span<const LineBand> bands = picture.Update(*adapter);
    EXPECT_EQ(std::vector<LineBand>(bands.begin(), bands.end()), c.Bands);
    CanvasPicture whole;
    whole.Update(*adapter);
    EXPECT_TRUE(std::equal(picture.Bytes().begin(), picture.Bytes().end(), whole.Bytes().begin()));
  }
  // The columns of a band reach from its leftmost to its rightmost changed byte.
  adapter->SetPlaneByte(1, 200 * 80 + 0, 0x01);
  adapter->SetPlaneByte(3, 203 * 80 + 79, 0x80);
  adapter->SetPlaneByte(2, 205 * 80 + 30, 0x10);
  const std::span<const LineBand> wide = picture.Update(*adapter);
  EXPECT_EQ(std::vector<LineBand>(wide.begin(), wide.end()),
            std::vector<LineBand>({{200, 6, 0, kFrameWidth}}));
  // A palette change changes every line.
  adapter->Palette.Dac[adapter->Palette.AttributePalette[0]] = {10, 10, 10};
  const std::span<const LineBand> bands = picture.Update(*adapter);
  EXPECT_EQ(std::vector<LineBand>(bands.begin(), bands.end()),
            std::vector<LineBand>({{0, kFrameHeight, 0, kFrameWidth}}));
}

}  // namespace
}  // namespace kaldir
