/*
 * Paints known 16-colour pictures into the four planes of an emulated VGA adapter and checks that
 * the converters turn them into one array element per pixel. The output is a colour index, a
 * colour taken through the adapter's own palette, or a value from a table of 16 that the caller
 * passes in. Tables of function pointers send the fast, portable and vector versions through the
 * same checks, with a fallback where a vector version can't run. The output buffer is refilled
 * with a marker before each conversion, because the versions share it and a skipped pixel would
 * otherwise keep the previous version's correct answer.
 */
#include "vga/frame_conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace kaldir {
namespace {

// A picture in which every pixel's colour depends on its column and line, so that a pixel
// put in the wrong place, the wrong bit order or the wrong plane shows up.
uint8_t PatternColour(int column, int line) {
  return static_cast<uint8_t>((column * 7 + line * 3 + (column >> 3)) & 15);
}

class FrameConversionTest : public ::testing::Test {
 protected:
  // Pixels a test doesn't paint are therefore colour 0, which the checks beside the painted pixels
  // rely on.
  void SetUp() override { Fill(0, kPlaneSize, 0); }
  // Every plane's bytes at count offsets from the first.
  void Fill(std::size_t first, std::size_t count, uint8_t value) {
    for (int p = 0; p < kPlaneCount; ++p) {
      // The counter is wider than the 16-bit offset because first + count can be 65536, as in
      // PaintPattern, and a uint16_t would wrap to 0 before reaching it.
      for (std::size_t offset = first; offset < first + count; ++offset) {
        vga_->SetPlaneByte(p, static_cast<uint16_t>(offset), value);
      }
    }
  }
  void Paint(int column, int line, uint8_t colour) {
    const std::size_t offset = static_cast<std::size_t>(line) * 80 + column / 8;
    const auto bit = static_cast<uint8_t>(0x80 >> (column & 7));
    for (int p = 0; p < kPlaneCount; ++p) {
      const uint8_t byte = vga_->PlaneByte(p, static_cast<uint16_t>(offset));
      vga_->SetPlaneByte(p, static_cast<uint16_t>(offset),
                         ((colour >> p) & 1) != 0 ? (byte | bit) : (byte & ~bit));
    }
  }
  // The picture takes 480 * 80 = 38400 bytes of a plane. The 27136 bytes after it, up to 65536,
  // are set to ones, which would show as colour 15 if a converter read too far.
  void PaintPattern() {
    for (int line = 0; line < kFrameHeight; ++line) {
      for (int column = 0; column < kFrameWidth; ++column) {
        Paint(column, line, PatternColour(column, line));
      }
    }
    // Memory past the picture must not show anywhere in it.
    Fill(38400, 27136, 0xFF);
  }

  std::unique_ptr<VgaAdapter> vga_ = std::make_unique<VgaAdapter>();
  // 0xEE is outside the colour range 0-15, so an element that was not written can't pass for a
  // colour.
  std::vector<uint8_t> indices_ = std::vector<uint8_t>(kFramePixels, 0xEE);
  std::vector<uint32_t> rgb_ = std::vector<uint32_t>(kFramePixels, 0);
};

using IndicesConverter = void (*)(const VgaAdapter&, std::span<uint8_t, kFramePixels>);
using RgbConverter = void (*)(const VgaAdapter&, std::span<uint32_t, kFramePixels>);

// One row of the table the tests loop over; the name goes into the failure trace to tell which
// version went wrong.
struct Converters {
  const char* name;
  IndicesConverter indices;
  RgbConverter rgb;
};
// The vector versions of the RGB conversion run where the processor has their instructions;
// elsewhere their rows check the portable version once more.
void RgbAvx2OrPortable(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels) {
  // A false result means the vector version did not do the conversion, so the portable one fills
  // the same span.
  if (!PlanesToRgbAvx2(adapter, pixels)) PlanesToRgbPortable(adapter, pixels);
}
void RgbSsse3OrPortable(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels) {
  if (!PlanesToRgbSsse3(adapter, pixels)) PlanesToRgbPortable(adapter, pixels);
}

// The two vector rows differ from the first only in their RGB function, so the indices test calls
// PlanesToIndices three times.
constexpr Converters kConverters[] = {{"fastest available", PlanesToIndices, PlanesToRgb},
                                      {"portable", PlanesToIndicesPortable, PlanesToRgbPortable},
                                      {"AVX2 RGB", PlanesToIndices, RgbAvx2OrPortable},
                                      {"SSSE3 RGB", PlanesToIndices, RgbSsse3OrPortable}};

TEST_F(FrameConversionTest, IndicesFollowThePlanesPixelForPixel) {
  PaintPattern();
  for (const Converters& converters : kConverters) {
    SCOPED_TRACE(converters.name);
    std::fill(indices_.begin(), indices_.end(), 0xEE);
    converters.indices(*vga_, std::span<uint8_t, kFramePixels>(indices_.data(), kFramePixels));
    int mismatches = 0;
    for (int line = 0; line < kFrameHeight; ++line) {
      for (int column = 0; column < kFrameWidth; ++column) {
        const uint8_t expected = PatternColour(column, line);
        const uint8_t got = indices_[static_cast<std::size_t>(line) * kFrameWidth + column];
        // The adapter's own PixelColour is held to the same expectation, so a mismatch tells
        // whether the converter or the planes are wrong.
        if (got != expected || vga_->PixelColour(column, line) != expected) {
          // Mismatches are all counted but only the first five are reported, since a wrong bit
          // order could otherwise print hundreds of thousands of messages.
          if (++mismatches <= 5) {
            ADD_FAILURE() << "pixel " << column << "," << line << ": index " << int{got}
                          << ", PixelColour " << int{vga_->PixelColour(column, line)}
                          << ", expected " << int{expected};
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(FrameConversionTest, RgbUsesTheDefaultPalette) {
  struct Case {
    uint8_t colour;
    uint32_t argb;
  };
  const Case cases[] = {
      {0, 0xFF000000},  {1, 0xFF0000AA},  {2, 0xFF00AA00},  {3, 0xFF00AAAA},
      {4, 0xFFAA0000},  {5, 0xFFAA00AA},  {6, 0xFFAA5500},  {7, 0xFFAAAAAA},
      {8, 0xFF555555},  {9, 0xFF5555FF},  {10, 0xFF55FF55}, {11, 0xFF55FFFF},
      {12, 0xFFFF5555}, {13, 0xFFFF55FF}, {14, 0xFFFFFF55}, {15, 0xFFFFFFFF},
  };
  // Colour c on column c of line 0 and on the last column but c of line 479.
  for (const Case& c : cases) {
    // The 16 colours fill the first two bytes of the picture and, mirrored, its last two, so both
    // ends of a conversion loop are covered.
    Paint(c.colour, 0, c.colour);
    Paint(639 - c.colour, 479, c.colour);
  }
  std::array<uint32_t, 16> palette{};
  CurrentPaletteRgb(*vga_, palette);
  for (const Converters& converters : kConverters) {
    SCOPED_TRACE(converters.name);
    // The marker is none of the 16 expected colours.
    std::fill(rgb_.begin(), rgb_.end(), 0x12345678U);
    converters.rgb(*vga_, std::span<uint32_t, kFramePixels>(rgb_.data(), kFramePixels));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "colour " << int{c.colour});
      EXPECT_EQ(palette[c.colour], c.argb);
      EXPECT_EQ(rgb_[c.colour], c.argb);
      EXPECT_EQ(rgb_[479 * kFrameWidth + 639 - c.colour], c.argb);
    }
    EXPECT_EQ(rgb_[16], 0xFF000000U);
    EXPECT_EQ(rgb_[kFrameWidth], 0xFF000000U);
    EXPECT_EQ(rgb_[479 * kFrameWidth + 639 - 16], 0xFF000000U);
  }
}

TEST_F(FrameConversionTest, RgbFollowsTheWholePatternAndPaletteChanges) {
  PaintPattern();
  // A colour goes through two tables: the attribute palette gives a DAC entry, and that entry
  // gives the red, green and blue. Here colour 6 is redirected to entry 0x3F, while for colour 1
  // the entry itself is changed.
  vga_->Palette.AttributePalette[6] = 0x3F;  // brown shows as white
  vga_->Palette.Dac[0x01] = {0x3F, 0x00, 0x20};
  std::array<uint32_t, 16> palette{};
  CurrentPaletteRgb(*vga_, palette);
  EXPECT_EQ(palette[6], 0xFFFFFFFFU);
  // Six-bit DAC components widen to the full eight-bit range: 0x3F becomes 0xFF and 0x20 becomes
  // 0x82, where a plain shift by two would give 0xFC and 0x80.
  EXPECT_EQ(palette[1], 0xFFFF0082U);
  EXPECT_EQ(palette[2], 0xFF00AA00U);

  for (const Converters& converters : kConverters) {
    SCOPED_TRACE(converters.name);
    std::fill(rgb_.begin(), rgb_.end(), 0x12345678U);
    converters.rgb(*vga_, std::span<uint32_t, kFramePixels>(rgb_.data(), kFramePixels));
    int mismatches = 0;
    for (int line = 0; line < kFrameHeight; ++line) {
      for (int column = 0; column < kFrameWidth; ++column) {
        // The expected value comes from CurrentPaletteRgb, which the three literal checks above
        // tie to known colours.
        const uint32_t expected = palette[PatternColour(column, line)];
        const uint32_t got = rgb_[static_cast<std::size_t>(line) * kFrameWidth + column];
        if (got != expected && ++mismatches <= 5) {
          ADD_FAILURE() << "pixel " << column << "," << line << ": " << std::hex << got
                        << ", expected " << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

using LinesConverter = void (*)(const VgaAdapter&, std::span<const uint32_t, 16>, int, int,
                                std::span<uint32_t, kFramePixels>);
// The WebAssembly vector version runs in a build with those instructions (the browser build's
// copy of this test); elsewhere its row checks the portable version once more.
void LinesWasmSimdOrPortable(const VgaAdapter& adapter, std::span<const uint32_t, 16> colours,
                             int firstLine, int lineCount,
                             std::span<uint32_t, kFramePixels> pixels) {
  if (!PlanesToPixelLinesWasmSimd(adapter, colours, firstLine, lineCount, pixels)) {
    PlanesToPixelLinesPortable(adapter, colours, firstLine, lineCount, pixels);
  }
}

TEST_F(FrameConversionTest, PixelLinesWriteTheirLinesThroughTheColoursGivenAndNothingElse) {
  struct Converter {
    const char* name;
    LinesConverter convert;
  };
  const Converter converters[] = {{"fastest available", PlanesToPixelLines},
                                  {"portable", PlanesToPixelLinesPortable},
                                  {"WebAssembly SIMD", LinesWasmSimdOrPortable}};
  struct Case {
    int firstLine;
    int lineCount;
  };
  // The first line alone, a short and a longer block inside the picture, the last line alone, and
  // the whole frame.
  const Case cases[] = {{0, 1}, {17, 3}, {200, 64}, {479, 1}, {0, 480}};
  PaintPattern();
  // Every byte of every colour differs, so a byte put in the wrong place of a pixel shows.
  std::array<uint32_t, 16> colours{};
  // The multiplication binds before the exclusive or: colour 1 is 0x02040608 ^ 0x10000000 =
  // 0x12040608.
  for (uint32_t c = 0; c < 16; ++c) colours[c] = 0x01020304U * (c + 1) ^ (c << 28);
  constexpr uint32_t kUntouched = 0xDEADBEEFU;
  for (const Converter& converter : converters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << converter.name << ", lines " << c.firstLine << " + " << c.lineCount);
      std::fill(rgb_.begin(), rgb_.end(), kUntouched);
      converter.convert(*vga_, colours, c.firstLine, c.lineCount,
                        std::span<uint32_t, kFramePixels>(rgb_.data(), kFramePixels));
      int mismatches = 0;
      for (int line = 0; line < kFrameHeight; ++line) {
        const bool inside = line >= c.firstLine && line < c.firstLine + c.lineCount;
        for (int column = 0; column < kFrameWidth; ++column) {
          const uint32_t expected = inside ? colours[PatternColour(column, line)] : kUntouched;
          const uint32_t got = rgb_[static_cast<std::size_t>(line) * kFrameWidth + column];
          if (got != expected && ++mismatches <= 5) {
            ADD_FAILURE() << "pixel " << column << "," << line << ": " << std::hex << got
                          << ", expected " << expected;
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

}  // namespace
}  // namespace kaldir
