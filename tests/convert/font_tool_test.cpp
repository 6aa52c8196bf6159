/*
 * Runs the kaldir-font commands on real files and checks exit codes, messages and the bytes left
 * on disk. Every test but the FontToolProcessTest one calls the tool inside the test process; that
 * one starts the built program. The usual path is to write a font file and a source, import the
 * source, then read the font file back and compare it with bytes worked out in the test. Refused
 * commands must leave the font file, and where it is listed the folder, as they were.
 */
#include "convert/font_tool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "convert/bdf.hpp"
#include "convert/convert_harness.hpp"
#include "convert/psf.hpp"
#include "convert/yaff.hpp"

namespace kaldir {
namespace {

using testing::BytesOf;
using testing::FolderEntries;
using testing::ImageOf;
using testing::PatternFont;
using testing::ReadHostBytes;
using testing::RunTool;
using testing::TextOf;
using testing::WriteHostFile;

// Several tests compare the full list of files in Folder, so a test that writes another file there
// has to add it to its list.
class FontToolTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (Folder.Path / name).string(); }
  testing::HostFolder Folder;
};

TEST_F(FontToolTest, NewWritesAnEmptyFontFileAndKeepsAnExistingOne) {
  const testing::ToolRun made = RunTool({"new", Path("a.fnt")});
  EXPECT_EQ(made.ExitCode, 0);
  EXPECT_EQ(ReadHostBytes(Path("a.fnt")), std::vector<uint8_t>(kFontImageSize, 0));
  // The pattern font takes the place of the empty one, so a second run that wrote an empty font
  // over it would show.
  WriteHostFile(Path("a.fnt"), PatternFont());
  const testing::ToolRun again = RunTool({"new", Path("a.fnt")});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Err.find("already exists"), std::string::npos);
  EXPECT_EQ(ReadHostBytes(Path("a.fnt")), PatternFont());
}

TEST_F(FontToolTest, ExportAndImportOfEveryFormatRoundTrip) {
  struct Case {
    std::string Format;
    bool ByteForByte;  // yaff keeps the undrawn bits as well
  };
  // bdf, pcf and psf2 are held to the drawn pixels only; yaff has to give back every byte.
  const Case cases[] = {{"yaff", true}, {"bdf", false}, {"pcf", false}, {"psf2", false}};
  WriteHostFile(Path("font.fnt"), PatternFont());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Format);
    const testing::ToolRun exported =
        RunTool({"export", Path("font.fnt"), "--format", c.Format, "-o", Path("out." + c.Format)});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
    // Both fonts are exported, each to its own file, so the tool puts -header or -text before the
    // extension of the name it was given.
    ASSERT_TRUE(std::filesystem::exists(Path("out-header." + c.Format)));
    ASSERT_TRUE(std::filesystem::exists(Path("out-text." + c.Format)));
    // The new file is all zero, so the ink found in it later can only come from the two imports.
    ASSERT_TRUE(RunTool({"new", Path(c.Format + ".fnt")}).ExitCode == 0);
    // Both imports go into the same file, so the second must also keep what the first one wrote.
    for (const std::string font : {"header", "text"}) {
      // The font comes from the file itself; the format is recognised from the content.
      const testing::ToolRun imported = RunTool(
          {"import", Path(c.Format + ".fnt"), "--from", Path("out-" + font + "." + c.Format)});
      ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
      EXPECT_NE(imported.Out.find("imported 256 glyphs"), std::string::npos) << imported.Out;
    }
    const std::vector<uint8_t> rebuilt = ReadHostBytes(Path(c.Format + ".fnt"));
    if (c.ByteForByte) {
      EXPECT_EQ(rebuilt, PatternFont());
    } else {
      EXPECT_TRUE(testing::SamePixels(PatternFont(), rebuilt, FontKind::Header));
      EXPECT_TRUE(testing::SamePixels(PatternFont(), rebuilt, FontKind::Text));
    }
  }
}

TEST_F(FontToolTest, ImportChangesOnlyTheChosenFontAndCodes) {
  // Every pixel is ink and every undrawn bit is set, so whatever the import carries over is
  // visible.
  std::vector<uint8_t> source(kFontImageSize, 0xFF);
  WriteHostFile(Path("src.yaff"), BytesOf(WriteYaff(ImageOf(source), FontKind::Header, "SRC")));
  WriteHostFile(Path("font.fnt"), PatternFont());
  // The source was written from the header font, and --font text sends it to the other one.
  // --align left puts its 12 columns at the left edge of the 20-column text cell.
  const testing::ToolRun run =
      RunTool({"import", Path("font.fnt"), "--from", Path("src.yaff"), "--font", "text", "--codes",
               "0x41-0x43", "--align", "left"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("imported 3 glyphs into the Text font"), std::string::npos) << run.Out;
  std::vector<uint8_t> expected = PatternFont();
  for (uint8_t code = 0x41; code <= 0x43; ++code) {
    // A view into expected, so clearing it changes the font image itself.
    std::span<uint8_t> glyph =
        GlyphBytes(FontImageBytes(expected.data(), kFontImageSize), FontKind::Text, code);
    // An import replaces the whole cell: old ink to the right of the 12 columns and below the 8
    // rows must go as well.
    std::fill(glyph.begin(), glyph.end(), uint8_t{0});
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) {
        SetCellInk(FontImageBytes(expected.data(), kFontImageSize), FontKind::Text, code, x, y,
                   true);
      }
      // The header glyph's undrawn bits belong to its rows, which are rows of the text cell.
      SetUndrawnBits(FontImageBytes(expected.data(), kFontImageSize), FontKind::Text, code, y,
                     0x0F);
    }
  }
  // Comparing the whole file also covers the header font and the 253 text glyphs outside the
  // chosen codes.
  EXPECT_EQ(ReadHostBytes(Path("font.fnt")), expected);
}

TEST_F(FontToolTest, FontFilesOfTheWrongSizeAreTreatedAsTheEditorTreatsThem) {
  // One byte short is enough to be refused; a file that is too long is only warned about.
  WriteHostFile(Path("short.fnt"), std::vector<uint8_t>(kFontImageSize - 1, 0));
  const testing::ToolRun refused =
      RunTool({"export", Path("short.fnt"), "--format", "yaff", "-o", Path("x.yaff")});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Err.find("short.fnt: 16383 bytes"), std::string::npos) << refused.Err;
  // The export stopped before it made x.yaff.
  EXPECT_EQ(FolderEntries(Folder.Path), std::vector<std::string>{"short.fnt"});

  // A longer file: its first 16,384 bytes are the font, and import keeps the rest as it was.
  std::vector<uint8_t> longer = PatternFont();
  // Three bytes past the font, not zero, so that losing or clearing them would show.
  longer.insert(longer.end(), {1, 2, 3});
  WriteHostFile(Path("long.fnt"), longer);
  std::vector<uint8_t> source(kFontImageSize, 0);
  WriteHostFile(Path("blank.yaff"), BytesOf(WriteYaff(ImageOf(source), FontKind::Text, "B")));
  const testing::ToolRun imported =
      RunTool({"import", Path("long.fnt"), "--from", Path("blank.yaff"), "--codes", "7"});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
  // The warning goes to stderr while the exit code stays 0.
  EXPECT_NE(imported.Err.find("warning: " + Path("long.fnt") + ": 16387 bytes"), std::string::npos)
      << imported.Err;
  // Text glyph 7 is 16 rows of 3 bytes, 48 in all, starting at 4096 + 7 * 48 = 4432. The rest of
  // the file, its three extra bytes included, stays as written.
  std::fill_n(longer.begin() + static_cast<std::ptrdiff_t>(TextGlyphOffset(7)), 48, uint8_t{0});
  EXPECT_EQ(ReadHostBytes(Path("long.fnt")), longer);
}

TEST_F(FontToolTest, ImportReplacesTheFileALinkNamesAndKeepsTheLink) {
  WriteHostFile(Path("real.fnt"), PatternFont());
  // The target is relative, so it is looked up from the folder that holds the link.
  std::filesystem::create_symlink("real.fnt", Path("link.fnt"));
  std::vector<uint8_t> blank(kFontImageSize, 0);
  WriteHostFile(Path("blank.yaff"), BytesOf(WriteYaff(ImageOf(blank), FontKind::Text, "B")));
  ASSERT_EQ(RunTool({"import", Path("link.fnt"), "--from", Path("blank.yaff")}).ExitCode, 0);
  // Renaming a new file over the name link.fnt would have put a plain file in the link's place.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.fnt")));
  std::vector<uint8_t> expected = PatternFont();
  // The source holds the text font, so all from kTextGlyphBase on becomes blank and the header
  // font before it keeps its pattern.
  std::fill(expected.begin() + kTextGlyphBase, expected.end(), uint8_t{0});
  EXPECT_EQ(ReadHostBytes(Path("real.fnt")), expected);
}

TEST_F(FontToolTest, ARefusedWriteLeavesTheFontFileAsItWas) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  // Only the file loses its write permission. The folder stays writable, so a rename over the file
  // could still succeed, and import has to refuse by itself.
  chmod(Path("font.fnt").c_str(), 0444);
  std::vector<uint8_t> blank(kFontImageSize, 0);
  WriteHostFile(Path("blank.yaff"), BytesOf(WriteYaff(ImageOf(blank), FontKind::Text, "B")));
  const testing::ToolRun run = RunTool({"import", Path("font.fnt"), "--from", Path("blank.yaff")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Err.starts_with("kaldir-font: " + Path("font.fnt") + ": cannot write"))
      << run.Err;
  EXPECT_EQ(ReadHostBytes(Path("font.fnt")), PatternFont());
  // The exact list shows that the refused write left no temporary file behind.
  EXPECT_EQ(FolderEntries(Folder.Path), (std::vector<std::string>{"blank.yaff", "font.fnt"}));
}

TEST_F(FontToolTest, ImportKeepsTheFontFilesModeAndLeavesNoTemporaryFile) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  // A newly created file commonly gets 0644, so 0640 shows whether the mode was carried over.
  chmod(Path("font.fnt").c_str(), 0640);
  // Another seed gives other glyphs than the font file holds, so the import has something to
  // change.
  WriteHostFile(Path("src.yaff"), BytesOf(WriteYaff(ImageOf(PatternFont(9)), FontKind::Text, "S")));
  ASSERT_EQ(RunTool({"import", Path("font.fnt"), "--from", Path("src.yaff")}).ExitCode, 0);
  // The word struct is needed because stat is also the name of the function called below.
  struct stat info {};
  ASSERT_EQ(stat(Path("font.fnt").c_str(), &info), 0);
  // st_mode also holds the file type; the mask leaves the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries(Folder.Path), (std::vector<std::string>{"font.fnt", "src.yaff"}));
}

// Each bad source: its file name, its content, and where the error must point.
struct BadInput {
  std::string Name;
  std::string File;
  std::string Content;
  // yaff and BDF errors give a line, as in ":3: ", and PSF errors an offset, as in ": byte 41: ".
  std::string Where;  // what follows the file name in the message
  // A part of the message that tells this error from others at the same place.
  std::string Says;
};

// Builds a PSF2 header of 32 bytes: 4 of magic and seven 32-bit fields. The count is at byte 16
// and the glyph size at byte 20, where the errors about them must point. By default flags is 1,
// which says that a Unicode table follows the glyphs.
std::string Psf2Header(uint32_t count, uint32_t glyphBytes, uint32_t height, uint32_t width,
                       uint32_t flags = 1, uint32_t headerSize = 32) {
  std::string header = "\x72\xB5\x4A\x86";
  for (uint32_t value : {0u, headerSize, flags, count, glyphBytes, height, width}) {
    // PSF2 stores its numbers low byte first; shifting gives that order on any host.
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(value >> (8 * i)));
  }
  return header;
}

const std::string kBdfHead =
    "STARTFONT 2.1\nFONT x\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -1\n"
    "STARTPROPERTIES 1\nFONT_ASCENT 7\nENDPROPERTIES\n";  // lines 1 to 7

std::vector<BadInput> BadInputs() {
  // 32 bytes of header and 8 of glyph, so the Unicode table starts at byte 40. With "AB" after it
  // the data ends at byte 42, where the table is reported as cut short.
  const std::string oneGlyphPsf = Psf2Header(1, 8, 8, 8) + std::string(8, '\0');
  return {
      {"yaff invalid UTF-8", "a.yaff", "name: x\n\n0x41:\n    .@\xC3\n", ":4: ", "invalid UTF-8"},
      {"yaff bad pixel", "a.yaff", "0x41:\n    .@\n    .x\n", ":3: ", "'.' and '@'"},
      {"yaff ragged rows", "a.yaff", "0x41:\n    .@\n    .@.\n", ":3: ", "3 pixels"},
      {"yaff glyph larger than declared", "a.yaff", "cell-size: 2 1\n\n0x41:\n    .@\n    .@\n",
       ":4: ", "larger than the declared cell"},
      {"yaff bad code label", "a.yaff", "0x4G:\n    .@\n", ":1: ", "bad glyph label"},
      {"yaff label without glyph", "a.yaff", "0x41:\n\nname: x\n", ":1: ", "without a glyph"},
      {"yaff bad undrawn bits", "a.yaff", "0x41:\n    .@\n\n    kaldir-undrawn: 12\n",
       ":4: ", "one hexadecimal digit per row"},
      {"yaff bad cell size", "a.yaff", "cell-size: 2 y\n", ":1: ", "width and a height"},
      {"bdf no STARTFONT", "a.bdf", "STARTFONTX\n", ":1: ", "STARTFONT"},
      {"bdf bad number", "a.bdf", kBdfHead + "CHARS 1\nSTARTCHAR a\nENCODING 65\nBBX 8 x 0 0\n",
       ":11: ", "BBX needs four numbers"},
      {"bdf glyph larger than declared", "a.bdf",
       kBdfHead + "CHARS 1\nSTARTCHAR a\nBBX 8 1 0 0\nBITMAP\nFF\nFF\nENDCHAR\nENDFONT\n",
       ":13: ", "more bitmap rows"},
      {"bdf row wider than its box", "a.bdf",
       kBdfHead + "CHARS 1\nSTARTCHAR a\nBBX 8 1 0 0\nBITMAP\nFF01\nENDCHAR\nENDFONT\n",
       ":12: ", "ink beyond the BBX width"},
      {"bdf missing ENDCHAR", "a.bdf",
       kBdfHead + "CHARS 2\nSTARTCHAR a\nBBX 8 1 0 0\nBITMAP\nFF\nSTARTCHAR b\n",
       ":13: ", "missing ENDCHAR of the glyph started on line 9"},
      {"bdf truncated", "a.bdf",
       kBdfHead + "CHARS 1\nSTARTCHAR a\nBBX 8 1 0 0\nBITMAP\nFF\nENDCHAR\n",
       ":13: ", "without ENDFONT"},
      {"bdf bad hex", "a.bdf",
       kBdfHead + "CHARS 1\nSTARTCHAR a\nBBX 8 1 0 0\nBITMAP\nFG\nENDCHAR\nENDFONT\n",
       ":12: ", "not a hex digit"},
      {"bdf wrong CHARS", "a.bdf", kBdfHead + "CHARS 2\nENDFONT\n", ":8: ", "CHARS says 2"},
      {"psf wrong magic", "a.psf", "\x72\xB5\x4A\x87" + std::string(40, '\0'),
       ": byte 0: ", "not a PSF font"},
      {"psf truncated header", "a.psf", std::string("\x72\xB5\x4A\x86\0\0\0\0", 8),
       ": byte 8: ", "header"},
      {"psf truncated glyphs", "a.psf", Psf2Header(2, 8, 8, 8) + std::string(9, '\0'),
       ": byte 41: ", "2 glyphs need 48 bytes"},
      {"psf bad glyph size", "a.psf", Psf2Header(1, 7, 8, 8) + std::string(8, '\0'),
       ": byte 20: ", "7 bytes per glyph"},
      {"psf zero glyphs", "a.psf", Psf2Header(0, 8, 8, 8), ": byte 16: ", "bad glyph count 0"},
      {"psf invalid UTF-8 in table", "a.psf", oneGlyphPsf + "A\xC3(\xFF",
       ": byte 41: ", "invalid UTF-8"},
      {"psf table cut short", "a.psf", oneGlyphPsf + "AB", ": byte 42: ", "Unicode table ends"},
      {"psf gzip cut short", "a.psf.gz", std::string("\x1F\x8B\x08\x00\0\0\0\0\0\x03", 10),
       ": byte ", "gzip"},
  };
}

TEST_F(FontToolTest, BadInputIsReportedOnOneLineAndWritesNothing) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  for (const BadInput& c : BadInputs()) {
    SCOPED_TRACE(c.Name);
    WriteHostFile(Path(c.File), BytesOf(c.Content));
    const testing::ToolRun run = RunTool({"import", Path("font.fnt"), "--from", Path(c.File)});
    EXPECT_EQ(run.ExitCode, 1);
    // The message must be the first thing on stderr, and the file it blames is the source, not the
    // font file.
    EXPECT_TRUE(run.Err.starts_with("kaldir-font: " + Path(c.File) + c.Where)) << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_TRUE(run.Out.empty()) << run.Out;
    EXPECT_EQ(ReadHostBytes(Path("font.fnt")), PatternFont());
    // With the source gone only font.fnt may remain, so a file left by the import shows in the
    // list below.
    std::filesystem::remove(Path(c.File));
    EXPECT_EQ(FolderEntries(Folder.Path), std::vector<std::string>{"font.fnt"});
  }
}

TEST_F(FontToolTest, ShowPrintsTheChosenGlyphsWithBlocks) {
  std::vector<uint8_t> font(kFontImageSize, 0);
  SetCellInk(FontImageBytes(font.data(), kFontImageSize), FontKind::Header, 0x91, 0, 0, true);
  SetCellInk(FontImageBytes(font.data(), kFontImageSize), FontKind::Header, 0x91, 11, 7, true);
  WriteHostFile(Path("font.fnt"), font);
  // A glyph can be chosen by its character as well as by number; the title below shows that this
  // one is code 0x91.
  const testing::ToolRun run = RunTool({"show", Path("font.fnt"), "--font", "header", "\u00e6"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Eleven blank pixels. The ink at x = 0 goes before them in row 0 and the ink at x = 11 after
  // them in row 7; the rows between add a twelfth blank.
  std::string dots;
  for (int i = 0; i < 11; ++i) dots += "\u00b7 ";
  const std::string expected = "Header 145 (0x91) \u00e6\n\u2588\u2588" + dots + "\n" + dots +
                               "\u00b7 \n" + dots + "\u00b7 \n" + dots + "\u00b7 \n" + dots +
                               "\u00b7 \n" + dots + "\u00b7 \n" + dots + "\u00b7 \n" + dots +
                               "\u2588\u2588\n";
  EXPECT_EQ(run.Out, expected);

  const testing::ToolRun range = RunTool({"show", Path("font.fnt"), "65-66", "0x20"});
  ASSERT_EQ(range.ExitCode, 0);
  // Three codes in both fonts: 3 titles with 8 rows, 3 titles with 16 rows, and 5 blank lines
  // between six glyphs, 83 in all.
  EXPECT_EQ(std::count(range.Out.begin(), range.Out.end(), '\n'), 3 * 9 + 3 * 17 + 5);
  // Glyphs come in the order of the arguments, not of their codes: 65 is first although 0x20 is
  // chosen too.
  EXPECT_TRUE(range.Out.starts_with("Header 65 (0x41) A\n"));
  // The title ends in two spaces, the separator and the space character itself.
  EXPECT_NE(range.Out.find("\n\nText 32 (0x20)  \n"), std::string::npos);
}

TEST_F(FontToolTest, PngExportWritesOneSheet) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  const testing::ToolRun run = RunTool({"export", Path("font.fnt"), "--format", "png", "-o",
                                        Path("sheet.png"), "--grid", "--scale", "2"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Unlike the other formats, png gives a single file under exactly the name that was asked for.
  EXPECT_EQ(FolderEntries(Folder.Path), (std::vector<std::string>{"font.fnt", "sheet.png"}));
  const std::vector<uint8_t> png = ReadHostBytes(Path("sheet.png"));
  // A PNG file has 8 bytes of signature, then 8 of length and type, then 8 of width and height, so
  // a real picture is longer than 24. Its signature holds the letters PNG from byte 1 on.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png[1], 'P');
}

TEST(FontToolProcessTest, TheProgramReportsThroughItsExitCodeAndStreams) {
  testing::HostFolder folder;
  const std::string font = (folder.Path / "f.fnt").string();
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out;  // expected start of stdout
    std::string Err;  // expected start of stderr
  };
  // The order matters: new creates the file that show and import then use. A refused import exits
  // with 1, an unknown command with 2.
  const Case cases[] = {
      {{"--help"}, 0, "usage: kaldir-font COMMAND", ""},
      {{"new", font}, 0, "wrote an empty font file", ""},
      {{"show", font, "A"}, 0, "Header 65 (0x41) A\n", ""},
      {{"import", font, "--from", font}, 1, "", "kaldir-font: " + font + " is the font file"},
      {{"--version"}, 0, "kaldir-font 1.", ""},
      {{"frobnicate"}, 2, "", "kaldir-font: unknown command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    // The first element is the program to start; the arguments of the case follow it.
    std::vector<std::string> argv = {KALDIR_FONT_PATH};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const testing::ToolRun run = testing::RunProgram(argv, folder.Path);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_TRUE(run.Out.starts_with(c.Out)) << run.Out;
    EXPECT_TRUE(run.Err.starts_with(c.Err)) << run.Err;
  }
}

// A glyph placed below the cell by an offset stays where the offset puts it (cropped); without
// the offset the fit would have moved it back in.
TEST_F(FontToolTest, AnOffsetIsNotUndoneByTheFit) {
  WriteHostFile(Path("font.fnt"), std::vector<uint8_t>(kFontImageSize, 0));
  WriteHostFile(Path("dot.yaff"), BytesOf("0x41:\n    @\n"));
  // The offset moves the only row of the dot to row 20, below the 16 rows of the text cell, so all
  // of its ink is cropped.
  const testing::ToolRun offset = RunTool({"import", Path("font.fnt"), "--from", Path("dot.yaff"),
                                           "--offset", "0,20", "--align", "left"});
  ASSERT_EQ(offset.ExitCode, 0) << offset.Err;
  EXPECT_NE(offset.Out.find("\n  1 cropped to the cell: A (1 row)\n"), std::string::npos)
      << offset.Out;
  // The font was blank and the cropped glyph adds no ink, so the file is still all zero.
  EXPECT_EQ(ReadHostBytes(Path("font.fnt")), std::vector<uint8_t>(kFontImageSize, 0));
  // Asking for fit by name lets it act after the offset: the dot goes from row 20 up 5 rows to row
  // 15, the last one of the cell.
  const testing::ToolRun fitted =
      RunTool({"import", Path("font.fnt"), "--from", Path("dot.yaff"), "--offset", "0,20",
               "--align", "left", "--valign", "fit"});
  ASSERT_EQ(fitted.ExitCode, 0) << fitted.Err;
  EXPECT_NE(fitted.Out.find("\n  1 moved up 5 rows to keep its ink in the cell: A\n"),
            std::string::npos)
      << fitted.Out;
  EXPECT_TRUE(CellInk(ImageOf(ReadHostBytes(Path("font.fnt"))), FontKind::Text, 0x41, 0, 15));
}

// A BDF font of 4-pixel-wide cells `rows` high with `ascent` rows above the baseline: each
// glyph a character and the first and last source rows its ink fills.
std::string TallBdf(int rows, int ascent,
                    const std::vector<std::tuple<char32_t, int, int>>& glyphs) {
  // The box starts ascent - rows below the baseline: with 20 rows and an ascent of 16 that is -4,
  // so the four lowest rows hang below it.
  std::string text = "STARTFONT 2.1\nFONT x\nSIZE 20 75 75\nFONTBOUNDINGBOX 4 " +
                     std::to_string(rows) + " 0 " + std::to_string(ascent - rows) +
                     "\nSTARTPROPERTIES 4\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
                     "FONT_ASCENT " +
                     std::to_string(ascent) + "\nFONT_DESCENT " + std::to_string(rows - ascent) +
                     "\nENDPROPERTIES\nCHARS " + std::to_string(glyphs.size()) + "\n";
  for (const auto& [ch, first, last] : glyphs) {
    // Each glyph has the full box, blank rows included, so its ink keeps its place against the
    // baseline.
    text += "STARTCHAR g\nENCODING " + std::to_string(static_cast<uint32_t>(ch)) + "\nBBX 4 " +
            std::to_string(rows) + " 0 " + std::to_string(ascent - rows) + "\nBITMAP\n";
    // Rows count from the top. A BDF row is filled up to whole bytes, so four inked pixels are
    // written F0.
    for (int y = 0; y < rows; ++y) text += y >= first && y <= last ? "F0\n" : "00\n";
    text += "ENDCHAR\n";
  }
  return text + "ENDFONT\n";
}

// The report of a placement names every glyph moved or cropped and by how much, the start a
// fit took, and a hint at what keeps one baseline or the ink.
TEST_F(FontToolTest, TheReportNamesEveryGlyphMovedOrCropped) {
  // Rows of a 20-row source (ascent 16, as 10x20): capitals 3-15, Å and É 0-15, descenders
  // 7-19, a bar of all 20 rows.
  const std::vector<std::tuple<char32_t, int, int>> capitals = {
      {'A', 3, 15}, {'B', 3, 15}, {'C', 3, 15}, {U'\u00c5', 0, 15}, {'g', 7, 19}, {'|', 0, 19}};
  // With the baseline kept, the 16-row cell shows source rows 4 to 19. A must then move down 1 row
  // and the two accented capitals 4, three glyphs in all. Showing rows 0 to 15 instead would move
  // the five descenders, so the fit stays on the baseline and reports no other start.
  const std::vector<std::tuple<char32_t, int, int>> descenders = {
      {'A', 3, 15}, {U'\u00c5', 0, 15}, {U'\u00c9', 0, 15}, {'g', 7, 19},
      {'j', 7, 19}, {'p', 7, 19},       {'q', 7, 19},       {'y', 7, 19}};
  // Expected after both fits that move glyphs.
  const std::string hint =
      "  hint: a source of 16 rows or fewer keeps every glyph on one baseline; --valign baseline "
      "keeps one baseline and crops instead\n";
  struct Case {
    std::string Name;
    std::string Source;
    std::string Codes;
    std::vector<std::string> Options;
    std::string Lines;  // the report after its first line
  };
  // For the capitals, rows 4 to 19 would make A, B, C and the accented capital move. Starting 4
  // rows lower shows rows 0 to 15, where only g has to move, by 19 - 15 = 4 rows. The bar is 20
  // rows high and loses 4 anywhere. With --valign baseline nothing moves, so A, B and C lose row
  // 3, and the accented capital and the bar lose rows 0 to 3.
  const Case cases[] = {
      {"capitals move fewest",
       TallBdf(20, 16, capitals),
       "A-C,\u00c5,g,|",
       {},
       "  fitted from 4 rows below the baseline, which leaves the fewest glyphs to move\n"
       "  1 moved up 4 rows to keep its ink in the cell: g\n"
       "  1 cropped to the cell: | (4 rows)\n" +
           hint},
      {"descenders move fewest",
       TallBdf(20, 16, descenders),
       "A,\u00c5,\u00c9,g,j,p,q,y",
       {},
       "  3 moved down 1\u20134 rows to keep their ink in the cell: A \u00c5 \u00c9\n" + hint},
      {"one baseline kept",
       TallBdf(20, 16, capitals),
       "A-C,\u00c5,g,|",
       {"--valign", "baseline"},
       "  5 cropped to the cell: A (1 row), B (1 row), C (1 row), | (4 rows), \u00c5 (4 rows)\n"
       "  hint: --valign fit moves each glyph as little as keeps its ink in the cell\n"},
      {"a source that fits", TallBdf(16, 12, {{'A', 0, 11}, {'g', 5, 15}}), "A,g", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from the same font file, so no case depends on the import before it.
    WriteHostFile(Path("font.fnt"), PatternFont());
    WriteHostFile(Path("tall.bdf"), BytesOf(c.Source));
    std::vector<std::string> args = {"import",         Path("font.fnt"), "--from",
                                     Path("tall.bdf"), "--codes",        c.Codes};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const testing::ToolRun run = RunTool(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // Skips the first line of the report. For the source that fits nothing may follow it, so the
    // rest must be empty.
    const std::size_t first = run.Out.find('\n') + 1;
    // An exact comparison, so an extra line, another order of glyphs or a wrong plural fails. The
    // bar is listed before the accented capital although --codes names it last.
    EXPECT_EQ(run.Out.substr(first), c.Lines);
  }
}

}  // namespace
}  // namespace kaldir
