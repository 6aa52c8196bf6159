// `diff` of two font files and `show --all` as git's textconv, in a real repository.
#include <gtest/gtest.h>

#include "convert/convert_harness.hpp"
#include "support/png_reader.hpp"

namespace kaldir {
namespace {

using testing::PatternFont;
using testing::ReadHostBytes;
using testing::RunProgram;
using testing::RunTool;
using testing::ToolRun;
using testing::WriteHostFile;

namespace fs = std::filesystem;

// googletest builds a new fixture for each test, so the tests share no Folder object and each
// writes the files it needs itself.
class DiffTest : public ::testing::Test {
 protected:
  // Gives a string because the tool takes its arguments as strings. The tool prints paths as they
  // were given, so the expected output is built with the same call.
  std::string Path(const std::string& name) const { return (Folder.Path / name).string(); }
  testing::HostFolder Folder;
};

// The pattern font with one pixel of text 'A' flipped, and the undrawn bits of header 'B' set.
std::vector<uint8_t> Edited(bool pixel, bool undrawn) {
  std::vector<uint8_t> font = PatternFont();
  // A view of font's bytes, not a copy: what is written through image lands in the vector that is
  // returned, so font must not be resized in between.
  const FontImageBytes image(font.data(), kFontImageSize);
  // The pixel is inverted rather than set, so it differs from the pattern font whatever the
  // pattern holds there.
  if (pixel)
    SetCellInk(image, FontKind::Text, 'A', 3, 2,
               !CellInk(testing::ImageOf(font), FontKind::Text, 'A', 3, 2));
  // The XOR with 0x5 flips two of the four undrawn bits of row 1, so the value differs for any
  // pattern while every drawn pixel stays the same.
  if (undrawn)
    SetUndrawnBits(image, FontKind::Header, 'B', 1,
                   UndrawnBits(testing::ImageOf(font), FontKind::Header, 'B', 1) ^ 0x5);
  return font;
}

// Exit code 0 means no difference was found and 1 means some glyph differs. Both --font and the
// lack of --all-bits narrow what counts, so files with unequal bytes can still give 0.
TEST_F(DiffTest, ListsTheGlyphsThatDifferAndExitsAsCmpDoes) {
  WriteHostFile(Path("a.fnt"), PatternFont());
  struct Case {
    std::string Name;
    std::vector<uint8_t> Other;
    std::vector<std::string> Options;
    int ExitCode;
    std::vector<std::string> Titles;  // of the glyphs listed, in order
  };
  const Case cases[] = {
      {"the same", PatternFont(), {}, 0, {}},
      {"one pixel", Edited(true, false), {}, 1, {"Text 65 (0x41) A"}},
      {"one pixel, header font only", Edited(true, false), {"--font", "header"}, 0, {}},
      {"undrawn bits only", Edited(false, true), {}, 0, {}},
      {"undrawn bits with --all-bits",
       Edited(false, true),
       {"--all-bits"},
       1,
       {"Header 66 (0x42) B"}},
      {"both", Edited(true, true), {"--all-bits"}, 1, {"Header 66 (0x42) B", "Text 65 (0x41) A"}},
  };
  // a.fnt stays the same throughout and b.fnt is overwritten for each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteHostFile(Path("b.fnt"), c.Other);
    std::vector<std::string> args = {"diff", Path("a.fnt"), Path("b.fnt")};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_EQ(run.Err, "");
    // Without a difference nothing is printed at all, not even the two lines that name the files.
    if (c.Titles.empty()) {
      EXPECT_EQ(run.Out, "");
      continue;
    }
    EXPECT_TRUE(run.Out.starts_with("--- " + Path("a.fnt") + "\n+++ " + Path("b.fnt") + "\n"))
        << run.Out;
    std::size_t at = 0;
    for (const std::string& title : c.Titles) {
      // Each search starts at the previous match, so the titles must come in the listed order. The
      // two newlines demand a blank line before the title, and the colon demands the pixel counts
      // after it.
      at = run.Out.find("\n\n" + title + ": ", at);
      EXPECT_NE(at, std::string::npos) << title;
    }
    EXPECT_TRUE(
        run.Out.ends_with(std::to_string(c.Titles.size()) +
                          (c.Titles.size() == 1 ? " glyph differs\n" : " glyphs differ\n")));
  }
}

// A glyph's rows: A and B as show draws them, then a mark a pixel.
TEST_F(DiffTest, DrawsBothGlyphsAsShowDoesAndMarksTheChangedPixels) {
  // Pixel (0, 0) is only in before, (11, 7) only in after, and (1, 0) in both, which gives one
  // removed, one added and one kept.
  std::vector<uint8_t> before(kFontImageSize, 0);
  std::vector<uint8_t> after(kFontImageSize, 0);
  SetCellInk(FontImageBytes(before.data(), kFontImageSize), FontKind::Header, 'x', 0, 0, true);
  SetCellInk(FontImageBytes(before.data(), kFontImageSize), FontKind::Header, 'x', 1, 0, true);
  SetCellInk(FontImageBytes(after.data(), kFontImageSize), FontKind::Header, 'x', 1, 0, true);
  SetCellInk(FontImageBytes(after.data(), kFontImageSize), FontKind::Header, 'x', 11, 7, true);
  WriteHostFile(Path("a.fnt"), before);
  WriteHostFile(Path("b.fnt"), after);
  const ToolRun run = RunTool({"diff", Path("a.fnt"), Path("b.fnt")});
  ASSERT_EQ(run.ExitCode, 1);
  // A pixel of a drawn glyph is two columns wide, inked or blank, so the columns line up. The
  // marks take one column a pixel.
  const std::string ink = "\u2588\u2588";
  const std::string blank = "\u00b7 ";
  auto repeat = [](const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
  };
  std::string expected = "--- " + Path("a.fnt") + "\n+++ " + Path("b.fnt") + "\n\n";
  expected += "Header 120 (0x78) x: 1 added, 1 removed\n";
  // Row 0 of both glyphs. The kept ink at x = 1 gets the same dot as an unchanged blank pixel;
  // only the removed x = 0 is marked.
  expected += ink + ink + repeat(blank, 10) + "  " + blank + ink + repeat(blank, 10) + "  -" +
              repeat("\u00b7", 11) + "\n";
  // Rows 1 to 6 are blank in both fonts and are still drawn, so the glyph keeps its full height.
  for (int y = 1; y < 7; ++y) {
    expected += repeat(blank, 12) + "  " + repeat(blank, 12) + "  " + repeat("\u00b7", 12) + "\n";
  }
  expected +=
      repeat(blank, 12) + "  " + repeat(blank, 11) + ink + "  " + repeat("\u00b7", 11) + "+\n";
  expected += "\n1 glyph differs\n";
  EXPECT_EQ(run.Out, expected);
}

TEST_F(DiffTest, ThePictureShowsKeptAddedAndRemovedInkInThreeColours) {
  WriteHostFile(Path("a.fnt"), PatternFont());
  WriteHostFile(Path("b.fnt"), Edited(true, false));
  // Writing the picture does not turn the result into a success: the exit code still tells that
  // the fonts differ.
  const ToolRun run =
      RunTool({"diff", Path("a.fnt"), Path("b.fnt"), "-o", Path("d.png"), "--scale", "2"});
  ASSERT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_TRUE(run.Out.ends_with("1 glyph differs\nwrote " + Path("d.png") + "\n")) << run.Out;
  const testing::DecodedPng png = testing::DecodePng(ReadHostBytes(Path("d.png")));
  // One text glyph at scale 2 in a 1-pixel grid.
  ASSERT_EQ(png.Width, 42u);
  // 16 rows of 2 pixels between two grid lines make 1 + 32 + 1 = 34, and the width is 1 + 40 + 1 =
  // 42 in the same way.
  ASSERT_EQ(png.Height, 34u);
  const std::vector<uint8_t> font = PatternFont();
  const bool was = CellInk(testing::ImageOf(font), FontKind::Text, 'A', 3, 2);
  auto colour = [&](int x, int y) {
    return png.Palette.at(
        png.Indices.at(static_cast<std::size_t>(1 + 2 * y) * png.Width + 1 + 2 * x));
  };
  // Edited inverts this pixel, so ink in the old font was removed and shows red, and a blank was
  // added and shows green.
  EXPECT_EQ(colour(3, 2), was ? 0xFFD00000u : 0xFF00A000u);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 20; ++x) {
      if (x == 3 && y == 2) continue;
      const bool ink = CellInk(testing::ImageOf(font), FontKind::Text, 'A', x, y);
      EXPECT_EQ(colour(x, y), ink ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
    }
  }
  // Index 0 is the top left corner of the picture, which belongs to the grid.
  EXPECT_EQ(png.Palette.at(png.Indices.at(0)), 0xFFAAAAAAu);
  // The same fonts give no picture, and say so.
  fs::remove(Path("d.png"));
  // d.png was deleted just before, so finding none afterwards shows that this run wrote nothing.
  // The remark goes to stderr and the exit code stays 0.
  const ToolRun same = RunTool({"diff", Path("a.fnt"), Path("a.fnt"), "-o", Path("d.png")});
  EXPECT_EQ(same.ExitCode, 0);
  EXPECT_NE(same.Err.find("the fonts are the same; " + Path("d.png") + " is not written"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Path("d.png")));
}

TEST_F(DiffTest, TroubleExitsWithTwo) {
  WriteHostFile(Path("a.fnt"), PatternFont());
  // This font must differ from a.fnt: equal fonts give no picture, and the last case would then
  // never try to write into the folder that does not exist.
  WriteHostFile(Path("b.fnt"), Edited(true, false));
  WriteHostFile(Path("short.fnt"), std::vector<uint8_t>(100, 0));
  const std::vector<std::vector<std::string>> cases = {
      {"diff", Path("a.fnt"), Path("missing.fnt")},
      {"diff", Path("short.fnt"), Path("a.fnt")},
      {"diff", Path("a.fnt")},
      {"diff", Path("a.fnt"), Path("b.fnt"), "-o", Path("no-such-folder/d.png")},
  };
  // The code 2 keeps trouble apart from the 1 of a plain difference. In the last case the fonts do
  // differ, and the failed write decides the code.
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    EXPECT_FALSE(run.Err.empty());
  }
}

// show --all: every glyph of both fonts with its undrawn bits, and the bytes past the fonts.
TEST_F(DiffTest, ShowAllPrintsEveryBitInAStableForm) {
  std::vector<uint8_t> font(kFontImageSize, 0);
  const FontImageBytes image(font.data(), kFontImageSize);
  // The ink and the undrawn bits share row 1, so the expected line has to show both.
  SetCellInk(image, FontKind::Header, 'B', 0, 1, true);
  SetUndrawnBits(image, FontKind::Header, 'B', 1, 0xA);
  font.insert(font.end(), {0xDE, 0xAD});
  WriteHostFile(Path("f.fnt"), font);
  const ToolRun run = RunTool({"show", "--all", Path("f.fnt")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The option may stand before or after the file name.
  EXPECT_EQ(run.Out, RunTool({"show", Path("f.fnt"), "--all"}).Out);
  // 256 glyphs of 8 rows and 256 of 16, each with its title, blank lines between them, and
  // the tail.
  EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 256 * 9 + 256 * 17 + 511 + 3);
  std::string blank;
  for (int i = 0; i < 11; ++i) blank += "\u00b7 ";
  EXPECT_NE(run.Out.find("\nHeader 66 (0x42) B\n" + blank + "\u00b7 \n\u2588\u2588" + blank +
                         "  undrawn 0xa\n"),
            std::string::npos);
  // Looks for a second "undrawn" after the first. Finding none means that rows whose undrawn bits
  // are all zero say nothing about them.
  EXPECT_EQ(run.Out.find("undrawn", run.Out.find("undrawn") + 1), std::string::npos);
  // 004000 is 16384 in hexadecimal, the offset of the first byte after both fonts.
  EXPECT_TRUE(run.Out.ends_with("\n\n2 bytes past the fonts\n004000: de ad\n"))
      << run.Out.substr(run.Out.size() - 80);
}

// The lines of the README make git show a font file's changes glyph by glyph.
TEST_F(DiffTest, GitDiffShowsTheChangedGlyphsThroughShowAll) {
  KALDIR_REQUIRE(testing::OnPath("git"), "git");
  const fs::path repository = Folder.Path / "repository";
  fs::create_directory(repository);
  testing::ProgramOptions options;
  options.WorkingDir = repository;
  // With HOME here, git does not find the user's own .gitconfig, whose settings could change the
  // output.
  options.Environment = testing::EnvironmentWith("HOME", Folder.Path.string());
  // The -c options must come before the git command, so they go in at the front. A commit needs a
  // name and an email address.
  auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-c", "user.name=Test", "-c", "user.email=test@localhost",
                               "-c", "init.defaultBranch=main"});
    return RunProgram(args, repository, options);
  };
  ASSERT_EQ(git({"init", "-q"}).ExitCode, 0);
  // Attribute patterns can be case-sensitive, so both spellings are given; the file below is
  // MY.FNT.
  WriteHostFile((repository / ".gitattributes").string(),
                testing::BytesOf("*.fnt diff=kaldir\n*.FNT diff=kaldir\n"));
  // git adds the name of a file to this command and compares what it prints for the two sides.
  ASSERT_EQ(git({"config", "diff.kaldir.textconv", std::string(KALDIR_FONT_PATH) + " show --all"})
                .ExitCode,
            0);
  WriteHostFile((repository / "MY.FNT").string(), PatternFont());
  ASSERT_EQ(git({"add", "."}).ExitCode, 0);
  ASSERT_EQ(git({"commit", "-q", "-m", "font"}).ExitCode, 0);
  WriteHostFile((repository / "MY.FNT").string(), Edited(true, false));
  // Plain git diff exits with 0 even when it finds changes, so here 0 only means that git and the
  // textconv command ran.
  const ToolRun diff = git({"diff", "--no-color"});
  ASSERT_EQ(diff.ExitCode, 0) << diff.Err;
  EXPECT_NE(diff.Out.find("diff --git a/MY.FNT b/MY.FNT"), std::string::npos) << diff.Out;
  EXPECT_EQ(diff.Out.find("Binary files"), std::string::npos) << diff.Out;
  // One row of text A changed: a line out and a line in, under A's title.
  const std::size_t title = diff.Out.find("\n Text 65 (0x41) A\n");
  // The leading space marks a context line. git shows three lines around a change, and the title
  // stands exactly three above row 2, so an edit further down the glyph would leave it out.
  EXPECT_NE(title, std::string::npos) << diff.Out;
  std::size_t removed = 0;
  std::size_t added = 0;
  std::istringstream lines(diff.Out);
  for (std::string line; std::getline(lines, line);) {
    // The lines that name the files also start with - or +, three times over, and are not counted.
    if (line.starts_with("-") && !line.starts_with("---")) ++removed;
    if (line.starts_with("+") && !line.starts_with("+++")) ++added;
  }
  EXPECT_EQ(removed, 1u);
  EXPECT_EQ(added, 1u);
  // Without the textconv command git calls the file binary, which shows that the readable diff
  // above came from show --all.
  const ToolRun binary = git({"diff", "--no-textconv"});
  EXPECT_NE(binary.Out.find("Binary files"), std::string::npos) << binary.Out;
}

}  // namespace
}  // namespace kaldir
