#include "convert/pcf.hpp"

#include <gtest/gtest.h>

#include "convert/convert_harness.hpp"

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

  // Imports `source` into a new font file; the run, and the font file's bytes in `font`.
  ToolRun ImportIntoNew(const std::string& source, std::vector<uint8_t>& font,
                        const std::vector<std::string>& extra = {}) {
    const std::string path = Path("imported.fnt");
    fs::remove(path);
    EXPECT_EQ(RunTool({"new", path}).ExitCode, 0);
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

// Our reader against pcf2bdf and our BDF reader, on every X font of the machine: the same
// glyphs in the same cells, or the same refusal.
TEST_F(PcfTest, EveryXFontImportsAsPcf2bdfsBdfOfItDoes) {
  KALDIR_REQUIRE(testing::OnPath("pcf2bdf"), "pcf2bdf");
  KALDIR_REQUIRE(fs::exists(fs::path(kXMiscFonts) / "10x20-ISO8859-1.pcf.gz"), "xfonts-base");
  int imported = 0;
  int fonts = 0;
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
    const ToolRun pcf = ImportIntoNew(entry.path(), viaPcf);
    const ToolRun bdf = ImportIntoNew(Path("x.bdf"), viaBdf);
    ASSERT_EQ(pcf.ExitCode, bdf.ExitCode) << pcf.Err << bdf.Err;
    EXPECT_EQ(viaPcf, viaBdf);
    if (pcf.ExitCode == 0) {
      ++imported;
      EXPECT_NE(pcf.Out.find("(pcf, codes 0-255)"), std::string::npos) << pcf.Out;
    }
  }
  EXPECT_GE(fonts, 300);
  EXPECT_GE(imported, fonts - 5);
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
    const ToolRun run = ImportIntoNew(PatternPcf(flags), font, {"--align", "left"});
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

}  // namespace
}  // namespace kaldir
