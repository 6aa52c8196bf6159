// kaldir-font against tools nobody here wrote: X11's bdftopcf and pcf2bdf, FontForge,
// bdf2psf, and the real fonts of console-data and xfonts-base. Each test skips when its tool
// is missing, except in CI, where a missing tool fails it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "convert/character_set.hpp"
#include "convert/code_page.hpp"
#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;
using testing::PatternFont;
using testing::ReadHostBytes;
using testing::RunProgram;
using testing::RunTool;
using testing::TextOf;
using testing::ToolRun;
using testing::WriteHostFile;

namespace fs = std::filesystem;

const char* const kConsoleFonts = "/usr/share/consolefonts";
const char* const kXMiscFonts = "/usr/share/fonts/X11/misc";

// The system interpreter comes first because a python3 found earlier on PATH may be another
// installation, one that lacks the distribution's fontforge module.
std::string Python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// A child process tries the import: Python exits with 0 when the module loads and with an error
// code when it does not.
bool HasFontForge(const fs::path& scratch) {
  return RunProgram({Python(), "-c", "import fontforge"}, scratch).ExitCode == 0;
}

class ThirdPartyTest : public ::testing::Test {
 protected:
  // Names are fixed, so within one test a later export or import replaces the file an earlier one
  // left.
  std::string Path(const std::string& name) const { return (Folder.Path / name).string(); }

  // Exports one font of the pattern font file as BDF and returns the BDF's path.
  std::string ExportBdf(FontKind kind) {
    WriteHostFile(Path("pattern.fnt"), PatternFont());
    // The kind is part of the name, which keeps the header font's BDF and the text font's apart.
    const std::string bdf = Path("pattern-" + std::string(KindName(kind)) + ".bdf");
    const ToolRun run = RunTool({"export", Path("pattern.fnt"), "--format", "bdf", "--font",
                                 std::string(KindName(kind)), "-o", bdf});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return bdf;
  }

  // Imports `source` into a new font file and returns the font file's bytes.
  std::vector<uint8_t> ImportIntoNew(const std::string& source, FontKind kind,
                                     std::string* report = nullptr,
                                     const std::vector<std::string>& placement = {}) {
    const std::string font = Path("imported.fnt");
    // Removing the last import's file gives each call a font file from `new`, with no glyph left
    // over from the kind imported before. On the first call there is nothing to remove, and
    // fs::remove then returns false without throwing.
    fs::remove(font);
    EXPECT_EQ(RunTool({"new", font}).ExitCode, 0);
    std::vector<std::string> args = {"import", font,     "--from",
                                     source,   "--font", std::string(KindName(kind))};
    // An empty placement adds nothing, which leaves the tool to its default placement.
    args.insert(args.end(), placement.begin(), placement.end());
    const ToolRun run = RunTool(args);
    // EXPECT rather than ASSERT, as an ASSERT can only return from a void function. The caller
    // still gets the bytes and its own comparison.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    if (report != nullptr) *report = run.Out;
    return ReadHostBytes(font);
  }

  testing::HostFolder Folder;
};

constexpr FontKind kKinds[] = {FontKind::Header, FontKind::Text};

// The pixels go BDF, PCF, BDF and back into a font file. The end is compared as cells, so the two
// BDF texts may differ in properties or boxes.
TEST_F(ThirdPartyTest, BdftopcfAcceptsEveryBdfWeWriteAndPcf2bdfGivesThePixelsBack) {
  KALDIR_REQUIRE(testing::OnPath("bdftopcf"), "bdftopcf (xfonts-utils)");
  KALDIR_REQUIRE(testing::OnPath("pcf2bdf"), "pcf2bdf");
  for (FontKind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    const std::string bdf = ExportBdf(kind);
    const ToolRun pcf = RunProgram({"bdftopcf", "-o", Path("font.pcf"), bdf}, Folder.Path);
    EXPECT_EQ(pcf.ExitCode, 0) << pcf.Err;
    // A warning from bdftopcf fails the test too, even when it exits with 0.
    EXPECT_EQ(pcf.Err, "");
    ASSERT_GT(fs::file_size(Path("font.pcf")), 0u);
    const ToolRun back =
        RunProgram({"pcf2bdf", "-o", Path("back.bdf"), Path("font.pcf")}, Folder.Path);
    ASSERT_EQ(back.ExitCode, 0) << back.Err;
    EXPECT_TRUE(testing::SamePixels(PatternFont(), ImportIntoNew(Path("back.bdf"), kind), kind));
  }
}

TEST_F(ThirdPartyTest, FontForgeOpensEveryBdfWeWriteAndSeesTheSameGlyphs) {
  KALDIR_REQUIRE(HasFontForge(Folder.Path), "FontForge's Python module (python3-fontforge)");
  for (FontKind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    const CellShape shape = ShapeOf(kind);
    const std::string bdf = ExportBdf(kind);
    const fs::path scratch = Folder.Path / ("fontforge-" + std::string(KindName(kind)));
    fs::create_directory(scratch);
    const ToolRun run = RunProgram(
        {Python(), KALDIR_CONVERT_FIXTURES "/fontforge_pixels.py", bdf, scratch.string(),
         std::to_string(shape.Width), std::to_string(shape.Height), std::to_string(shape.Ascent)},
        Folder.Path);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // The script's glyph count is looked for on standard error, since standard output carries only
    // the glyph lines parsed below.
    EXPECT_NE(run.Err.find("glyphs 256"), std::string::npos) << run.Err;
    std::map<uint32_t, std::vector<std::string>> seen;
    std::istringstream lines(run.Out);
    std::string line;
    // Each line is one glyph: its encoding, then its pixel rows from the top as words of 0 and 1.
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      uint32_t encoding = 0;
      words >> encoding;
      // The entry is made even when no rows follow. An encoding listed twice would collect both
      // sets of rows. The height check below catches either.
      std::vector<std::string>& rows = seen[encoding];
      for (std::string row; words >> row;) rows.push_back(row);
    }
    ASSERT_EQ(seen.size(), 256u);
    const std::vector<uint8_t> font = PatternFont();
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<uint8_t>(code);
      const auto found = seen.find(static_cast<uint32_t>(CodeToUnicode(c)));
      ASSERT_NE(found, seen.end()) << "code " << code;
      // This has to hold before the loop indexes the rows.
      ASSERT_EQ(found->second.size(), static_cast<std::size_t>(shape.Height));
      for (int y = 0; y < shape.Height; ++y) {
        // Whole rows are compared as text, so a failure prints the full wanted row beside the one
        // FontForge saw.
        std::string expected;
        for (int x = 0; x < shape.Width; ++x) {
          expected.push_back(CellInk(ImageOf(font), kind, c, x, y) ? '1' : '0');
        }
        ASSERT_EQ(found->second[static_cast<std::size_t>(y)], expected)
            << "code " << code << " row " << y;
      }
    }
  }
}

TEST_F(ThirdPartyTest, Bdf2psfMakesAConsoleFontOfOurBdfThatImportsToTheSamePixels) {
  KALDIR_REQUIRE(testing::OnPath("bdf2psf"), "bdf2psf");
  for (FontKind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    const std::string bdf = ExportBdf(kind);
    // The character set: every character of the font file.
    std::string symbols;
    // One line per code, with at least four hex digits: 0x41 becomes "U+0041". Even eight digits
    // need only 12 bytes with the newline and the terminator, so 16 are enough.
    for (int code = 0; code < 256; ++code) {
      char line[16];
      std::snprintf(line, sizeof line, "U+%04X\n",
                    static_cast<unsigned>(CodeToUnicode(static_cast<uint8_t>(code))));
      symbols += line;
    }
    WriteHostFile(Path("ours.set"), testing::BytesOf(symbols));
    // No equivalences: bdf2psf would otherwise give look-alike characters one glyph.
    const ToolRun run =
        RunProgram({"bdf2psf", "--fb", bdf, "/dev/null", Path("ours.set"), "256", Path("font.psf")},
                   Folder.Path);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::string report;
    const std::vector<uint8_t> imported = ImportIntoNew(Path("font.psf"), kind, &report);
    // bdf2psf keeps no glyph for U+0000; every other code must come back.
    std::vector<uint8_t> expected = PatternFont();
    // Both spans are views. Writing through `nul` changes `expected` itself, so code 0 compares
    // equal whatever was imported, while the other 255 codes are still checked against the
    // pattern.
    std::span<uint8_t> nul = GlyphBytes(FontImageBytes(expected.data(), kFontImageSize), kind, 0);
    std::span<const uint8_t> importedNul = GlyphBytes(ImageOf(imported), kind, 0);
    std::copy(importedNul.begin(), importedNul.end(), nul.begin());
    EXPECT_TRUE(testing::SamePixels(expected, imported, kind)) << report;
  }
}

// ---- Real fonts, read here with a few lines of their own ----

struct ReferenceGlyph {
  // Width and Height measure the glyph's own bitmap box, not the cell. Rows must hold Height
  // strings of Width characters, since CellShows indexes it by these two numbers.
  int Width = 0;
  int Height = 0;
  int Left = 0;                   // BDF: x offset of the box
  int Bottom = 0;                 // BDF: y offset of the box from the baseline
  std::vector<std::string> Rows;  // '1' ink
};

// A PSF 1 or 2 font: glyph bitmaps and, per glyph, the characters of its Unicode table.
struct ReferencePsf {
  // The two vectors run in parallel and have the same length: Characters[g] belongs to Glyphs[g].
  // In a font without a table every entry of Characters is empty.
  std::vector<ReferenceGlyph> Glyphs;
  std::vector<std::vector<char32_t>> Characters;
};

// Reads four bytes, least significant first: 00 02 00 00 gives 512. All four must exist. The top
// byte is widened before its shift because a plain byte promotes to int, where 0x80 << 24 would
// run into the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Walks the file once with `pos`: first the bitmaps, glyph after glyph, then the Unicode table
// that follows them directly.
ReferencePsf DecodePsf(const std::vector<uint8_t>& b) {
  ReferencePsf psf;
  // The first byte is enough to tell the versions apart, as PSF 1 files begin with 0x36.
  const bool version2 = b[0] == 0x72;
  // PSF 1 has a header of four bytes with no width or count: glyphs are 8 pixels wide, and a mode
  // bit chooses between 256 and 512 of them. PSF 2 stores each value as a 32-bit number.
  const uint32_t count = version2 ? Le32(b, 16) : (b[2] & 1) != 0 ? 512 : 256;
  const uint32_t height = version2 ? Le32(b, 24) : b[3];
  const uint32_t width = version2 ? Le32(b, 28) : 8;
  const std::size_t start = version2 ? Le32(b, 8) : 4;
  const bool table = version2 ? (Le32(b, 12) & 1) != 0 : (b[2] & 6) != 0;
  // Rows are padded to whole bytes: 8 pixels take one byte, 12 take two.
  const std::size_t rowBytes = (width + 7) / 8;
  std::size_t pos = start;
  for (uint32_t g = 0; g < count; ++g) {
    ReferenceGlyph glyph{static_cast<int>(width), static_cast<int>(height), 0, 0, {}};
    for (uint32_t y = 0; y < height; ++y, pos += rowBytes) {
      std::string row;
      // The leftmost pixel is the highest bit of its byte. For x = 10 that is the second byte of
      // the row, shifted right by 5.
      for (uint32_t x = 0; x < width; ++x)
        row.push_back((b[pos + x / 8] >> (7 - x % 8)) & 1 ? '1' : '0');
      glyph.Rows.push_back(row);
    }
    psf.Glyphs.push_back(glyph);
  }
  // `pos` now stands just behind the last bitmap, where the table starts. Sizing the list here
  // also serves fonts without a table, for which the loop below does not run.
  psf.Characters.resize(count);
  for (uint32_t g = 0; table && g < count; ++g) {
    // Once a sequence marker is met, the rest of this glyph's entry spells combinations of
    // characters. They are read past but not recorded, as none of them alone means this glyph. The
    // flag starts afresh with each glyph.
    bool sequence = false;
    while (true) {
      if (version2) {
        if (b[pos] == 0xFF) {
          ++pos;
          break;
        }
        if (b[pos] == 0xFE) {
          sequence = true;
          ++pos;
          continue;
        }
        std::string_view rest(reinterpret_cast<const char*>(b.data()), b.size());
        // Nothing else here moves `pos` past a character, so the loop depends on DecodeUtf8At
        // advancing it.
        const std::optional<char32_t> ch = DecodeUtf8At(rest, pos);
        if (!ch) {
          ADD_FAILURE() << "bad UTF-8 at " << pos;
          return psf;
        }
        if (!sequence) psf.Characters[g].push_back(*ch);
      } else {
        // PSF 1 entries are 16-bit units, low byte first: E6 00 is U+00E6. 0xFFFF closes the
        // glyph's list and 0xFFFE opens a sequence.
        const uint32_t entry = b[pos] | b[pos + 1] << 8;
        pos += 2;
        if (entry == 0xFFFF) break;
        if (entry == 0xFFFE) {
          sequence = true;
          continue;
        }
        if (!sequence) psf.Characters[g].push_back(entry);
      }
    }
  }
  return psf;
}

// The glyphs of a BDF font by ENCODING, and the font's ascent.
std::map<long, ReferenceGlyph> DecodeBdf(const std::string& text, int& ascent) {
  std::map<long, ReferenceGlyph> glyphs;
  std::istringstream lines(text);
  std::string line;
  // BDF gives -1 to glyphs outside the font's encoding. They share that one key, where the last
  // one stays, and no lookup by character asks for it.
  long encoding = -1;
  // Filled line by line and stored at ENDCHAR, then reset so that the rows of one glyph do not run
  // on into the next.
  ReferenceGlyph glyph;
  bool inBitmap = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "FONT_ASCENT") words >> ascent;
    if (keyword == "ENCODING") words >> encoding;
    if (keyword == "BBX") words >> glyph.Width >> glyph.Height >> glyph.Left >> glyph.Bottom;
    // ENDCHAR is tested before the bitmap branch, or its own line would be parsed as a hex row.
    if (keyword == "ENDCHAR") {
      glyphs[encoding] = glyph;
      glyph = ReferenceGlyph{};
      inBitmap = false;
    } else if (inBitmap) {
      // The digits give the row's padded width, four bits each. In "FFC0" for a glyph 10 wide, x =
      // 0 is bit 15 and x = 9 is bit 6, and the six padding bits are never read. A row too long
      // for unsigned long makes stoul throw.
      const unsigned long bits = std::stoul(keyword, nullptr, 16);
      std::string row;
      for (int x = 0; x < glyph.Width; ++x) {
        row.push_back((bits >> (4 * keyword.size() - 1 - static_cast<std::size_t>(x))) & 1 ? '1'
                                                                                           : '0');
      }
      glyph.Rows.push_back(row);
    }
    // Set only after the line has been handled, so that rows start with the line after BITMAP.
    if (keyword == "BITMAP") inBitmap = true;
  }
  return glyphs;
}

// Checks one cell pixel by pixel against a reference glyph whose top-left pixel belongs at
// (left, top) of the cell: ink where the reference has it, blank everywhere else.
::testing::AssertionResult CellShows(const std::vector<uint8_t>& font, FontKind kind, uint8_t code,
                                     const ReferenceGlyph& glyph, int left, int top) {
  const CellShape shape = ShapeOf(kind);
  // Counts the reference ink that falls inside the cell.
  int inkSeen = 0;
  for (int y = 0; y < shape.Height; ++y) {
    for (int x = 0; x < shape.Width; ++x) {
      // Cell coordinates become glyph coordinates. With left = 6, column 6 shows the glyph's first
      // column and column 5 gives -1, which must be blank.
      const int gx = x - left;
      const int gy = y - top;
      // The range tests come first and guard the indexing. They also define cropping: glyph pixels
      // that fall outside the cell are never visited, and so never demanded.
      const bool want =
          gx >= 0 && gy >= 0 && gx < glyph.Width && gy < glyph.Height &&
          glyph.Rows[static_cast<std::size_t>(gy)][static_cast<std::size_t>(gx)] == '1';
      if (want) ++inkSeen;
      if (CellInk(ImageOf(font), kind, code, x, y) != want) {
        return ::testing::AssertionFailure() << "code " << int(code) << " pixel (" << x << ", " << y
                                             << ") should be " << (want ? "ink" : "blank");
      }
    }
  }
  // A blank glyph, or one placed wholly outside the cell, would match an empty cell and prove
  // nothing, so it counts as a failure.
  if (inkSeen == 0)
    return ::testing::AssertionFailure() << "code " << int(code) << " has no ink to compare";
  return ::testing::AssertionSuccess();
}

// Six characters of ISO 8859-1 and the full block, which is not in it.
// RealXFontsImportByBaselinePixelForPixel relies on that split when it expects exactly six checks.
const char32_t kChosenCharacters[] = {U'A', U'g', U'0', U'\u00e6', U'\u00d8', U'\u00e5', U'\u2588'};

TEST_F(ThirdPartyTest, RealConsoleFontsImportPaddedAndCroppedPixelForPixel) {
  struct Case {
    std::string File;
    FontKind Kind;
  };
  const Case cases[] = {
      {"cp865-8x16.psf.gz", FontKind::Text},        // PSF 1 without a table: padded right
      {"cp865-8x8.psf.gz", FontKind::Header},       // PSF 1, 8 x 8 in 12 x 8
      {"lat1-12.psf.gz", FontKind::Header},         // PSF 2 with a table, cropped at the bottom
      {"LatArCyrHeb-16.psf.gz", FontKind::Text},    // PSF 1 of 512 glyphs with a table
      {"tis-ptkmfont.f24.psf.gz", FontKind::Text},  // 8 x 24: cropped to 16 rows
  };
  // Only the first file decides whether to skip. If another one is missing, gzip's exit code fails
  // the test.
  KALDIR_REQUIRE(fs::exists(fs::path(kConsoleFonts) / cases[0].File), "console-data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string source = (fs::path(kConsoleFonts) / c.File).string();
    // Unpacked for the reference decoder alone; the tool is handed the compressed file itself.
    const ToolRun unpacked = RunProgram({"gzip", "-dc", source}, Folder.Path);
    ASSERT_EQ(unpacked.ExitCode, 0);
    const ReferencePsf psf = DecodePsf(testing::BytesOf(unpacked.Out));
    const std::vector<uint8_t> font =
        ImportIntoNew(source, c.Kind, nullptr, {"--align", "left", "--valign", "top"});
    int checked = 0;
    for (char32_t ch : kChosenCharacters) {
      const std::optional<CodeMatch> code = UnicodeToCode(ch);
      ASSERT_TRUE(code.has_value());
      // The glyph the table gives the character; without a table, the glyph at its code.
      std::optional<std::size_t> index;
      // The first glyph that lists the character is taken, and the search stops there.
      for (std::size_t g = 0; g < psf.Characters.size() && !index; ++g) {
        const auto& chars = psf.Characters[g];
        if (std::find(chars.begin(), chars.end(), ch) != chars.end()) index = g;
      }
      const bool hasTable = std::any_of(psf.Characters.begin(), psf.Characters.end(),
                                        [](const auto& chars) { return !chars.empty(); });
      if (!hasTable) index = code->Code;
      if (!index) continue;  // a font without the character
      SCOPED_TRACE(static_cast<uint32_t>(ch));
      EXPECT_TRUE(CellShows(font, c.Kind, code->Code, psf.Glyphs[*index], 0, 0));
      ++checked;
    }
    // Characters the font lacks are skipped above, so this keeps a run that skipped nearly all
    // seven from passing.
    EXPECT_GE(checked, 3);
  }
}

TEST_F(ThirdPartyTest, RealXFontsImportByBaselinePixelForPixel) {
  KALDIR_REQUIRE(testing::OnPath("pcf2bdf"), "pcf2bdf");
  KALDIR_REQUIRE(fs::exists(fs::path(kXMiscFonts) / "10x20-ISO8859-1.pcf.gz"), "xfonts-base");
  struct Case {
    std::string File;
    FontKind Kind;
    // Works as a yes or no: above 0 the report must mention cropping, and at 0 it must not.
    int MinimumCropped;
  };
  const Case cases[] = {
      {"10x20-ISO8859-1.pcf.gz", FontKind::Text, 1},   // 10 x 20: padded right, tall ones cropped
      {"6x13-ISO8859-1.pcf.gz", FontKind::Header, 1},  // 6 x 13 in 12 x 8
      {"5x7-ISO8859-1.pcf.gz", FontKind::Header, 0},   // fits whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string bdf = Path("x.bdf");
    const ToolRun converted =
        RunProgram({"pcf2bdf", "-o", bdf, (fs::path(kXMiscFonts) / c.File).string()}, Folder.Path);
    ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
    int ascent = 0;
    const std::map<long, ReferenceGlyph> glyphs = DecodeBdf(TextOf(ReadHostBytes(bdf)), ascent);
    std::string report;
    const std::vector<uint8_t> font =
        ImportIntoNew(bdf, c.Kind, &report, {"--align", "left", "--valign", "baseline"});
    const std::size_t cropped = report.find(" cropped");
    if (c.MinimumCropped > 0) {
      EXPECT_NE(cropped, std::string::npos) << report;
    } else {
      EXPECT_EQ(cropped, std::string::npos) << report;
    }
    const CellShape shape = ShapeOf(c.Kind);
    int checked = 0;
    for (char32_t ch : kChosenCharacters) {
      const auto found = glyphs.find(static_cast<long>(ch));
      if (found == glyphs.end()) continue;  // ISO 8859-1 has no block
      SCOPED_TRACE(static_cast<uint32_t>(ch));
      const ReferenceGlyph& glyph = found->second;
      // The baselines meet: the box's top row stands Bottom + Height rows above the baseline.
      const int top = shape.Ascent - (glyph.Bottom + glyph.Height);
      EXPECT_TRUE(CellShows(font, c.Kind, UnicodeToCode(ch)->Code, glyph, glyph.Left, top));
      ++checked;
    }
    EXPECT_EQ(checked, 6);
  }
}

// The machine's 8 x 16 console font and 10 x 20 X font with no placement given: the first is
// centred across the text cell, the second fitted so that no glyph whose ink fits loses any.
TEST_F(ThirdPartyTest, TheDefaultPlacementCentresNarrowFontsAndFitsTallOnes) {
  KALDIR_REQUIRE(fs::exists(fs::path(kConsoleFonts) / "cp865-8x16.psf.gz"), "console-data");
  KALDIR_REQUIRE(fs::exists(fs::path(kXMiscFonts) / "10x20-ISO8859-1.pcf.gz"), "xfonts-base");
  // Counts the ink of one text cell. The loop limits, 20 by 16, are that cell's size written out
  // and must change with it.
  auto inkOf = [](const std::vector<uint8_t>& font, uint8_t code, int& top, int& bottom) {
    int count = 0;
    top = 99;
    bottom = -1;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 20; ++x) {
        if (!CellInk(ImageOf(font), FontKind::Text, code, x, y)) continue;
        ++count;
        top = std::min(top, y);
        bottom = y;
      }
    }
    return count;
  };
  const std::string console = (fs::path(kConsoleFonts) / "cp865-8x16.psf.gz").string();
  const ToolRun unpacked = RunProgram({"gzip", "-dc", console}, Folder.Path);
  const ReferencePsf psf = DecodePsf(testing::BytesOf(unpacked.Out));
  std::string report;
  const std::vector<uint8_t> centred = ImportIntoNew(console, FontKind::Text, &report);
  EXPECT_NE(report.find("256 placed by code position, not by character (the source's character "
                        "set: none: a PSF font without a Unicode table)"),
            std::string::npos)
      << report;
  for (char32_t ch : kChosenCharacters) {
    const uint8_t code = UnicodeToCode(ch)->Code;
    SCOPED_TRACE(static_cast<uint32_t>(ch));
    // An 8-pixel glyph centred in 20 columns leaves (20 - 8) / 2 = 6 on the left, and 16 rows fill
    // the height from 0. This font has no table, so the code itself is the glyph's index.
    EXPECT_TRUE(CellShows(centred, FontKind::Text, code, psf.Glyphs[code], 6, 0));
  }

  const std::string tall = (fs::path(kXMiscFonts) / "10x20-ISO8859-1.pcf.gz").string();
  const ToolRun converted = RunProgram({"pcf2bdf", "-o", Path("x.bdf"), tall}, Folder.Path);
  ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
  int ascent = 0;
  const std::map<long, ReferenceGlyph> glyphs =
      DecodeBdf(TextOf(ReadHostBytes(Path("x.bdf"))), ascent);
  // The tool reads the compressed PCF directly. The BDF from pcf2bdf serves only as the reference.
  const std::vector<uint8_t> fitted = ImportIntoNew(tall, FontKind::Text, &report);
  EXPECT_NE(report.find(" to keep their ink in the cell: "), std::string::npos) << report;
  int whole = 0;
  for (const auto& [encoding, glyph] : glyphs) {
    // Only exact matches are kept, as a character that merely resembles the one at a code may not
    // be what that cell shows.
    const std::optional<CodeMatch> code = UnicodeToCode(static_cast<char32_t>(encoding));
    // A glyph at a control code stands for no character.
    if (!code || !code->Exact || IsControlCharacter(static_cast<char32_t>(encoding))) continue;
    int sourceInk = 0;
    int sourceTop = 99;
    int sourceBottom = -1;
    for (int y = 0; y < glyph.Height; ++y) {
      for (int x = 0; x < glyph.Width; ++x) {
        if (glyph.Rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '1') continue;
        ++sourceInk;
        sourceTop = std::min(sourceTop, y);
        sourceBottom = y;
      }
    }
    // Rows from top to bottom number one more than the difference, so 15 is 16 rows and fits,
    // while 16 is 17 rows and does not. A blank glyph gives -1 - 99 and stays in, with zero ink
    // expected.
    if (sourceBottom - sourceTop >= 16) continue;  // ink taller than the cell
    SCOPED_TRACE(encoding);
    int top = 0;
    int bottom = 0;
    // Fitting may move a glyph, so its ink is counted rather than compared in place: a shift keeps
    // the count, a lost pixel lowers it.
    EXPECT_EQ(inkOf(fitted, code->Code, top, bottom), sourceInk);
    ++whole;
  }
  // Guards against the filters above leaving too few glyphs to mean anything.
  EXPECT_GE(whole, 140);
}

}  // namespace
}  // namespace kaldir
