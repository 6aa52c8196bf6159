// The installed program: `cmake --install` into a temporary prefix, and the Debian package that
// CPack makes from the same rules, checked file by file; in CI (as root on a machine that is
// thrown away) the package is also installed with apt-get, used, and removed again.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap_text.hpp"
#include "support/host_folder.hpp"
#include "support/process_runner.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;
using testing::HostFolder;
using testing::InCi;
using testing::OnPath;
using testing::ReadHostFile;

// Every file an installation holds, below its prefix, and whether it is a program.
struct InstalledFile {
  const char* Path;
  // Compared with the execute permission for others, so a program without it and a data file with
  // it both fail.
  bool Program;
};
// The one list behind the prefix, package and removal checks; a newly installed file must be added
// here or the exact comparisons fail.
const InstalledFile kInstalledFiles[] = {
    {"bin/kaldir", true},
    {"bin/kaldir-font", true},
    {"bin/kaldir-script", true},
    {"share/applications/kaldir.desktop", false},
    {"share/icons/hicolor/256x256/apps/kaldir.png", false},
    {"share/icons/hicolor/scalable/apps/kaldir.svg", false},
    {"share/man/man1/kaldir.1.gz", false},
    {"share/man/man1/kaldir-font.1.gz", false},
    {"share/man/man1/kaldir-script.1.gz", false},
    {"share/doc/kaldir/README.md.gz", false},
    {"share/doc/kaldir/changelog.gz", false},
    {"share/doc/kaldir/copyright", false},
    {"share/doc/kaldir/docs/editing-session.gif", false},
    {"share/doc/kaldir/docs/main-screen.png", false},
    {"share/doc/kaldir/docs/web-page.png", false},
};

// The prefix is put in front as plain text, so it must bring its own slash: "./usr/" gives
// "./usr/bin/kaldir", and "" gives paths relative to the prefix.
std::set<std::string> ExpectedFiles(const std::string& prefix) {
  std::set<std::string> files;
  for (const InstalledFile& file : kInstalledFiles) files.insert(prefix + file.Path);
  return files;
}

// Runs a program with the scratch folder and a time limit; callers that need a changed environment
// use RunProgram with their own options instead.
testing::ProgramRun RunTool(const std::vector<std::string>& argv, const fs::path& scratch,
                            std::chrono::seconds limit = std::chrono::seconds(120)) {
  testing::ProgramOptions options;
  options.Limit = limit;
  return testing::RunProgram(argv, scratch, options);
}

// A picture as 0xRRGGBB, row by row.
struct Rgb {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};

// Returns a picture of size 0 x 0 when the file cannot be read: width and height are set only
// after both libpng steps succeeded, so callers must check the size before they index pixels.
Rgb ReadPng(const fs::path& path) {
  Rgb picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
  // Asks libpng to convert whatever the file stores to three bytes a pixel, which the loop below
  // relies on.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without padding, matching the buffer size computed above.
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) return picture;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    // The bytes 00, AA, AA become 0x00AAAA; the top byte stays 0.
    picture.Pixels.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
  }
  return picture;
}

// Paints the SVG's rectangles (all the icon is made of) in document order.
Rgb PaintSvg(const std::string& svg) {
  Rgb picture;
  std::smatch size;
  // Needs width directly followed by height in the svg tag; otherwise the picture stays empty and
  // the size check in the test fails.
  if (!std::regex_search(svg, size, std::regex(R"re(<svg[^>]* width="(\d+)" height="(\d+)")re"))) {
    return picture;
  }
  picture.Width = std::stoi(size[1]);
  picture.Height = std::stoi(size[2]);
  // No 24-bit colour equals 0xFFFFFFFF, so a pixel that no rectangle covers differs from whatever
  // the PNG has there.
  picture.Pixels.assign(static_cast<std::size_t>(picture.Width) * picture.Height, 0xFFFFFFFF);
  const std::regex rect(
      R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="#([0-9A-Fa-f]{6})"/>)re");
  // The iterator refers to both the text and the expression, so they must outlive the loop. Later
  // rectangles paint over earlier ones, as SVG does.
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator();
       ++it) {
    const int x0 = std::stoi((*it)[1]);
    const int y0 = std::stoi((*it)[2]);
    const int width = std::stoi((*it)[3]);
    const int height = std::stoi((*it)[4]);
    const uint32_t fill = static_cast<uint32_t>(std::stoul((*it)[5], nullptr, 16));
    // Clips at the picture's edge: in a height of 256, a rectangle at y = 250 that is 20 high
    // paints rows 250 to 255.
    for (int y = y0; y < std::min(y0 + height, picture.Height); ++y) {
      for (int x = x0; x < std::min(x0 + width, picture.Width); ++x) {
        picture.Pixels[static_cast<std::size_t>(y) * picture.Width + x] = fill;
      }
    }
  }
  return picture;
}

// The key=value lines of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> DesktopEntry(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::stringstream lines(text);
  bool inGroup = false;
  for (std::string line; std::getline(lines, line);) {
    // A group header switches collecting on or off, so an Exec line in a later group cannot
    // overwrite the main one.
    if (!line.empty() && line[0] == '[') inGroup = line == "[Desktop Entry]";
    // Splits at the first equals sign, so a value may contain more of them.
    const std::size_t equals = line.find('=');
    if (inGroup && equals != std::string::npos)
      keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// Gtest makes a new fixture object for each test, so tests share no scratch folder and can run in
// whatever order.
class InstallTest : public ::testing::Test {
 protected:
  // Installs this build tree into a fresh prefix in the scratch folder, which it returns.
  fs::path InstallIntoPrefix() {
    const fs::path prefix = Scratch.Path / "prefix";
    const testing::ProgramRun install = RunTool(
        {KALDIR_CMAKE, "--install", KALDIR_BUILD_DIR, "--prefix", prefix.string()}, Scratch.Path);
    // ASSERT macros need a function that returns void, so this only records the failure; callers
    // stop by asserting HasFailure() afterwards.
    EXPECT_EQ(install.ExitCode, 0) << install.Err;
    return prefix;
  }

  HostFolder Scratch;
};

TEST_F(InstallTest, InstallsThePartsOfTheProgramIntoAPrefix) {
  const fs::path prefix = InstallIntoPrefix();
  ASSERT_FALSE(HasFailure());

  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
    // Takes in whatever is not a folder, so a stray file fails the comparison just as a missing
    // one does.
    if (!entry.is_directory()) found.insert(fs::relative(entry.path(), prefix).string());
  }
  EXPECT_EQ(found, ExpectedFiles(""));
  for (const InstalledFile& file : kInstalledFiles) {
    SCOPED_TRACE(file.Path);
    const fs::perms perms = fs::status(prefix / file.Path).permissions();
    EXPECT_EQ((perms & fs::perms::others_exec) != fs::perms::none, file.Program);
    // Files installed by root are used by other accounts, which need the read permission.
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none);
  }

  // The programs run from where they were installed.
  const testing::ProgramRun help = RunTool({(prefix / "bin/kaldir-font").string(), "--help"},
                                           Scratch.Path, std::chrono::seconds(20));
  EXPECT_EQ(help.ExitCode, 0) << help.Err;
  EXPECT_NE(help.Out.find("kaldir-font"), std::string::npos);
  const testing::ProgramRun version = RunTool({(prefix / "bin/kaldir").string(), "--version"},
                                              Scratch.Path, std::chrono::seconds(20));
  EXPECT_EQ(version.ExitCode, 0);
  // Compares the whole output, line end included, so an extra line fails as well.
  EXPECT_EQ(version.Out, std::string("kaldir ") + KALDIR_VERSION + "\n");

  const std::map<std::string, std::string> entry =
      DesktopEntry(ReadHostFile(prefix / "share/applications/kaldir.desktop"));
  EXPECT_EQ(entry.at("Type"), "Application");
  EXPECT_EQ(entry.at("Name"), "KALDIR");
  EXPECT_EQ(entry.at("Exec"), "kaldir %f");
  EXPECT_EQ(entry.at("Icon"), "kaldir");
  EXPECT_EQ(entry.at("Terminal"), "false");
  // The semicolon put in front lets the first category match too: "Graphics;" becomes
  // ";Graphics;", while "2DGraphics;" alone does not match.
  EXPECT_NE((";" + entry.at("Categories")).find(";Graphics;"), std::string::npos);
  // In CI the validator is run even when it is not on the path, so a missing tool becomes a
  // failure there and not a silent gap.
  if (OnPath("desktop-file-validate") || InCi()) {
    const testing::ProgramRun valid =
        RunTool({"desktop-file-validate", (prefix / "share/applications/kaldir.desktop").string()},
                Scratch.Path);
    EXPECT_EQ(valid.ExitCode, 0) << valid.Out << valid.Err;
    // Remarks that leave the exit code at 0 still count as failures.
    EXPECT_EQ(valid.Out + valid.Err, "");
  }
}

// What gzip -dc makes of a file; empty when it cannot.
std::string Gunzip(const fs::path& file, const fs::path& scratch) {
  // With -c the result goes to standard output and the installed file stays as it is.
  const testing::ProgramRun run = RunTool({"gzip", "-dc", file.string()}, scratch);
  EXPECT_EQ(run.ExitCode, 0) << file << ": " << run.Err;
  return run.Out;
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  // A line end at the very end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST_F(InstallTest, TheDocumentationIsCompressedLicensedAndLinksOnlyToWhatIsInstalled) {
  const fs::path prefix = InstallIntoPrefix();
  ASSERT_FALSE(HasFailure());
  const fs::path doc = prefix / "share/doc/kaldir";
  const fs::path source = KALDIR_SOURCE_DIR;
  // Compressed with gzip -9n: no name and no time in the header, so builds are reproducible.
  for (const char* packed : {"README.md.gz", "changelog.gz"}) {
    SCOPED_TRACE(packed);
    const std::string bytes = ReadHostFile(doc / packed);
    // A gzip header has 10 bytes; the checks below index into it, so a shorter file must stop the
    // test here.
    ASSERT_GT(bytes.size(), 10u);
    // The two gzip magic bytes, then 8 for the deflate method.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x1F\x8B\x08", 3));
    // Bit 3 of the flag byte says that the original file name follows the header.
    EXPECT_EQ(bytes[3] & 0x08, 0) << "a file name in the header";
    // Bytes 4 to 7 hold the modification time, where zero means none. The length is given because
    // a plain literal would end at its first null.
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "a time in the header";
  }
  const std::string readme = Gunzip(doc / "README.md.gz", Scratch.Path);
  EXPECT_EQ(readme, ReadHostFile(source / "README.md"));
  EXPECT_EQ(Lines(Gunzip(doc / "changelog.gz", Scratch.Path)).at(0),
            std::string("kaldir (") + KALDIR_VERSION + ") unstable; urgency=medium");

  // Every picture the README shows is installed beside it.
  int pictures = 0;
  // Matches Markdown images and captures the target: "![Screen](docs/main-screen.png)" yields
  // "docs/main-screen.png".
  const std::regex link(R"re(!\[[^\]]*\]\(([^)]+)\))re");
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), link);
       it != std::sregex_iterator(); ++it, ++pictures) {
    const std::string target = (*it)[1];
    EXPECT_TRUE(fs::is_regular_file(doc / target)) << target;
    // Comparing with the source tree catches an outdated copy, which the existence check would let
    // pass.
    EXPECT_EQ(ReadHostFile(doc / target), ReadHostFile(source / target)) << target;
  }
  // Guards against an empty pass: if the expression matched nothing, the loop would check nothing.
  EXPECT_GE(pictures, 2);

  // The copyright file in Debian's machine-readable form, its licence the text of LICENSE.
  const std::vector<std::string> copyright = Lines(ReadHostFile(doc / "copyright"));
  ASSERT_FALSE(copyright.empty());
  EXPECT_EQ(copyright[0],
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  // Matches whole lines, so "License: Expat" is not found inside a longer one.
  const auto has = [&](const std::string& line) {
    return std::find(copyright.begin(), copyright.end(), line) != copyright.end();
  };
  EXPECT_TRUE(has("Files: *"));
  EXPECT_TRUE(has("Copyright: 2026 The KALDIR developers"));
  EXPECT_TRUE(has("License: Expat"));
  std::string licence;  // the stand-alone License paragraph, unfolded
  bool inLicence = false;
  for (std::size_t i = 0; i < copyright.size(); ++i) {
    // The same line also occurs inside a Files paragraph; the stand-alone one is told apart by the
    // empty line before it.
    if (copyright[i] == "License: Expat" && i > 0 && copyright[i - 1].empty()) {
      inLicence = true;
    } else if (inLicence && !copyright[i].empty() && copyright[i][0] == ' ') {
      // Undoes the Debian folding: a line " ." stands for an empty line, and other lines lose
      // their one leading space.
      licence += (copyright[i] == " ." ? "" : copyright[i].substr(1)) + "\n";
    } else if (inLicence) {
      // The first line without a leading space ends the paragraph, so later paragraphs do not get
      // into the text.
      break;
    }
  }
  const std::string licenseFile = ReadHostFile(source / "LICENSE");
  // With start position 0, rfind tests for a prefix and does not search the rest of the text.
  EXPECT_EQ(licenseFile.rfind("MIT License\n\nCopyright (c) 2026 The KALDIR developers\n", 0), 0u);
  const std::size_t permission = licenseFile.find("Permission is hereby granted");
  ASSERT_NE(permission, std::string::npos);
  // The unfolded text ends in exactly one line end, so LICENSE must do so too.
  EXPECT_EQ(licence, licenseFile.substr(permission));
}

TEST_F(InstallTest, TheIconShowsTheLetterKOfTheProgramsFontTheSameInBothFiles) {
  const fs::path prefix = InstallIntoPrefix();
  ASSERT_FALSE(HasFailure());
  const Rgb png = ReadPng(prefix / "share/icons/hicolor/256x256/apps/kaldir.png");
  // ReadPng reports failure as size 0; stopping here keeps the pixel indexing below within bounds.
  ASSERT_EQ(png.Width, 256);
  ASSERT_EQ(png.Height, 256);
  const Rgb svg = PaintSvg(ReadHostFile(prefix / "share/icons/hicolor/scalable/apps/kaldir.svg"));
  EXPECT_EQ(svg.Width, 256);
  EXPECT_TRUE(svg.Pixels == png.Pixels) << "the SVG and the PNG differ";

  // The glyph stands on the cyan of the editor's enlarged grid: the cyan's bounding box is
  // the 8 x 8 grid, and each cell is black where the screen font's K has ink.
  constexpr uint32_t kCyan = 0x00AAAA;
  // The limits start inside out, so the first cyan pixel sets all four. With no cyan, left stays
  // 256 and right stays -1, and the assertion after the loop stops the test.
  int left = png.Width, top = png.Height, right = -1, bottom = -1;
  for (int y = 0; y < png.Height; ++y) {
    for (int x = 0; x < png.Width; ++x) {
      if (png.Pixels[static_cast<std::size_t>(y) * png.Width + x] != kCyan) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GT(right, left);
  // The box spans the whole grid only while the glyph leaves some cyan in the outermost rows and
  // columns. A box 192 pixels wide would make cells of 24.
  const double cellWidth = (right - left + 1) / 8.0;
  const double cellHeight = (bottom - top + 1) / 8.0;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      SCOPED_TRACE("cell " + std::to_string(column) + ", " + std::to_string(row));
      // Samples the middle of the cell, away from its borders: with cells of 24 pixels, column 2
      // is read 60 pixels right of the left edge.
      const int x = left + static_cast<int>((column + 0.5) * cellWidth);
      const int y = top + static_cast<int>((row + 0.5) * cellHeight);
      // The font has 8 bytes a glyph, one for each row, with the leftmost pixel in the top bit.
      // 'K' is 75, so its row 3 is byte 603, and column 2 tests 0x20.
      const bool ink = (BuiltinFont['K' * 8 + row] & (0x80 >> column)) != 0;
      EXPECT_EQ(png.Pixels[static_cast<std::size_t>(y) * png.Width + x], ink ? 0u : kCyan);
    }
  }
}

TEST_F(InstallTest, TheManualPagesRenderWithoutWarnings) {
  if (!OnPath("man")) {
    if (InCi()) FAIL() << "man is missing; the set-up installs it";
    GTEST_SKIP() << "man is not installed";
  }
  for (const char* page : {"kaldir", "kaldir-font", "kaldir-script"}) {
    SCOPED_TRACE(page);
    // Takes the pages from the build tree, so this test needs no installation.
    const fs::path file = fs::path(KALDIR_BUILD_DIR) / "packaging" / (std::string(page) + ".1.gz");
    testing::ProgramOptions options;
    // A fixed width and locale keep line breaks and characters the same on different machines, as
    // the checks below match the rendered text.
    options.Environment = testing::EnvironmentWith("MANWIDTH", "80");
    options.Environment->push_back("LC_ALL=C.UTF-8");
    const testing::ProgramRun run = testing::RunProgram(
        {"man", "--warnings", "-E", "UTF-8", "-l", file.string()}, Scratch.Path, options);
    EXPECT_EQ(run.ExitCode, 0);
    // Warnings go to the error stream and need not change the exit code, so the stream must be
    // empty.
    EXPECT_EQ(run.Err, "");
    std::string upper = page;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // The page header shows the name in capitals, as in "KALDIR-FONT(1)"; toupper leaves the
    // hyphen alone.
    EXPECT_EQ(run.Out.rfind(upper + "(1)", 0), 0u) << run.Out.substr(0, 200);
    EXPECT_TRUE(std::regex_search(run.Out, std::regex("\nNAME\n +" + std::string(page) + " +- ")))
        << run.Out.substr(0, 300);
    EXPECT_NE(run.Out.find("\nSYNOPSIS\n"), std::string::npos);
  }
}

// Builds the Debian package from this build tree with CPack, or takes the one named by
// KALDIR_PACKAGE (tools/package.sh builds one in the release tree).
fs::path BuildPackage(const fs::path& scratch) {
  // A given package is returned without building or checking it here; the tests then examine that
  // file.
  if (const char* given = std::getenv("KALDIR_PACKAGE")) return given;
  const testing::ProgramRun cpack =
      RunTool({KALDIR_CPACK, "--config", std::string(KALDIR_BUILD_DIR) + "/CPackConfig.cmake", "-G",
               "DEB", "-B", (scratch / "package").string()},
              scratch);
  EXPECT_EQ(cpack.ExitCode, 0) << cpack.Out << cpack.Err;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch / "package")) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  // A function with a result cannot use FAIL, so the failure is recorded and an empty path
  // returned, which callers assert against.
  ADD_FAILURE() << "cpack made no .deb: " << cpack.Out;
  return {};
}

std::string Architecture(const fs::path& scratch) {
  std::string arch = RunTool({"dpkg", "--print-architecture"}, scratch).Out;
  while (!arch.empty() && arch.back() == '\n') arch.pop_back();
  return arch;
}

TEST_F(InstallTest, TheDebianPackageHoldsTheFilesAndDependsOnTheLibrariesItLinks) {
  // The first tool reads the package; the second finds the library dependencies when the package
  // is built.
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
    if (!OnPath(tool)) {
      if (InCi()) FAIL() << tool << " is missing; the set-up installs it";
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  const fs::path deb = BuildPackage(Scratch.Path);
  ASSERT_FALSE(deb.empty());
  const std::string arch = Architecture(Scratch.Path);
  EXPECT_EQ(deb.filename().string(), std::string("kaldir_") + KALDIR_VERSION + "_" + arch + ".deb");

  // dpkg-deb -c lists like tar -tv: the path is the last field.
  const testing::ProgramRun contents = RunTool({"dpkg-deb", "-c", deb.string()}, Scratch.Path);
  ASSERT_EQ(contents.ExitCode, 0) << contents.Err;
  std::set<std::string> files;
  std::stringstream lines(contents.Out);
  for (std::string line; std::getline(lines, line);) {
    // The first character of the mode is 'd' for a folder; folders are left out, as they are in
    // the installed file list.
    if (line.empty() || line[0] == 'd') continue;
    // Cutting at the last space works because no installed path contains one.
    files.insert(line.substr(line.rfind(' ') + 1));
    // The files must belong to root, not to the account that built the package.
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }
  EXPECT_EQ(files, ExpectedFiles("./usr/"));

  // Asks for a single field, which dpkg-deb prints without its name; the line end is cut off for
  // exact comparison.
  const auto field = [&](const char* name) {
    std::string value = RunTool({"dpkg-deb", "-f", deb.string(), name}, Scratch.Path).Out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  EXPECT_EQ(field("Package"), "kaldir");
  EXPECT_EQ(field("Version"), KALDIR_VERSION);
  EXPECT_EQ(field("Architecture"), arch);
  EXPECT_EQ(field("Section"), "graphics");
  // Each library the programs link, found by dpkg-shlibdeps, with a lowest version.
  std::map<std::string, std::string> depends;
  std::stringstream entries(field("Depends"));
  for (std::string entry; std::getline(entries, entry, ',');) {
    // Entries after the first start with a space, as the text is split at commas alone.
    entry.erase(0, entry.find_first_not_of(' '));
    const std::size_t space = entry.find(' ');
    // An entry "zlib1g (>= N)" is stored as "zlib1g" with "(>= N)"; one without a version is
    // stored with an empty text and fails the check below.
    depends[entry.substr(0, space)] = space == std::string::npos ? "" : entry.substr(space + 1);
  }
  for (const char* package :
       {"libc6", "libstdc++6", "libsdl2-2.0-0", "libpng16-16", "zlib1g", "libgif7"}) {
    SCOPED_TRACE(package);
    // Stops before the lookup with [], which would add an empty entry for a missing name. Further
    // dependencies beyond this list are allowed.
    ASSERT_EQ(depends.count(package), 1u) << field("Depends");
    EXPECT_EQ(depends[package].rfind("(>= ", 0), 0u) << depends[package];
  }
}

TEST_F(InstallTest, ThePackagesDescriptionIsWrappedAndLintianFindsNoError) {
  if (!OnPath("dpkg-deb")) {
    if (InCi()) FAIL() << "dpkg-deb is missing; the set-up installs it";
    GTEST_SKIP() << "dpkg-deb is not installed";
  }
  const fs::path deb = BuildPackage(Scratch.Path);
  ASSERT_FALSE(deb.empty());
  const std::vector<std::string> description =
      Lines(RunTool({"dpkg-deb", "-f", deb.string(), "Description"}, Scratch.Path).Out);
  // The first line is the short summary, so at least two lines of longer description must follow.
  ASSERT_GE(description.size(), 3u);
  for (const std::string& line : description) EXPECT_LE(line.size(), 80u) << line;

  if (!OnPath("lintian")) {
    if (InCi()) FAIL() << "lintian is missing; the set-up installs it";
    GTEST_SKIP() << "lintian is not installed";
  }
  // A display limit of 0 lifts the cap on repeated tags, so no error is cut from the listing.
  const testing::ProgramRun lintian = RunTool({"lintian", "--tag-display-limit", "0", deb.string()},
                                              Scratch.Path, std::chrono::seconds(300));
  for (const std::string& line : Lines(lintian.Out)) {
    // Lintian marks errors with "E: "; lines with other marks, such as warnings, pass.
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  }
  // Lintian ends with 0 where it found nothing worse than warnings.
  EXPECT_EQ(lintian.ExitCode, 0) << lintian.Out << lintian.Err;
}

// Changes the machine's own package state, so the order matters: make sure no kaldir is there,
// install, use, remove, and then check that nothing stayed behind.
TEST_F(InstallTest, ThePackageInstallsWorksAndRemovesWithApt) {
  if (!InCi() || geteuid() != 0) GTEST_SKIP() << "installs system-wide: only as root in CI";
  // An installed package reports "install ok installed". One removed with its settings kept
  // reports "deinstall ok config-files", which does not match, so the test goes on.
  if (RunTool({"dpkg-query", "-W", "-f=${Status}", "kaldir"}, Scratch.Path).Out.find("installed") !=
      std::string::npos) {
    GTEST_SKIP() << "a kaldir package is installed already; it is left alone";
  }
  const fs::path deb = BuildPackage(Scratch.Path);
  ASSERT_FALSE(deb.empty());
  testing::ProgramOptions apt;
  // Must exceed the 120 seconds that apt-get may wait for the package lock, or the run could be
  // cut off before the installation begins.
  apt.Limit = std::chrono::seconds(300);
  // Keeps package set-up from stopping at a question nobody answers.
  apt.Environment = testing::EnvironmentWith("DEBIAN_FRONTEND", "noninteractive");
  const testing::ProgramRun install = testing::RunProgram(
      {"apt-get", "install", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", deb.string()},
      Scratch.Path, apt);
  ASSERT_EQ(install.ExitCode, 0) << install.Out << install.Err;

  const testing::ProgramRun help = RunTool({"/usr/bin/kaldir-font", "--help"}, Scratch.Path);
  EXPECT_EQ(help.ExitCode, 0) << help.Err;
  const testing::ProgramRun where = RunTool({"man", "-w", "kaldir-font"}, Scratch.Path);
  // With -w, man prints where it found the page, which shows that the page is on the normal search
  // path.
  EXPECT_EQ(where.Out, "/usr/share/man/man1/kaldir-font.1.gz\n") << where.Err;
  EXPECT_TRUE(fs::exists("/usr/share/applications/kaldir.desktop"));
  EXPECT_TRUE(fs::exists("/usr/share/icons/hicolor/256x256/apps/kaldir.png"));

  const testing::ProgramRun remove = testing::RunProgram(
      {"apt-get", "remove", "-y", "-q", "-o", "DPkg::Lock::Timeout=120", "kaldir"}, Scratch.Path,
      apt);
  EXPECT_EQ(remove.ExitCode, 0) << remove.Out << remove.Err;
  for (const InstalledFile& file : kInstalledFiles) {
    EXPECT_FALSE(fs::exists(fs::path("/usr") / file.Path)) << file.Path;
  }
  // The file checks above would not notice an empty folder left behind.
  EXPECT_FALSE(fs::exists("/usr/share/doc/kaldir"));
  // "ii" marks a package that is wanted and installed. After removal dpkg-query prints another
  // state or nothing, and both pass.
  EXPECT_EQ(RunTool({"dpkg-query", "-W", "-f=${db:Status-Abbrev}", "kaldir"}, Scratch.Path)
                .Out.rfind("ii", 0),
            std::string::npos);
}

}  // namespace
}  // namespace kaldir
