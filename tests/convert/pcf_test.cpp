#include "convert/pcf.hpp"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>

#include "convert/code_page.hpp"
#include "convert/convert_harness.hpp"
#include "convert/psf.hpp"

namespace kaldir {
namespace {

using testing::FolderEntries;
using testing::PatternFont;
using testing::ReadHostBytes;
using testing::RunProgram;
using testing::RunTool;
using testing::ToolRun;
using testing::WriteHostFile;

namespace fs = std::filesystem;

const char* const kXMiscFonts = "/usr/share/fonts/X11/misc";

class PcfTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (Folder.Path / name).string(); }

  // Imports `source` into a font file of `before`; the run, and the font file's bytes in `font`.
  ToolRun ImportInto(const std::vector<uint8_t>& before, const std::string& source,
                     std::vector<uint8_t>& font, const std::vector<std::string>& extra = {}) {
    const std::string path = Path("imported.fnt");
    WriteHostFile(path, before);
    std::vector<std::string> args = {"import", path, "--from", source};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = RunTool(args);
    font = ReadHostBytes(path);
    return run;
  }

  // The pattern font's text font as an uncompressed PCF made by bdftopcf with `flags`.
  std::string PatternPcf(const std::vector<std::string>& flags) {
    WriteHostFile(Path("pattern.fnt"), PatternFont());
    EXPECT_EQ(
        RunTool({"export", Path("pattern.fnt"), "--font", "text", "-o", Path("p.bdf")}).ExitCode,
        0);
    std::vector<std::string> argv = {"bdftopcf", "-o", Path("p.pcf")};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back(Path("p.bdf"));
    const ToolRun made = RunProgram(argv, Folder.Path);
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    return Path("p.pcf");
  }

  testing::HostFolder Folder;
};

// The codes of the font file that a font in an ISO 8859, KOI8 or ISO 10646 set has no character
// for: 0x00, and the picture symbols of the control codes that no ISO 8859 or KOI8 set holds
// (not ¶ and §, which Latin sets do), unless an ISO 10646 font has the symbol.
std::vector<uint8_t> CodesWithoutCharacter(const std::string& bdf) {
  const std::size_t registry = bdf.find("CHARSET_REGISTRY \"");
  if (registry == std::string::npos) return {};
  const std::string set = bdf.substr(registry + 18, bdf.find('"', registry + 18) - registry - 18);
  if (!set.starts_with("ISO8859") && !set.starts_with("KOI8") && set != "ISO10646") return {};
  std::vector<uint8_t> codes;
  for (int code = 0; code < 256; ++code) {
    if (code >= 0x20 && code != 0x7F) continue;
    const auto ch = static_cast<unsigned>(CodeToUnicode(static_cast<uint8_t>(code)));
    if (ch >= 0x20 && ch < 0x100) continue;
    const bool has = set == "ISO10646" && code != 0 &&
                     bdf.find("\nENCODING " + std::to_string(ch) + "\n") != std::string::npos;
    if (!has) codes.push_back(static_cast<uint8_t>(code));
  }
  return codes;
}

// Our reader against pcf2bdf and our BDF reader, on every X font of the machine: the same
// glyphs in the same cells, or the same refusal; and no glyph at a control code of the font's
// character set reaches a code of the font file by character.
TEST_F(PcfTest, EveryXFontImportsAsPcf2bdfsBdfOfItDoes) {
  KALDIR_REQUIRE(testing::OnPath("pcf2bdf"), "pcf2bdf");
  KALDIR_REQUIRE(fs::exists(fs::path(kXMiscFonts) / "10x20-ISO8859-1.pcf.gz"), "xfonts-base");
  int imported = 0;
  int fonts = 0;
  int checkedSets = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kXMiscFonts)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".pcf.gz")) continue;
    SCOPED_TRACE(name);
    ++fonts;
    const ToolRun converted =
        RunProgram({"pcf2bdf", "-o", Path("x.bdf"), entry.path()}, Folder.Path);
    ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
    std::vector<uint8_t> viaPcf;
    std::vector<uint8_t> viaBdf;
    const ToolRun pcf = ImportInto(PatternFont(), entry.path(), viaPcf);
    const ToolRun bdf = ImportInto(PatternFont(), Path("x.bdf"), viaBdf);
    ASSERT_EQ(pcf.ExitCode, bdf.ExitCode) << pcf.Err << bdf.Err;
    EXPECT_EQ(viaPcf, viaBdf);
    if (pcf.ExitCode != 0) continue;
    ++imported;
    EXPECT_NE(pcf.Out.find("(pcf, codes 0-255)"), std::string::npos) << pcf.Out;
    const std::vector<uint8_t> untouched =
        CodesWithoutCharacter(testing::TextOf(ReadHostBytes(Path("x.bdf"))));
    if (!untouched.empty()) ++checkedSets;
    const std::vector<uint8_t> pattern = PatternFont();
    for (uint8_t code : untouched) {
      SCOPED_TRACE(int(code));
      for (FontKind kind : {FontKind::Header, FontKind::Text}) {
        const std::span<const uint8_t> before = GlyphBytes(testing::ImageOf(pattern), kind, code);
        const std::span<const uint8_t> after = GlyphBytes(testing::ImageOf(viaPcf), kind, code);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
      }
    }
  }
  EXPECT_GE(fonts, 300);
  EXPECT_GE(imported, fonts - 5);
  EXPECT_GE(checkedSets, 300);
}

TEST_F(PcfTest, EveryBitOrderByteOrderPaddingAndScanUnitReadsTheSame) {
  KALDIR_REQUIRE(testing::OnPath("bdftopcf"), "bdftopcf (xfonts-utils)");
  const std::vector<std::vector<std::string>> variants = {
      {},
      {"-p1"},
      {"-p2"},
      {"-l", "-L"},
      {"-l", "-M"},
      {"-m", "-L"},
      {"-u2", "-l", "-M"},
      {"-u4", "-m", "-L", "-p4"},
      {"-u2", "-p2", "-l", "-M"},
      {"-t"},
  };
  for (const auto& flags : variants) {
    std::string joined;
    for (const std::string& flag : flags) joined += flag + " ";
    SCOPED_TRACE(joined);
    std::vector<uint8_t> font;
    const ToolRun run = ImportInto(std::vector<uint8_t>(kFontImageSize, 0), PatternPcf(flags), font,
                                   {"--align", "left"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("imported 256 glyphs into the Text font"), std::string::npos) << run.Out;
    EXPECT_TRUE(testing::SamePixels(PatternFont(), font, FontKind::Text));
  }
}

void PutLittle32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Little32(const std::vector<uint8_t>& bytes, std::size_t at) {
  return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 |
         uint32_t{bytes.at(at + 2)} << 16 | uint32_t{bytes.at(at + 3)} << 24;
}

// The table of contents entry of a table type: its index.
std::size_t EntryOf(const std::vector<uint8_t>& pcf, uint32_t type) {
  const uint32_t count = Little32(pcf, 4);
  for (uint32_t i = 0; i < count; ++i) {
    if (Little32(pcf, 8 + 16 * i) == type) return 8 + 16 * i;
  }
  ADD_FAILURE() << "no table " << type;
  return 0;
}

TEST_F(PcfTest, AMalformedFontIsRefusedWithTheByteOffsetAndWithoutALargeAllocation) {
  KALDIR_REQUIRE(testing::OnPath("bdftopcf"), "bdftopcf (xfonts-utils)");
  const std::vector<uint8_t> good = ReadHostBytes(PatternPcf({}));
  const std::size_t metrics = EntryOf(good, 1u << 2);
  const std::size_t bitmaps = EntryOf(good, 1u << 3);
  const std::size_t encodings = EntryOf(good, 1u << 5);
  const std::size_t bitmapsAt = Little32(good, bitmaps + 12);
  const std::size_t metricsAt = Little32(good, metrics + 12);
  const std::size_t encodingsAt = Little32(good, encodings + 12);
  // bdftopcf writes big-endian tables by default: a big count is a few bytes away.
  auto bigEndian32 = [](std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  struct Case {
    std::string Name;
    std::function<void(std::vector<uint8_t>&)> Spoil;
    std::string Says;
  };
  const std::vector<Case> cases = {
      {"truncated in the table of contents", [](auto& b) { b.resize(20); },
       "byte 4: bad table count"},
      {"truncated in the bitmaps", [&](auto& b) { b.resize(bitmapsAt + 40); }, "byte "},
      {"truncated in the metrics", [&](auto& b) { b.resize(metricsAt + 30); }, "byte "},
      {"a huge table count", [](auto& b) { PutLittle32(b, 4, 0x7FFFFFFF); },
       "byte 4: bad table count 2147483647"},
      {"a table offset past the end", [&](auto& b) { PutLittle32(b, bitmaps + 12, 0x40000000); },
       "byte " + std::to_string(bitmaps) + ": table"},
      {"a huge metrics count", [&](auto& b) { bigEndian32(b, metricsAt + 4, 0x7FFFFFFF); },
       "byte " + std::to_string(metricsAt + 4) + ": bad metrics count"},
      {"a huge bitmap count", [&](auto& b) { bigEndian32(b, bitmapsAt + 4, 0x7FFFFFFF); },
       "byte " + std::to_string(bitmapsAt + 4) + ": bad bitmap count"},
      {"a glyph's bitmap past the data",
       [&](auto& b) { bigEndian32(b, bitmapsAt + 8, 0x7FFFFFF0); },
       "byte " + std::to_string(bitmapsAt + 8) + ": glyph 0's bitmap lies past"},
      {"encodings past the table", [&](auto& b) { b[encodingsAt + 11] = 0xFF; },
       "encodings lie past the table's end"},
      {"a glyph index past the glyphs", [&](auto& b) { b[encodingsAt + 14] = 0x7F; },
       "byte " + std::to_string(encodingsAt + 14) + ": glyph index"},
  };
  WriteHostFile(Path("font.fnt"), PatternFont(4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> bad = good;
    c.Spoil(bad);
    WriteHostFile(Path("bad.pcf"), bad);
    const ToolRun run = RunTool({"import", Path("font.fnt"), "--from", Path("bad.pcf")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.starts_with("kaldir-font: " + Path("bad.pcf") + ": byte ")) << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    EXPECT_EQ(ReadHostBytes(Path("font.fnt")), PatternFont(4));
  }
}

// A PCF file's tables by type: format and bytes (as far as the file holds them).
std::map<uint32_t, std::pair<uint32_t, std::vector<uint8_t>>> TablesOf(
    const std::vector<uint8_t>& pcf) {
  std::map<uint32_t, std::pair<uint32_t, std::vector<uint8_t>>> tables;
  const uint32_t count = Little32(pcf, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 8 + 16 * i;
    const std::size_t offset = Little32(pcf, entry + 12);
    const std::size_t end = std::min<std::size_t>(pcf.size(), offset + Little32(pcf, entry + 8));
    tables[Little32(pcf, entry)] = {Little32(pcf, entry + 4),
                                    std::vector<uint8_t>(pcf.begin() + static_cast<long>(offset),
                                                         pcf.begin() + static_cast<long>(end))};
  }
  return tables;
}

// Fonts whose ink reaches every edge, none at all, or every kind of pattern.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleFonts() {
  return {{"pattern", PatternFont()},
          {"blank", std::vector<uint8_t>(kFontImageSize, 0)},
          {"full", std::vector<uint8_t>(kFontImageSize, 0xFF)}};
}

// Our PCF against bdftopcf's of our BDF: the same tables in the same formats, byte for byte
// (bdftopcf declares 100 bytes for its 72-byte accelerator tables; the rest is padding), and
// the same BDF back from pcf2bdf.
TEST_F(PcfTest, OurPcfHoldsTheTablesBdftopcfMakesOfOurBdf) {
  KALDIR_REQUIRE(testing::OnPath("bdftopcf"), "bdftopcf (xfonts-utils)");
  KALDIR_REQUIRE(testing::OnPath("pcf2bdf"), "pcf2bdf");
  for (const auto& [name, bytes] : SampleFonts()) {
    WriteHostFile(Path(name + ".fnt"), bytes);
    for (const std::string kind : {"header", "text"}) {
      SCOPED_TRACE(name + " " + kind);
      const std::string font = Path(name + ".fnt");
      ASSERT_EQ(RunTool({"export", font, "--font", kind, "-o", Path("ours.pcf")}).ExitCode, 0);
      ASSERT_EQ(RunTool({"export", font, "--font", kind, "-o", Path("ours.bdf")}).ExitCode, 0);
      ASSERT_EQ(RunProgram({"bdftopcf", "-o", Path("theirs.pcf"), Path("ours.bdf")}, Folder.Path)
                    .ExitCode,
                0);
      const auto ours = TablesOf(ReadHostBytes(Path("ours.pcf")));
      const auto theirs = TablesOf(ReadHostBytes(Path("theirs.pcf")));
      ASSERT_EQ(ours.size(), 9u);
      ASSERT_EQ(ours.size(), theirs.size());
      for (const auto& [type, table] : ours) {
        SCOPED_TRACE(type);
        ASSERT_EQ(theirs.count(type), 1u);
        const auto& [format, data] = theirs.at(type);
        EXPECT_EQ(table.first, format);
        std::vector<uint8_t> padded = table.second;
        padded.resize(std::max(padded.size(), data.size()), 0);
        EXPECT_EQ(padded, data);
      }
      const ToolRun back = RunProgram({"pcf2bdf", Path("ours.pcf")}, Folder.Path);
      const ToolRun reference = RunProgram({"pcf2bdf", Path("theirs.pcf")}, Folder.Path);
      ASSERT_EQ(back.ExitCode, 0) << back.Err;
      EXPECT_EQ(back.Out, reference.Out);
      EXPECT_NE(back.Out.find("FONT_ASCENT "), std::string::npos);
    }
  }
}

// The desktop's way to a font: fonttosfnt makes an OpenType bitmap font of our PCF that
// fontconfig takes as bdftopcf's: the family, the pixel size, a monospaced font, the characters.
TEST_F(PcfTest, FonttosfntAndFontconfigTakeOurPcfForTheDesktop) {
  KALDIR_REQUIRE(testing::OnPath("fonttosfnt"), "fonttosfnt (xfonts-utils)");
  KALDIR_REQUIRE(testing::OnPath("fc-query"), "fc-query (fontconfig)");
  KALDIR_REQUIRE(testing::OnPath("bdftopcf"), "bdftopcf (xfonts-utils)");
  WriteHostFile(Path("Nordic.fnt"), PatternFont());
  for (const std::string kind : {"header", "text"}) {
    SCOPED_TRACE(kind);
    std::map<std::string, std::string> queried;
    ASSERT_EQ(
        RunTool({"export", Path("Nordic.fnt"), "--font", kind, "-o", Path("ours.pcf")}).ExitCode,
        0);
    ASSERT_EQ(
        RunTool({"export", Path("Nordic.fnt"), "--font", kind, "-o", Path("ours.bdf")}).ExitCode,
        0);
    ASSERT_EQ(
        RunProgram({"bdftopcf", "-o", Path("theirs.pcf"), Path("ours.bdf")}, Folder.Path).ExitCode,
        0);
    for (const std::string source : {"ours", "theirs"}) {
      const ToolRun made = RunProgram(
          {"fonttosfnt", "-o", Path(source + ".otb"), Path(source + ".pcf")}, Folder.Path);
      ASSERT_EQ(made.ExitCode, 0) << made.Err;
      const ToolRun query =
          RunProgram({"fc-query", "--format", "%{family}|%{pixelsize}|%{spacing}|%{charset}",
                      Path(source + ".otb")},
                     Folder.Path);
      ASSERT_EQ(query.ExitCode, 0) << query.Err;
      queried[source] = query.Out;
    }
    EXPECT_EQ(queried["ours"], queried["theirs"]);
    const std::string pixels = kind == "text" ? "16" : "8";
    const std::string title = kind == "text" ? "Text" : "Header";
    EXPECT_TRUE(queried["ours"].starts_with("Nordic " + title + "|" + pixels + "|100|"))
        << queried["ours"];
    // The charset lists ranges of code points in hex: ☺ (U+263A) and ░ (U+2591) among them.
    EXPECT_NE(queried["ours"].find("263a"), std::string::npos) << queried["ours"];
  }
}

// The figure of the placement's change over every X font of the machine: glyphs that lose ink
// and glyphs that move when a fit starts from the baseline (as it did) and when it starts from
// the shift that moves the fewest (as it does). The new start may not lose more ink.
TEST_F(PcfTest, AFitFromTheStartOfFewestMovesLosesNoMoreInkOverEveryXFont) {
  KALDIR_REQUIRE(fs::exists(fs::path(kXMiscFonts) / "10x20-ISO8859-1.pcf.gz"), "xfonts-base");
  struct Tally {
    int Placed = 0;
    int LostInk = 0;
    int Moved = 0;
  };
  Tally fromBaseline;
  Tally fromFewest;
  int fonts = 0;
  int fontsLosingLess = 0;
  int fontsLosingMore = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kXMiscFonts)) {
    if (!entry.path().filename().string().ends_with(".pcf.gz")) continue;
    auto unpacked = Gunzip(ReadHostBytes(entry.path()), kMaxSourceBytes);
    ASSERT_TRUE(unpacked) << entry.path();
    auto read = ReadPcf(*unpacked);
    if (!read) continue;
    const SourceFont& source = *read;
    ++fonts;
    ImportOptions options;
    options.Kind = DefaultKindFor(source);
    options = DefaultPlacement(options);
    std::array<ImportSummary, 2> summaries;
    for (FitStart start : {FitStart::Baseline, FitStart::FewestMoves}) {
      options.Start = start;
      std::vector<uint8_t> image(kFontImageSize, 0);
      summaries[static_cast<std::size_t>(start)] =
          PlaceGlyphs(source, options, FontImageBytes(image.data(), kFontImageSize));
    }
    const auto& [old, now] = summaries;
    EXPECT_EQ(old.Placed, now.Placed);
    for (auto [tally, summary] : {std::pair{&fromBaseline, &old}, std::pair{&fromFewest, &now}}) {
      tally->Placed += summary->Placed;
      tally->LostInk += summary->Cropped;
      tally->Moved += summary->Fitted;
    }
    fontsLosingLess += now.Cropped < old.Cropped ? 1 : 0;
    fontsLosingMore += now.Cropped > old.Cropped ? 1 : 0;
  }
  std::cout << fonts << " X fonts, " << fromFewest.Placed
            << " glyphs placed; lost ink: " << fromBaseline.LostInk << " from the baseline, "
            << fromFewest.LostInk << " from the start of fewest moves (" << fontsLosingLess
            << " fonts lose less, " << fontsLosingMore << " more); moved: " << fromBaseline.Moved
            << " and " << fromFewest.Moved << "\n";
  EXPECT_GE(fonts, 300);
  EXPECT_LE(fromFewest.LostInk, fromBaseline.LostInk);
  EXPECT_LT(fromFewest.Moved, fromBaseline.Moved);
}

}  // namespace
}  // namespace kaldir
