/*
 * Compares two fonts glyph by glyph and reports the differences. Diff loads both files, collects
 * the differing codes in one list, and hands its entries to ShowChange for the text and the whole
 * list to Picture for the PNG. Both rely on PixelChange, so they agree on what was added or
 * removed. A failed load or write gives the trouble code even when differences were found.
 */
#include <array>
#include <vector>

#include "convert/glyph_text.hpp"
#include "convert/tool_commands.hpp"
#include "convert/tool_files.hpp"
#include "host/png_writer.hpp"

// `diff`: the glyphs two font files do not share, as text and as a picture.
namespace kaldir::tool {

namespace {

// diff's exit codes, as cmp and diff have them.
constexpr int kSame = 0;
constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

constexpr int kDefaultScale = 4;
constexpr int kGlyphsPerRow = 16;
// Pixel values that index kPalette, so their order and the palette's must change together.
constexpr uint8_t kBlank = 0;
constexpr uint8_t kKept = 1;
constexpr uint8_t kAdded = 2;
constexpr uint8_t kRemoved = 3;
constexpr uint8_t kGrid = 4;
constexpr std::array<uint32_t, 5> kPalette = {0xFFFFFFFF, 0xFF000000, 0xFF00A000, 0xFFD00000,
                                              0xFFAAAAAA};

struct Changed {
  FontKind Kind;
  uint8_t Code;
};

bool Differs(ConstFontImageBytes a, ConstFontImageBytes b, FontKind kind, uint8_t code,
             bool allBits) {
  const CellShape shape = ShapeOf(kind);
  for (int y = 0; y < shape.Height; ++y) {
    // Undrawn bits count only on request, so by default fonts with the same ink are the same.
    if (allBits && UndrawnBits(a, kind, code, y) != UndrawnBits(b, kind, code, y)) return true;
    for (int x = 0; x < shape.Width; ++x) {
      if (CellInk(a, kind, code, x, y) != CellInk(b, kind, code, x, y)) return true;
    }
  }
  return false;
}

// What became of one pixel from A to B.
uint8_t PixelChange(ConstFontImageBytes a, ConstFontImageBytes b, const Changed& glyph, int x,
                    int y) {
  const bool before = CellInk(a, glyph.Kind, glyph.Code, x, y);
  const bool after = CellInk(b, glyph.Kind, glyph.Code, x, y);
  if (before == after) return before ? kKept : kBlank;
  return after ? kAdded : kRemoved;
}

// A glyph of A and of B side by side as show draws them, and a column a pixel of marks: +
// ink added, - ink removed, · unchanged.
void ShowChange(ConstFontImageBytes a, ConstFontImageBytes b, const Changed& glyph, bool allBits,
                std::ostream& out) {
  const CellShape shape = ShapeOf(glyph.Kind);
  int added = 0;
  int removed = 0;
  // Gathered first because the title line above the rows carries the totals.
  std::string rows;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int y = 0; y < shape.Height; ++y) {
    rows += GlyphRow(a, glyph.Kind, glyph.Code, y) + "  " + GlyphRow(b, glyph.Kind, glyph.Code, y) +
            "  ";
    for (int x = 0; x < shape.Width; ++x) {
      const uint8_t change = PixelChange(a, b, glyph, x, y);
      added += change == kAdded ? 1 : 0;
      removed += change == kRemoved ? 1 : 0;
      // Strings, not characters: the middle dot takes more than one byte in UTF-8.
      rows += change == kAdded ? "+" : change == kRemoved ? "-" : "\u00b7";
    }
    const uint8_t before = UndrawnBits(a, glyph.Kind, glyph.Code, y);
    const uint8_t after = UndrawnBits(b, glyph.Kind, glyph.Code, y);
    if (allBits && before != after) {
      // One hex digit a side, so a row's undrawn bits must be below 16.
      rows += std::string("  undrawn 0x") + kDigits[before] + " -> 0x" + kDigits[after];
    }
    rows += "\n";
  }
  // With allBits, a glyph can appear with 0 added and 0 removed when only its undrawn bits
  // changed.
  out << GlyphTitle(glyph.Kind, glyph.Code) << ": " << added << " added, " << removed
      << " removed\n"
      << rows;
}

// The changed glyphs in rows of 16 cells of the largest glyph's size, in a grey grid: kept ink
// black, added green, removed red.
std::optional<std::vector<uint8_t>> Picture(ConstFontImageBytes a, ConstFontImageBytes b,
                                            const std::vector<Changed>& glyphs, int scale) {
  const CellShape largest = ShapeOf(FontKind::Text);
  // The extra 1 is the grid line before each cell: 20 pixels at scale 4 give a pitch of 81.
  const int pitchX = largest.Width * scale + 1;
  const int pitchY = largest.Height * scale + 1;
  const int columns = std::min(kGlyphsPerRow, static_cast<int>(glyphs.size()));
  // Rounds up: 16 glyphs take (16 + 15) / 16 = 1 row, 17 take 2. Fewer than 16 glyphs narrow the
  // picture instead of leaving empty cells.
  const int rows = (static_cast<int>(glyphs.size()) + kGlyphsPerRow - 1) / kGlyphsPerRow;
  // One more pixel each way for the closing grid line.
  const auto width = static_cast<std::size_t>(columns * pitchX + 1);
  const auto height = static_cast<std::size_t>(rows * pitchY + 1);
  std::vector<uint8_t> pixels(width * height, kBlank);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      if (x % static_cast<std::size_t>(pitchX) == 0 || y % static_cast<std::size_t>(pitchY) == 0)
        pixels[y * width + x] = kGrid;
    }
  }
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    const CellShape shape = ShapeOf(glyphs[k].Kind);
    // Skips the cell's grid line. Glyph 17 has column 17 % 16 = 1 and row 17 / 16 = 1, so it
    // starts at (pitchX + 1, pitchY + 1).
    const int left = static_cast<int>(k % kGlyphsPerRow) * pitchX + 1;
    const int top = static_cast<int>(k / kGlyphsPerRow) * pitchY + 1;
    for (int y = 0; y < shape.Height * scale; ++y) {
      for (int x = 0; x < shape.Width * scale; ++x) {
        // Integer division repeats each glyph pixel: at scale 4, x from 4 to 7 reads column 1. A
        // glyph smaller than the largest leaves the rest of its cell blank.
        pixels[static_cast<std::size_t>(top + y) * width + static_cast<std::size_t>(left + x)] =
            PixelChange(a, b, glyphs[k], x / scale, y / scale);
      }
    }
  }
  return EncodeIndexedPng(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels,
                          kPalette);
}

}  // namespace

int Diff(const ToolArgs& args, const ToolContext& io) {
  const std::optional<FontFile> first = LoadFontFile(io.Host, args.FontFile, false, io.Err);
  if (!first) return kTrouble;
  const std::optional<FontFile> second = LoadFontFile(io.Host, args.OtherFile, false, io.Err);
  if (!second) return kTrouble;
  std::vector<Changed> changed;
  for (FontKind kind : KindsOf(args.Font)) {
    // An int counter, as a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<uint8_t>(code);
      if (Differs(first->Image(), second->Image(), kind, c, args.AllBits))
        changed.push_back({kind, c});
    }
  }
  // The picture then has standard output to itself; text mixed in would spoil the PNG.
  const bool toStandardOutput = IsStandardOutput(args.Output);
  if (!changed.empty() && !toStandardOutput) {
    io.Out << "--- " << args.FontFile << "\n+++ " << args.OtherFile << "\n";
    for (const Changed& glyph : changed) {
      io.Out << "\n";
      ShowChange(first->Image(), second->Image(), glyph, args.AllBits, io.Out);
    }
    io.Out << "\n"
           << changed.size() << (changed.size() == 1 ? " glyph differs\n" : " glyphs differ\n");
  }
  if (!args.Output.empty()) {
    // Without changes no picture is made, and a file already at that path stays as it is.
    if (changed.empty()) {
      io.Err << kProgram << "the fonts are the same; " << args.Output << " is not written\n";
      return kSame;
    }
    const int scale = args.Has(OptionId::Scale) ? args.Scale : kDefaultScale;
    std::optional<std::vector<uint8_t>> png =
        Picture(first->Image(), second->Image(), changed, scale);
    if (!png) {
      io.Err << kProgram << "the picture of the changes cannot be written as PNG\n";
      return kTrouble;
    }
    OutputBatch batch(io.Host, io.Out, io.Err);
    if (!batch.Add(args.Output, std::move(*png)) || !batch.CommitAll()) return kTrouble;
    if (!toStandardOutput) io.Out << "wrote " << args.Output << "\n";
  }
  // A buffered write may fail only when flushed, so the stream is tested afterwards; otherwise a
  // full disk could pass as success.
  io.Out.flush();
  if (!io.Out) {
    io.Err << kProgram << "cannot write to standard output\n";
    return kTrouble;
  }
  return changed.empty() ? kSame : kDifferent;
}

}  // namespace kaldir::tool
