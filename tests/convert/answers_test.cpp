// The answers kaldir-font gives to the mistakes people make: files of kinds it does not read,
// the same file as input and output, standard input, and the exit codes of each.
#include <gtest/gtest.h>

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
using testing::ToolRun;
using testing::WriteHostFile;

namespace fs = std::filesystem;

// GoogleTest makes a new fixture object for each test, so each test starts with a folder of its
// own. Path gives the full name of a file in it, and the tests build the messages they expect from
// that same string.
class AnswersTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (Folder.Path / name).string(); }
  testing::HostFolder Folder;
};

// Lowest byte first: Little(0x300, 2) gives the bytes 00 03. The value has 32 bits, so bytes may
// be at most 4; a shift by 32 or more is undefined.
std::string Little(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

// Fills up to exactly size bytes, which lets a caller put the next field at a known offset. A
// start longer than size would be cut.
std::string Padded(std::string start, std::size_t size) {
  start.resize(size, '\x01');
  return start;
}

// Packs with the gzip program of the machine the tests run on, so that program must be installed.
// The scratch folder is separate from the fixture's, which keeps the packed file's source out of
// the folder listings the tests compare.
std::string Gzipped(const std::string& content) {
  testing::HostFolder scratch;
  WriteHostFile((scratch.Path / "x").string(), BytesOf(content));
  const ToolRun packed =
      testing::RunProgram({"gzip", "-c", (scratch.Path / "x").string()}, scratch.Path);
  return packed.Out;
}

// The end of every message that names a known kind. It is compared as part of the whole error
// output, so a change of wording or a new readable format has to be made here too.
constexpr std::string_view kReads =
    "; kaldir-font reads BDF, PCF, PSF 1 and 2, yaff (each plain or gzip-compressed) and PNG "
    "sheets\n";

// Gives import one file of each foreign kind and compares the whole error output, the exit code
// and the target font, which must stay as it was byte for byte.
TEST_F(AnswersTest, AFileOfAKindNotReadIsNamedForWhatItIs) {
  // The four bytes at 0x3C hold the offset of the second header. They end at 0x3C + 4 = 0x40,
  // which is just where "NE" is then appended, so the offset points at it.
  std::string fon = Padded("MZ", 0x3C) + Little(0x40, 4);
  fon = Padded(fon + "NE", 200);
  // The second field, 300, is the file's own length, so the case below pads it to 300 bytes.
  const std::string fnt = Little(0x300, 2) + Little(300, 4);
  struct Case {
    std::string Name;
    std::string Content;
    std::string Is;
  };
  // Some contents depend on their exact bytes. The BMP gives its size as 60, which is 2 + 4 + 54.
  // The TrueType start is built with a length of 4 because a plain literal would end at its first
  // zero byte. The .cpi literal is split after \xFF because the F of FONT is a hex digit and would
  // be read as part of the escape.
  const Case cases[] = {
      {"photo.jpg", Padded("\xFF\xD8\xFF\xE0", 100), "a JPEG image"},
      {"anim.gif", Padded("GIF89a", 100), "a GIF image"},
      {"paint.bmp", "BM" + Little(60, 4) + Padded(std::string(4, '\0'), 54), "a BMP image"},
      {"font.ttf", Padded(std::string("\0\x01\0\0", 4), 100), "a TrueType font"},
      {"font.otf", Padded("OTTO", 100), "an OpenType font"},
      {"font.woff", Padded("wOFF", 100), "a WOFF web font"},
      {"font.woff2", Padded("wOF2", 100), "a WOFF 2 web font"},
      {"sans.fon", fon, "a Windows .fon font"},
      {"sans.fnt", Padded(fnt, 300), "a Windows .fnt font"},
      {"ega.cpi",
       Padded("\xFF"
              "FONT   ",
              100),
       "a DOS code page font (.cpi)"},
      {"photo.jpg.gz", Gzipped(Padded("\xFF\xD8\xFF\xE0", 100)), "a JPEG image"},
      {"archive.zip", Padded("PK\x03\x04", 100), "a zip archive"},
  };
  WriteHostFile(Path("font.fnt"), PatternFont());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteHostFile(Path(c.Name), BytesOf(c.Content));
    const ToolRun run = RunTool({"import", Path("font.fnt"), "--from", Path(c.Name)});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "kaldir-font: " + Path(c.Name) + " is " + c.Is + std::string(kReads));
    EXPECT_EQ(ReadHostBytes(Path("font.fnt")), PatternFont());
    // Removing each source leaves only the target, so the listing at the end of the test shows
    // anything a refused import left behind.
    fs::remove(Path(c.Name));
  }
  // Binary data that says nothing is still no font, not a yaff file with a fault at byte 0.
  WriteHostFile(Path("data"), BytesOf(std::string("\x00\x01\x02\xFF\xFE", 5)));
  const ToolRun unknown = RunTool({"import", Path("font.fnt"), "--from", Path("data")});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_EQ(unknown.Err, "kaldir-font: " + Path("data") +
                             " is no font kaldir-font knows; it reads BDF, PCF, PSF 1 and 2, yaff "
                             "(each plain or gzip-compressed) and PNG sheets\n");
  EXPECT_EQ(FolderEntries(Folder.Path), (std::vector<std::string>{"data", "font.fnt"}));
}

TEST_F(AnswersTest, PsfOneAndTwoAreNamedAsSuch) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  WriteHostFile(Path("two.psf"), WritePsf2(ImageOf(PatternFont()), FontKind::Header));
  // The length is given because the third byte is zero. The last header byte, 8, is the size of a
  // glyph in bytes, so 256 * 8 = 2048 bytes of glyphs follow.
  std::string one("\x36\x04\x00\x08", 4);
  one += std::string(256 * 8, '\x18');
  WriteHostFile(Path("one.psf"), BytesOf(one));
  struct Case {
    std::string File;
    std::string Report;
    std::string AsFontFile;
  };
  const Case cases[] = {
      {"one.psf", "(psf1, codes 0-255)", "looks like a PSF 1 font"},
      {"two.psf", "(psf2, codes 0-255)", "looks like a PSF 2 font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const ToolRun run = RunTool({"import", Path("font.fnt"), "--from", Path(c.File)});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find(c.Report), std::string::npos) << run.Out;
    // The same file given where a font file belongs is refused, and the answer still says which
    // PSF version it is.
    const ToolRun refused = RunTool({"show", Path(c.File)});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Err.find(c.AsFontFile), std::string::npos) << refused.Err;
  }
}

// An output that is an input of the same run is named as such before anything else is said
// of the command line, and nothing is written.
TEST_F(AnswersTest, TheSameFileAsInputAndOutputIsNamedFirst) {
  WriteHostFile(Path("f.fnt"), PatternFont());
  WriteHostFile(Path("g.fnt"), PatternFont(4));
  // The content is text because render reads this file through --file; the name ends in .png
  // because the same case also gives it to -o.
  WriteHostFile(Path("t.png"), BytesOf("AB\n"));
  // A hard link is a second name for the same file, so comparing the two paths as strings would
  // not find the clash.
  fs::create_hard_link(Path("f.fnt"), Path("alias.fnt"));
  const std::string f = Path("f.fnt");
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Says;
  };
  // Several cases would be wrong in other ways too: the first gives no --format and an output
  // ending in .fnt. The clash must still be what is reported. It exits with 1, except for diff,
  // which gives 2.
  const Case cases[] = {
      {{"export", f, "-o", f}, 1, f + " is the font file " + f + " itself; nothing is written\n"},
      {{"export", f, "-o", Path("alias.fnt")}, 1, "alias.fnt is the font file " + f + " itself"},
      {{"render", f, "--font", "text", "-o", f, "A"}, 1, " is the font file " + f + " itself"},
      {{"render", f, "--font", "text", "-o", Path("t.png"), "--file", Path("t.png")},
       1,
       "t.png is the text file " + Path("t.png") + " itself"},
      {{"import", f, "--from", Path("alias.fnt"), "--format", "bdf"},
       1,
       "alias.fnt is the font file itself; --from names the font to import\n"},
      {{"diff", f, Path("g.fnt"), "-o", Path("g.fnt")}, 2, "g.fnt is the font file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    const ToolRun run = RunTool(c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    // One line end means the message stands alone, without the usage line that follows a usage
    // error.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(ReadHostBytes(f), PatternFont());
    EXPECT_EQ(ReadHostBytes(Path("g.fnt")), PatternFont(4));
    EXPECT_EQ(ReadHostBytes(Path("t.png")), BytesOf("AB\n"));
  }
}

TEST_F(AnswersTest, StandardInputIsReadForFromAndFile) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  // Made from another pattern than the one in font.fnt, so the pixels show whether the import took
  // place.
  const std::string yaff = WriteYaff(ImageOf(PatternFont(8)), FontKind::Text, "S");
  struct Case {
    std::string Name;
    std::vector<std::string> Args;
    std::string Input;
    int ExitCode;
    std::string Out;  // what standard output starts with
    std::string Err;
  };
  // Faults are reported under the name "standard input" with lines counted from 1: the bad row
  // ".x" is the third line of its input, and the lone \xC3 stands on the second.
  const Case cases[] = {
      {"a yaff font",
       {"import", Path("font.fnt"), "--from", "-"},
       yaff,
       0,
       "imported 256 glyphs into the Text font of " + Path("font.fnt") + " (yaff, codes 0-255)\n",
       ""},
      {"a gzip-compressed yaff font",
       {"import", Path("font.fnt"), "--from", "-"},
       Gzipped(yaff),
       0,
       "imported 256 glyphs",
       ""},
      {"a fault in it",
       {"import", Path("font.fnt"), "--from", "-"},
       "0x41:\n    .@\n    .x\n",
       1,
       "",
       "kaldir-font: standard input:3: a glyph row holds only '.' and '@'\n"},
      {"nothing",
       {"import", Path("font.fnt"), "--from", "-"},
       "",
       1,
       "",
       "kaldir-font: standard input is empty; there is no font in it\n"},
      {"text to render",
       {"render", Path("font.fnt"), "--font", "header", "--terminal", "--file", "-"},
       "A\n",
       0,
       "",
       ""},
      {"text that is not UTF-8",
       {"render", Path("font.fnt"), "--font", "header", "--terminal", "--file", "-"},
       "A\n\xC3",
       1,
       "",
       "kaldir-font: standard input:2: invalid UTF-8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A case before this one may have imported into the file, so each case starts from the same
    // font.
    WriteHostFile(Path("font.fnt"), PatternFont());
    const ToolRun run = RunTool(c.Args, c.Input);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    // These are prefix checks, so an empty Out or Err in a case accepts any text; the render cases
    // that give none rest on the exit code and the other stream.
    EXPECT_TRUE(run.Out.starts_with(c.Out)) << run.Out;
    EXPECT_TRUE(run.Err.starts_with(c.Err)) << run.Err;
    // A successful import must give a file of full size with the new Text pixels, a failed one
    // must leave every byte alone. Render cases take neither branch.
    if (c.ExitCode == 0 && c.Args[0] == "import") {
      EXPECT_EQ(ReadHostBytes(Path("font.fnt")).size(), kFontImageSize);
      EXPECT_TRUE(
          testing::SamePixels(PatternFont(8), ReadHostBytes(Path("font.fnt")), FontKind::Text));
    } else if (c.Args[0] == "import") {
      EXPECT_EQ(ReadHostBytes(Path("font.fnt")), PatternFont());
    }
  }
  // The program itself reads its standard input.
  testing::ProgramOptions options;
  // The last case put PatternFont() back before its render, so the pixels compared below can only
  // come from this run.
  options.StandardInput = yaff;
  const ToolRun program = testing::RunProgram(
      {KALDIR_FONT_PATH, "import", Path("font.fnt"), "--from", "-"}, Folder.Path, options);
  EXPECT_EQ(program.ExitCode, 0) << program.Err;
  EXPECT_TRUE(testing::SamePixels(PatternFont(8), ReadHostBytes(Path("font.fnt")), FontKind::Text));
}

}  // namespace
}  // namespace kaldir
