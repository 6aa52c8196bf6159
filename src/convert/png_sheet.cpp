/*
 * Draws the 256 glyphs of one or both fonts into a picture of palette indices, and reads such a
 * picture back from a PNG into a font image. DrawSheet picks the plain view or the grid; either
 * way the sheet is sized first and its cells are then painted through a clipping painter. The
 * reader recognises the options by comparing the PNG's size with that of each option set, then
 * samples one pixel per glyph pixel. LayoutOf repeats the drawing arithmetic for it, so a change
 * of placing in ViewSheet or GridSheet must be made there too, or the reader samples the wrong
 * spots.
 */
#include "convert/png_sheet.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "convert/command_line.hpp"
#include "convert/font_cells.hpp"
#include "host/png_writer.hpp"

namespace kaldir {

namespace {

constexpr uint8_t kWhite = 0;
constexpr uint8_t kInk = 1;
constexpr uint8_t kGridLine = 2;
// Indexed by the three constants above, so the order must match them. The grid's grey level 0xAA
// is 170, above the 128 below which ReadSheetPng takes a pixel for ink.
constexpr std::array<uint32_t, 3> kPalette = {0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA};

// 32 x 8 gives one cell for each of the 256 codes: code % 32 is the column and code / 32 the row,
// so code 65 stands in column 1 of row 2.
constexpr int kColumns = 32;
constexpr int kRows = 8;

// One font's block: where code k's cell starts, relative to the block's corner, before
// scaling (without a grid) or in sheet pixels (with one).
struct BlockLayout {
  FontKind Kind = FontKind::Header;
  int Left = 0;
  int Top = 0;
  int PitchX = 0;
  int PitchY = 0;
  // The block's extent before scaling, margin included: for the header glyphs 4 + 32 * 15 = 484 by
  // 8 * 10 = 80.
  int Width = 0;
  int Height = 0;
};

// The full-font view's pitches: 15 x 10 for the header glyphs from column 4, 20 x 16 for the
// text glyphs from column 0. The blocks stand 120 rows apart there.
constexpr int kHeaderLeft = 4;
constexpr int kHeaderPitchX = 15;
constexpr int kHeaderPitchY = 10;
constexpr int kTextBlockBelowHeader = 120;
constexpr int kGridGap = 8;

BlockLayout ViewBlock(FontKind kind) {
  const CellShape shape = ShapeOf(kind);
  if (kind == FontKind::Header) {
    return BlockLayout{kind,
                       kHeaderLeft,
                       0,
                       kHeaderPitchX,
                       kHeaderPitchY,
                       kHeaderLeft + kColumns * kHeaderPitchX,
                       kRows * kHeaderPitchY};
  }
  return BlockLayout{
      kind, 0, 0, shape.Width, shape.Height, kColumns * shape.Width, kRows * shape.Height};
}

// A clipping pen over a sheet it borrows: the sheet must outlive it and be allocated before
// drawing, since on a 0 x 0 sheet every pixel is dropped.
class SheetPainter {
 public:
  SheetPainter(Sheet& sheet) : sheet_(sheet) {}

  // Pixels outside the sheet are ignored. Negative values are turned away before the casts below,
  // which would make them huge offsets.
  void Set(int x, int y, uint8_t colour) {
    if (x < 0 || y < 0 || x >= static_cast<int>(sheet_.Width) ||
        y >= static_cast<int>(sheet_.Height)) {
      return;
    }
    sheet_.Indices[static_cast<std::size_t>(y) * sheet_.Width + static_cast<std::size_t>(x)] =
        colour;
  }

  void Block(int x, int y, int size, uint8_t colour) {
    for (int dy = 0; dy < size; ++dy) {
      for (int dx = 0; dx < size; ++dx) Set(x + dx, y + dy, colour);
    }
  }

 private:
  Sheet& sheet_;
};

// Sets the size and the pixels together, so that Indices holds exactly Width * Height entries, as
// Set's row arithmetic relies on. The factors are widened before they are multiplied, so the
// product is not formed in int.
void Allocate(Sheet& sheet, int width, int height) {
  sheet.Width = static_cast<uint32_t>(width);
  sheet.Height = static_cast<uint32_t>(height);
  sheet.Indices.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kWhite);
}

// Paints just the ink, so the background must be white already. The corner is given in sheet
// pixels; the scale applies to offsets within the cell, so with scale 3 the glyph pixel (2, 1)
// fills 3 x 3 pixels from left + 6, top + 3.
void DrawGlyph(SheetPainter& painter, ConstFontImageBytes image, FontKind kind, uint8_t code,
               int left, int top, int scale) {
  const CellShape shape = ShapeOf(kind);
  for (int y = 0; y < shape.Height; ++y) {
    for (int x = 0; x < shape.Width; ++x) {
      if (CellInk(image, kind, code, x, y)) {
        painter.Block(left + scale * x, top + scale * y, scale, kInk);
      }
    }
  }
}

// The view's layout, every pixel scale x scale.
Sheet ViewSheet(ConstFontImageBytes image, const SheetOptions& options) {
  const int scale = options.Scale;
  std::vector<std::pair<BlockLayout, int>> blocks;  // layout and its top row before scaling
  int width = 0;
  int height = 0;
  if (options.Header) {
    blocks.emplace_back(ViewBlock(FontKind::Header), 0);
    width = ViewBlock(FontKind::Header).Width;
    height = ViewBlock(FontKind::Header).Height;
  }
  if (options.Text) {
    // The text block moves to the top when it stands alone; below the header block it starts at
    // row 120, leaving rows 80 to 119 blank.
    const int top = options.Header ? kTextBlockBelowHeader : 0;
    blocks.emplace_back(ViewBlock(FontKind::Text), top);
    width = std::max(width, ViewBlock(FontKind::Text).Width);
    height = top + ViewBlock(FontKind::Text).Height;
  }
  Sheet sheet;
  // Positions stay unscaled up to here and in the loop below, and are multiplied once when handed
  // over. Header code 65 has its corner at 4 + 15 = 19, 2 * 10 = 20, which scale 2 turns into 38,
  // 40.
  Allocate(sheet, width * scale, height * scale);
  SheetPainter painter(sheet);
  for (const auto& [block, top] : blocks) {
    for (int code = 0; code < 256; ++code) {
      const int left = block.Left + block.PitchX * (code % kColumns);
      const int cellTop = top + block.PitchY * (code / kColumns);
      DrawGlyph(painter, image, block.Kind, static_cast<uint8_t>(code), left * scale,
                cellTop * scale, scale);
    }
  }
  return sheet;
}

// Each cell inside 1-pixel grid lines; the scale enlarges the glyph pixels, not the lines.
Sheet GridSheet(ConstFontImageBytes image, const SheetOptions& options) {
  const int scale = options.Scale;
  std::vector<std::pair<FontKind, int>> blocks;  // font and its top row
  int width = 0;
  int height = 0;
  for (FontKind kind : {FontKind::Header, FontKind::Text}) {
    if ((kind == FontKind::Header && !options.Header) ||
        (kind == FontKind::Text && !options.Text)) {
      continue;
    }
    const CellShape shape = ShapeOf(kind);
    // The gap comes only between two blocks: height is still 0 at the first font drawn, whichever
    // that is.
    if (height > 0) height += kGridGap;
    blocks.emplace_back(kind, height);
    // A pitch is one line plus the scaled cell, and one more line closes the block. A cell 20
    // pixels wide at scale 2 has a pitch of 41, which makes 32 * 41 + 1 = 1313 pixels.
    width = std::max(width, kColumns * (shape.Width * scale + 1) + 1);
    height += kRows * (shape.Height * scale + 1) + 1;
  }
  Sheet sheet;
  Allocate(sheet, width, height);
  SheetPainter painter(sheet);
  for (const auto& [kind, top] : blocks) {
    const CellShape shape = ShapeOf(kind);
    const int pitchX = shape.Width * scale + 1;
    const int pitchY = shape.Height * scale + 1;
    // Taken from this font's own cells, not the sheet's width, so the lines of a narrower block
    // end with its last column and the rest of the sheet beside it stays white.
    const int blockWidth = kColumns * pitchX + 1;
    const int blockHeight = kRows * pitchY + 1;
    // The bound is inclusive: 32 columns need 33 lines, the last one closing the right edge. The
    // rows below do the same with 9 lines.
    for (int column = 0; column <= kColumns; ++column) {
      for (int y = 0; y < blockHeight; ++y) painter.Set(column * pitchX, top + y, kGridLine);
    }
    for (int row = 0; row <= kRows; ++row) {
      for (int x = 0; x < blockWidth; ++x) painter.Set(x, top + row * pitchY, kGridLine);
    }
    for (int code = 0; code < 256; ++code) {
      // The 1 steps over the line to the left of the cell, and likewise over the line above it.
      DrawGlyph(painter, image, kind, static_cast<uint8_t>(code), 1 + pitchX * (code % kColumns),
                top + 1 + pitchY * (code / kColumns), scale);
    }
  }
  return sheet;
}

}  // namespace

Sheet DrawSheet(ConstFontImageBytes image, const SheetOptions& options) {
  return options.Grid ? GridSheet(image, options) : ViewSheet(image, options);
}

std::optional<std::vector<uint8_t>> EncodeSheetPng(const Sheet& sheet) {
  return EncodeIndexedPng(sheet.Width, sheet.Height, sheet.Indices, kPalette);
}

namespace {

// Where the cells of one font stand on a sheet, in sheet pixels.
struct PlacedBlock {
  FontKind Kind = FontKind::Header;
  int Left = 0;
  int Top = 0;
  int PitchX = 0;
  int PitchY = 0;
};

// What the reader needs to know of a sheet: its full size, to recognise it, and the blocks, to
// find the cells. Unlike BlockLayout's, these numbers have the scale worked in.
struct SheetLayout {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<PlacedBlock> Blocks;
};

// The layout DrawSheet draws: ViewSheet's and GridSheet's arithmetic, in sheet pixels.
SheetLayout LayoutOf(const SheetOptions& options) {
  SheetLayout layout;
  const int scale = options.Scale;
  if (!options.Grid) {
    int width = 0;
    int height = 0;
    if (options.Header) {
      const BlockLayout block = ViewBlock(FontKind::Header);
      layout.Blocks.push_back(PlacedBlock{FontKind::Header, block.Left * scale, 0,
                                          block.PitchX * scale, block.PitchY * scale});
      width = block.Width;
      height = block.Height;
    }
    if (options.Text) {
      const BlockLayout block = ViewBlock(FontKind::Text);
      // The offset of 120 is in unscaled rows like the heights around it; it is scaled for the
      // block here and, as part of height, once more for the sheet's size below.
      const int top = options.Header ? kTextBlockBelowHeader : 0;
      layout.Blocks.push_back(
          PlacedBlock{FontKind::Text, 0, top * scale, block.PitchX * scale, block.PitchY * scale});
      width = std::max(width, block.Width);
      height = top + block.Height;
    }
    layout.Width = static_cast<uint32_t>(width * scale);
    layout.Height = static_cast<uint32_t>(height * scale);
    return layout;
  }
  int width = 0;
  int height = 0;
  for (FontKind kind : {FontKind::Header, FontKind::Text}) {
    if ((kind == FontKind::Header && !options.Header) ||
        (kind == FontKind::Text && !options.Text)) {
      continue;
    }
    const CellShape shape = ShapeOf(kind);
    if (height > 0) height += kGridGap;
    const int pitchX = shape.Width * scale + 1;
    const int pitchY = shape.Height * scale + 1;
    // The corner of code 0's cell lies one pixel inside the block's outer lines, matching the 1
    // that GridSheet adds when it draws.
    layout.Blocks.push_back(PlacedBlock{kind, 1, height + 1, pitchX, pitchY});
    width = std::max(width, kColumns * pitchX + 1);
    height += kRows * pitchY + 1;
  }
  layout.Width = static_cast<uint32_t>(width);
  layout.Height = static_cast<uint32_t>(height);
  return layout;
}

// Every set of options a sheet can be drawn with.
std::vector<SheetOptions> AllSheetOptions() {
  std::vector<SheetOptions> all;
  for (bool grid : {false, true}) {
    for (int scale = 1; scale <= kMaxScale; ++scale) {
      // Neither font is left out as a choice, since that sheet would be 0 x 0. The order matters
      // to ReadSheetPng, which takes the first set whose size fits.
      for (auto [header, text] : {std::pair{true, true}, {true, false}, {false, true}}) {
        all.push_back(SheetOptions{header, text, grid, scale});
      }
    }
  }
  return all;
}

// Frees what libpng holds for the image on every way out of ReadSheetPng, the early returns
// included. It keeps a pointer, so the image must be declared before it.
struct PngImageGuard {
  png_image* Image;
  ~PngImageGuard() { png_image_free(Image); }
};

InputError SheetError(std::size_t offset, std::string message) {
  return InputError{std::nullopt, offset, std::move(message)};
}

}  // namespace

// Works from the layout alone, without drawing, so it is cheap enough to try for all option sets.
std::pair<uint32_t, uint32_t> SheetSize(const SheetOptions& options) {
  const SheetLayout layout = LayoutOf(options);
  return {layout.Width, layout.Height};
}

Result<ReadBackSheet, InputError> ReadSheetPng(std::span<const uint8_t> bytes) {
  png_image image;
  // libpng's simplified API wants the structure zeroed and the version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const PngImageGuard guard{&image};
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    return SheetError(0, std::string("not a PNG image libpng can read: ") + image.message);
  }
  std::optional<SheetOptions> found;
  // Beginning the read has parsed the header, so the size is known before any pixel is decoded.
  // Both sides must match exactly: 484 x 80 is the header font alone at scale 1, 968 x 160 the
  // same at scale 2.
  for (const SheetOptions& options : AllSheetOptions()) {
    const auto [width, height] = SheetSize(options);
    if (width == image.width && height == image.height) {
      found = options;
      break;
    }
  }
  if (!found) {
    // The sizes of the sheets at scale 1, which name every layout a sheet can have.
    std::string sizes;
    for (const SheetOptions& options : AllSheetOptions()) {
      if (options.Scale != 1) continue;
      const auto [width, height] = SheetSize(options);
      if (!sizes.empty()) sizes += ", ";
      sizes += std::to_string(width) + " x " + std::to_string(height);
    }
    // Offset 16 is where a PNG stores its width: 8 bytes of signature, then the length and type of
    // the first chunk at 4 bytes each.
    return SheetError(
        16, "a PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels is no sheet kaldir-font writes; the sheets measure " + sizes +
                " (without and with --grid, both fonts, header, text) at "
                "--scale 1, and without --grid N times that at --scale N");
  }
  // One byte per pixel whatever the file's own format, so the buffer below is indexed as y * width
  // + x. Transparent pixels are composed on white and thus read as no ink.
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
  const png_color white{255, 255, 255};
  if (png_image_finish_read(&image, &white, grey.data(), 0, nullptr) == 0) {
    return SheetError(0, std::string("the PNG image cannot be decoded: ") + image.message);
  }
  ReadBackSheet sheet;
  sheet.Options = *found;
  // Starts with all bits clear, and the loop below sets ink but never clears it, so a font missing
  // from the sheet stays blank.
  sheet.Image.assign(kFontImageSize, 0);
  const FontImageBytes font(sheet.Image.data(), kFontImageSize);
  const int scale = found->Scale;
  const SheetLayout layout = LayoutOf(*found);
  for (const PlacedBlock& block : layout.Blocks) {
    const CellShape shape = ShapeOf(block.Kind);
    for (int code = 0; code < 256; ++code) {
      const int left = block.Left + block.PitchX * (code % kColumns);
      const int top = block.Top + block.PitchY * (code / kColumns);
      for (int y = 0; y < shape.Height; ++y) {
        for (int x = 0; x < shape.Width; ++x) {
          // The middle of the block: scale 1 adds 0, scale 3 adds 1 and scale 4 adds 2. The index
          // needs no bounds check because the image has exactly the size this layout was computed
          // for.
          const auto px = static_cast<std::size_t>(left + scale * x + scale / 2);
          const auto py = static_cast<std::size_t>(top + scale * y + scale / 2);
          if (grey[py * image.width + px] < 128) {
            SetCellInk(font, block.Kind, static_cast<uint8_t>(code), x, y, true);
          }
        }
      }
    }
  }
  return sheet;
}

}  // namespace kaldir
