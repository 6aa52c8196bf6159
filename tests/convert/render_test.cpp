#include <gtest/gtest.h>

#include "convert/convert_harness.hpp"
#include "support/png_reader.hpp"

namespace kaldir {
namespace {

using testing::ReadHostBytes;
using testing::RunTool;
using testing::ToolRun;
using testing::WriteHostFile;

// A font whose glyphs are easy to tell apart: code c of each font has ink at column c mod
// width of its top row and at the cell's bottom-right corner; everything else is blank.
std::vector<uint8_t> MarkedFont() {
  std::vector<uint8_t> font(kFontImageSize, 0);
  const FontImageBytes image(font.data(), kFontImageSize);
  for (FontKind kind : {FontKind::Header, FontKind::Text}) {
    const CellShape shape = ShapeOf(kind);
    for (int code = 0; code < 256; ++code) {
      SetCellInk(image, kind, static_cast<uint8_t>(code), code % shape.Width, 0, true);
      SetCellInk(image, kind, static_cast<uint8_t>(code), shape.Width - 1, shape.Height - 1, true);
    }
  }
  return font;
}

class RenderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (Folder.Path / name).string(); }
  testing::HostFolder Folder;
};

TEST_F(RenderTest, AWordIsSetCellByCellThroughTheCodePage) {
  WriteHostFile(Path("font.fnt"), MarkedFont());
  // "Aæ€": A is 0x41, æ is 0x91, and the euro sign has no code, so 0x3F stands in for it.
  const ToolRun run = RunTool({"render", Path("font.fnt"), "--font", "header", "-o",
                               Path("word.png"), "--scale", "2", "A\u00e6\u20ac"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err,
            "kaldir-font: warning: U+20AC '\u20ac' is not in code page 865; it is shown as ?\n");
  const testing::DecodedPng png = testing::DecodePng(ReadHostBytes(Path("word.png")));
  ASSERT_EQ(png.Width, 3u * 12 * 2);
  ASSERT_EQ(png.Height, 8u * 2);
  ASSERT_GE(png.Palette.size(), 2u);
  std::vector<uint8_t> expected(png.Width * png.Height, 0);
  const uint8_t codes[] = {0x41, 0x91, 0x3F};
  for (int cell = 0; cell < 3; ++cell) {
    for (auto [x, y] : {std::pair{codes[cell] % 12, 0}, {11, 7}}) {
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          expected[static_cast<std::size_t>((2 * y + dy) * png.Width + cell * 24 + 2 * x + dx)] = 1;
        }
      }
    }
  }
  EXPECT_EQ(png.Indices, expected);
  EXPECT_EQ(png.Palette[1], 0xFF000000u);
}

TEST_F(RenderTest, ATextFileIsSetLineByLine) {
  WriteHostFile(Path("font.fnt"), MarkedFont());
  WriteHostFile(Path("text.txt"), testing::BytesOf("A\r\n\nBB\n"));
  const ToolRun png = RunTool({"render", Path("font.fnt"), "--font", "text", "--grid", "-o",
                               Path("text.png"), "--file", Path("text.txt")});
  ASSERT_EQ(png.ExitCode, 0) << png.Err;
  const testing::DecodedPng picture = testing::DecodePng(ReadHostBytes(Path("text.png")));
  // Three lines of up to two cells, each cell inside grid lines.
  EXPECT_EQ(picture.Width, 2u * 21 + 1);
  EXPECT_EQ(picture.Height, 3u * 17 + 1);
  auto at = [&](int x, int y) {
    return picture.Indices.at(static_cast<std::size_t>(y) * picture.Width + x);
  };
  EXPECT_EQ(at(0, 0), 2);
  EXPECT_EQ(at(1 + 0x41 % 20, 1), 1);          // A's top mark
  EXPECT_EQ(at(21 + 1 + 19, 1 + 15), 0);       // the first line has one cell
  EXPECT_EQ(at(1 + 19, 17 + 1 + 15), 0);       // the second line none
  EXPECT_EQ(at(21 + 1 + 19, 34 + 1 + 15), 1);  // the third line two
}

// The marked header glyphs on the terminal: A has its mark at column 5 of row 0 and the corner
// at (11, 7), B its mark at column 6. Quadrant blocks take 2 x 2 pixels a cell (6 columns a
// glyph), full blocks one column and two rows (12 columns); bands wrap at the width, and no
// line ends in blanks.
TEST_F(RenderTest, TheTerminalGetsQuadrantOrHalfBlocksWrappedAtTheWidth) {
  WriteHostFile(Path("font.fnt"), MarkedFont());
  const std::string a = "  \u259d\n\n\n     \u2597\n";
  const std::string b = "   \u2598\n\n\n     \u2597\n";
  struct Case {
    std::vector<std::string> Options;
    std::string Text;
    std::string Expected;
  };
  const Case cases[] = {
      {{}, "A", a},
      {{}, "AB", "  \u259d      \u2598\n\n\n     \u2597     \u2597\n"},
      {{"--width", "12"}, "AB", "  \u259d      \u2598\n\n\n     \u2597     \u2597\n"},
      {{"--width", "11"}, "AB", a + b},
      {{"--width", "1"}, "AB", a + b},
      {{"--blocks", "full"}, "A", "     \u2580\n\n\n           \u2584\n"},
      {{"--blocks", "full", "--width", "23"},
       "AB",
       "     \u2580\n\n\n           \u2584\n      \u2580\n\n\n           \u2584\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", Path("font.fnt"), "--font", "header", "--terminal"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back(c.Text);
    std::string joined;
    for (const std::string& option : c.Options) joined += option + " ";
    SCOPED_TRACE(joined + c.Text);
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Expected);
  }
  // Without --width the program takes the terminal's width; COLUMNS stands in for a terminal.
  testing::ProgramOptions options;
  options.Environment = testing::EnvironmentWith("COLUMNS", "11");
  const ToolRun narrow = testing::RunProgram(
      {KALDIR_FONT_PATH, "render", Path("font.fnt"), "--font", "header", "--terminal", "AB"},
      Folder.Path, options);
  ASSERT_EQ(narrow.ExitCode, 0) << narrow.Err;
  EXPECT_EQ(narrow.Out, a + b);
}

}  // namespace
}  // namespace kaldir
