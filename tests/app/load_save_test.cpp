/*
 * Drives LoadFont and SaveFont with queued keystrokes and compares the editor state, the screen
 * pixels and the files on the host with what each outcome should leave. A test prepares files in
 * the folder of its own EditorRun, queues the whole answer to the prompt, and then calls the
 * command; the keys have to come first, since a command that finds the queue empty ends the
 * program. The screen is judged by sampling pixels, so tests paint the grids or the read-outs
 * beforehand to tell a cleared area from one that was left alone. Throughout, FontPath follows the
 * name entered even when the command fails, whereas FontName moves on only with success.
 */
#include "app/load_save.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/glyph_views.hpp"
#include "app/load_save_fixture.hpp"
#include "app/main_screen.hpp"
#include "graphics/bitmap_text.hpp"
#include "util/text_utils.hpp"

namespace kaldir {
namespace {

using testing::CellsShow;
using testing::EditorRun;
using testing::Fill;
using testing::FolderEntries;
using testing::kKeyBackspace;
using testing::kKeyEnter;
using testing::kKeyEsc;
using testing::PatternBytes;
using testing::ReadHostBytes;
using testing::Repeat;
using testing::Untouched;
using testing::WriteHostFile;

constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightCyan = 11;
// Serves both as the ink of error messages and as the colour of both table frames while the table
// is active.
constexpr uint8_t kLightRed = 12;
constexpr char kBlock = '\xDB';  // a full block, all ink

// Queues Backspaces for the text already in the field, the name and Enter.
void EnterName(EditorRun& run, std::size_t erase, const std::string& name) {
  // The prompt opens with its offered text in the field, so erase has to be that text's length: 11
  // for the default ORBALON.FNT, 0 on a first save, and the length of FontPath later on. With too
  // few, the rest of the old text would stay in front of the new name.
  for (std::size_t i = 0; i < erase; ++i) run.Keys().Char(kKeyBackspace);
  run.Keys().Type(name);
  run.Keys().Char(kKeyEnter);
}

std::string Padded(const std::string& text, std::size_t width) {
  // Text that already fills the width comes back uncut; the test also keeps the unsigned
  // subtraction from wrapping. "FontFile saved" has 14 characters, so a width of 30 adds 16
  // blanks.
  return text.size() >= width ? text : text + Repeat(width - text.size(), ' ');
}

::testing::AssertionResult StatusShows(EditorRun& run, const std::string& message, uint8_t colour) {
  // Covers 50 cells: 30 for the message and its blanks, then 20 in which each pixel must be colour
  // 0. Remains of a longer message or of earlier drawing therefore fail the check.
  return CellsShow(run.Adapter(), 184, 45, Padded(message, 30) + Untouched(20), 0, colour);
}

::testing::AssertionResult FieldShows(EditorRun& run, const std::string& fontPath) {
  // The blanks up to 50 cells catch the tail of a longer path shown before. A path beyond 50 is
  // compared as far as the screen goes: from column 184 to 640 that is 57 cells.
  return CellsShow(run.Adapter(), 184, 60, Padded(fontPath, 50), 0, kCyan);
}

// The font name after "Font:", with the labels of its line left as they were.
::testing::AssertionResult FontNameShows(EditorRun& run, const std::string& fontName) {
  // The label's five cells end at column 222, where the 12 cells of the name begin; those end at
  // 318, short of the next label at 378. Each check runs only if the one before passed, so the
  // first mismatch is the one reported.
  auto result = CellsShow(run.Adapter(), 182, 230, "Font:", 0, 7);
  if (result) result = CellsShow(run.Adapter(), 222, 230, Padded(fontName, 12), 0, kCyan);
  if (result) result = CellsShow(run.Adapter(), 378, 230, "ASCII:", 0, 7);
  return result;
}

// The colours of the character table's inner and outer frame, sampled on their top edges.
std::pair<uint8_t, uint8_t> TableFrameColours(EditorRun& run) {
  // The inner frame comes first. An active table gives light red for both; while a prompt is open
  // the pair is 7 and 0.
  return {run.PixelAtRow(320, 90), run.PixelAtRow(320, 87)};
}

// Fills both grids with cyan cells, as the main loop shows an empty glyph pair.
void ShowEmptyGrids(EditorRun& run) { ShowGrids(run.Ed(), HeaderGlyph{}, TextGlyph{}, 65, kCyan); }

// The colour of the grid cells' corners and of the grids' code read-out, when they all agree;
// 255 otherwise.
uint8_t GridColour(EditorRun& run) {
  // A mix of colours means the grids were redrawn or cleared in part. The 255 returned then equals
  // neither 0 (cleared) nor kCyan (left alone), the two values the tests expect, so it fails
  // either comparison.
  const uint8_t colours[] = {run.PixelAtRow(146, 366), run.PixelAtRow(241, 429),
                             run.PixelAtRow(334, 302), run.PixelAtRow(493, 429)};
  for (uint8_t colour : colours) {
    if (colour != colours[0]) return 255;
  }
  return colours[0];
}
// With ink and background both 0, the three cells must be wholly black, whatever the shape of the
// glyph.
bool GridReadoutBlank(EditorRun& run) { return CellsShow(run.Adapter(), 426, 230, "   ", 0, 0); }

// Loads `name` from the program folder with a fresh run, so that a later failure has a name and
// a message to keep.
void LoadFirst(EditorRun& run, const std::string& name, const std::vector<uint8_t>& content) {
  // The name must be upper case and at most 12 characters, and the content kFontImageSize bytes
  // long, or the comparisons at the end fail.
  WriteHostFile(run.ProgramFolder() / name, content);
  // Erases the 11 characters of ORBALON.FNT, which the prompt offers as long as the run has no
  // font path; hence the need for a fresh run.
  EnterName(run, 11, name);
  LoadFont(run.Ed());
  // A failed ASSERT leaves this helper but not the test that called it, which then carries on with
  // a run that is not set up.
  ASSERT_EQ(run.State().FontName.Str(), name);
  ASSERT_EQ(run.ImageBytes(), content);
}

TEST(FileNamePartTest, TakesUpTo12CharactersAfterTheLastBackslash) {
  struct Case {
    const char* Path;
    const char* Name;
  };
  // Without a backslash the whole path counts as the name, drive letter included. A long name
  // loses its end, extension and all: VERYLONGFONTNAME.FNT keeps its first 12 characters,
  // VERYLONGFONT.
  const Case cases[] = {
      {"A:\\FONTS\\SMALL.FNT", "SMALL.FNT"},
      {"C:SMALL.FNT", "C:SMALL.FNT"},
      {"ORBALON.FNT", "ORBALON.FNT"},
      {"..\\FONTS\\MYFONT", "MYFONT"},
      {"\\X.FNT", "X.FNT"},
      {"C:\\VERYLONGFONTNAME.FNT", "VERYLONGFONT"},
      {"C:\\FONTS\\", ""},
      {"\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(FileNamePart(Text(c.Path)).Str(), c.Name);
  }
}

TEST(LoadSaveTest, PromptOffersTheDefaultOnlyToLoadAndDeactivatesTheTable) {
  struct Case {
    const char* Name;
    void (*Command)(Editor&);
    std::string Field;
  };
  const Case cases[] = {
      {"load", LoadFont, "ORBALON.FNT" + Fill(39)},
      {"save", SaveFont, Fill(50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    EXPECT_EQ(TableFrameColours(run), std::make_pair(kLightRed, kLightRed));
    // No keys are queued, so the program ends inside the prompt and leaves its screen.
    EXPECT_TRUE(run.Halted(c.Command));
    // The field is 50 cells wide: 11 of default name and 39 of filler for a load, 50 of filler for
    // a save. The extra untouched cell shows that it stops there.
    EXPECT_TRUE(CellsShow(run.Adapter(), 184, 60, c.Field + Untouched(1), 0, kLightCyan));
    EXPECT_EQ(TableFrameColours(run), std::make_pair(uint8_t{7}, uint8_t{0}));
  }
}

TEST(LoadSaveTest, FirstLoadReadsTheDefaultFile) {
  EditorRun run;
  const auto content = PatternBytes(kFontImageSize, 5);
  WriteHostFile(run.ProgramFolder() / "ORBALON.FNT", content);
  // Paints the grids cyan so that colour 0 after the load proves they were cleared, not merely
  // never drawn.
  ShowEmptyGrids(run);
  run.Keys().Char(kKeyEnter);
  LoadFont(run.Ed());
  EXPECT_EQ(run.ImageBytes(), content);
  EXPECT_EQ(run.State().FontPath.Str(), "ORBALON.FNT");
  EXPECT_EQ(run.State().FontName.Str(), "ORBALON.FNT");
  EXPECT_TRUE(StatusShows(run, "FontFile loaded", kCyan));
  EXPECT_TRUE(FieldShows(run, "ORBALON.FNT"));
  EXPECT_TRUE(FontNameShows(run, "ORBALON.FNT"));
  EXPECT_EQ(GridColour(run), 0);
  EXPECT_TRUE(GridReadoutBlank(run));
  EXPECT_EQ(TableFrameColours(run), std::make_pair(kLightRed, kLightRed));
  // The load has given back each block it took, apart from the font image itself.
  EXPECT_EQ(run.BlocksBesidesImage(), 0u);
}

TEST(LoadSaveTest, LoadOutcomes) {
  enum class Kind { Bytes, Missing, ReadOnly, Folder };
  struct Case {
    const char* Name;
    Kind What;
    std::size_t Size;
    const char* Status;
    uint8_t Colour;
    bool Loaded;
  };
  const Case cases[] = {
      {"exactly one record", Kind::Bytes, 16384, "FontFile loaded", kCyan, true},
      {"a longer file loads its first record", Kind::Bytes, 20000, "FontFile loaded", kCyan, true},
      {"one byte short", Kind::Bytes, 16383, "Error reading FontFile", kLightRed, false},
      {"an empty file", Kind::Bytes, 0, "Error reading FontFile", kLightRed, false},
      {"a missing file", Kind::Missing, 0, "FontFile not found", kLightRed, false},
      {"a read-only file", Kind::ReadOnly, 16384, "FontFile not found", kLightRed, false},
      {"a folder of that name", Kind::Folder, 0, "FontFile not found", kLightRed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    // Seeds 1 and 9 give different patterns, so an image kept from the first load can be told from
    // one just read.
    const auto old = PatternBytes(kFontImageSize, 1);
    LoadFirst(run, "OLD.FNT", old);
    const auto content = PatternBytes(c.Size, 9);
    const auto target = run.ProgramFolder() / "ORBALON.FNT";
    if (c.What == Kind::Bytes || c.What == Kind::ReadOnly) WriteHostFile(target, content);
    // The file could be read, yet without write permission the load is expected to report it as
    // not found.
    if (c.What == Kind::ReadOnly) {
      std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    }
    if (c.What == Kind::Folder) std::filesystem::create_directory(target);
    ShowEmptyGrids(run);

    // Erases the seven characters of OLD.FNT left by the first load. The name is typed in lower
    // case and expected back in upper case.
    EnterName(run, 7, "orbalon.fnt");
    LoadFont(run.Ed());

    // The range over the content is built only for a successful load; for the files of 0 or 16383
    // bytes its end would lie past the vector. Of the 20000-byte file, the first 16384 bytes
    // count.
    const std::vector<uint8_t> expectedImage =
        c.Loaded ? std::vector<uint8_t>(content.begin(), content.begin() + kFontImageSize) : old;
    EXPECT_EQ(run.ImageBytes(), expectedImage);
    EXPECT_EQ(run.State().FontPath.Str(), "ORBALON.FNT");
    const std::string fontName = c.Loaded ? "ORBALON.FNT" : "OLD.FNT";
    EXPECT_EQ(run.State().FontName.Str(), fontName);
    EXPECT_TRUE(FontNameShows(run, fontName));
    EXPECT_TRUE(StatusShows(run, c.Status, c.Colour));
    EXPECT_TRUE(FieldShows(run, "ORBALON.FNT"));
    // Holds for the failures too: once a name has been entered, a load clears the grids even if
    // the old font stays.
    EXPECT_EQ(GridColour(run), 0);
    EXPECT_TRUE(GridReadoutBlank(run));
    EXPECT_EQ(TableFrameColours(run), std::make_pair(kLightRed, kLightRed));
    EXPECT_EQ(run.BlocksBesidesImage(), 0u);
  }
}

TEST(LoadSaveTest, TypedNamesSaveAndLoadBack) {
  struct Case {
    const char* Typed;
    const char* FontPath;
    const char* FontName;
    const char* HostFile;  // relative to the folder drive C: shows
  };
  const Case cases[] = {
      {"myfont", "MYFONT.FNT", "MYFONT.FNT", "KALDIR/MYFONT.FNT"},
      {"myfont.", "MYFONT.", "MYFONT.", "KALDIR/MYFONT."},
      {"..\\fonts\\myfont", "..\\FONTS\\MYFONT", "MYFONT", "fonts/MYFONT"},
      {"c:\\fonts\\small", "C:\\FONTS\\SMALL.FNT", "SMALL.FNT", "fonts/SMALL.FNT"},
      {"verylongfontname", "VERYLONGFONTNAME.FNT", "VERYLONGFONT", "KALDIR/VERYLONGFONTNAME.FNT"},
      {"", ".FNT", ".FNT", "KALDIR/.FNT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FontPath);
    EditorRun run;
    std::filesystem::create_directory(run.Folder.Path / "fonts");
    // Every byte value occurs, in the undrawn low bits of the glyph rows too.
    const auto image = PatternBytes(kFontImageSize, 3);
    run.SetImage(image);
    ShowEmptyGrids(run);

    EnterName(run, 0, c.Typed);
    SaveFont(run.Ed());
    EXPECT_EQ(run.State().FontPath.Str(), c.FontPath);
    EXPECT_EQ(run.State().FontName.Str(), c.FontName);
    EXPECT_TRUE(StatusShows(run, "FontFile saved", kCyan));
    EXPECT_TRUE(FieldShows(run, c.FontPath));
    EXPECT_TRUE(FontNameShows(run, c.FontName));
    EXPECT_EQ(ReadHostBytes(run.Folder.Path / c.HostFile), image);
    EXPECT_EQ(GridColour(run), kCyan);  // saving leaves the views alone
    EXPECT_EQ(TableFrameColours(run), std::make_pair(kLightRed, kLightRed));

    // Blanks the image so that the comparison after the load can succeed only with bytes read from
    // the file.
    run.SetImage(std::vector<uint8_t>(kFontImageSize, 0));
    // The field now offers the completed path, not the typed text: after "myfont" it holds
    // MYFONT.FNT and takes 10 Backspaces.
    EnterName(run, std::string(c.FontPath).size(), c.Typed);
    LoadFont(run.Ed());
    EXPECT_EQ(run.State().FontPath.Str(), c.FontPath);
    EXPECT_TRUE(StatusShows(run, "FontFile loaded", kCyan));
    EXPECT_EQ(run.ImageBytes(), image);
    EXPECT_EQ(run.BlocksBesidesImage(), 0u);
  }
}

TEST(LoadSaveTest, EscAtThePromptChangesNothing) {
  struct Case {
    const char* Name;
    void (*Command)(Editor&);
    bool LoadFirst;
  };
  const Case cases[] = {
      {"load after a load", LoadFont, true},
      {"save after a load", SaveFont, true},
      {"first load", LoadFont, false},
      {"first save", SaveFont, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    const auto old = PatternBytes(kFontImageSize, 1);
    if (c.LoadFirst) {
      LoadFirst(run, "OLD.FNT", old);
    } else {
      // Sets the image without a load, so FontPath and FontName are still empty and the prompt
      // behaves as on a first use.
      run.SetImage(old);
    }
    ShowEmptyGrids(run);
    const auto listing = FolderEntries(run.ProgramFolder());

    // Edits the field before Esc, so the test also shows that a half-typed name is thrown away.
    run.Keys().Type("xyz");
    run.Keys().Char(kKeyBackspace);
    run.Keys().Char(kKeyEsc);
    c.Command(run.Ed());

    const std::string name = c.LoadFirst ? "OLD.FNT" : "";
    // On a first load the offered ORBALON.FNT is dropped as well: the path goes back to empty.
    EXPECT_EQ(run.State().FontPath.Str(), name);
    EXPECT_EQ(run.State().FontName.Str(), name);
    EXPECT_TRUE(FieldShows(run, name));
    EXPECT_TRUE(FontNameShows(run, name));
    EXPECT_TRUE(StatusShows(run, c.LoadFirst ? "FontFile loaded" : "", kCyan));
    // Unlike a load that fails after Enter, a cancelled one leaves the grids as they were.
    EXPECT_EQ(GridColour(run), kCyan);
    EXPECT_EQ(run.ImageBytes(), old);
    EXPECT_EQ(FolderEntries(run.ProgramFolder()), listing);
    EXPECT_EQ(TableFrameColours(run), std::make_pair(kLightRed, kLightRed));
  }
}

TEST(LoadSaveTest, SaveWhereNoFileCanBeCreated) {
  struct Case {
    const char* Typed;
    const char* FontPath;
  };
  const Case cases[] = {
      {"nodir\\x", "NODIR\\X.FNT"},  // a folder that does not exist
      {"old.fnt\\x", "OLD.FNT\\X"},  // a path through a file
      {"q:\\x", "Q:\\X.FNT"},        // a drive that does not exist
      {"c:\\..\\x", "C:\\..\\X"},    // above the root of the drive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FontPath);
    EditorRun run;
    const auto old = PatternBytes(kFontImageSize, 1);
    LoadFirst(run, "OLD.FNT", old);
    // Both listings are taken after the first load, so OLD.FNT belongs to them and any difference
    // comes from the refused save.
    const auto listing = FolderEntries(run.Folder.Path);
    const auto programListing = FolderEntries(run.ProgramFolder());
    ShowEmptyGrids(run);

    EnterName(run, 7, c.Typed);
    SaveFont(run.Ed());
    // The refused path stays in the field for the next prompt, while FontName still names the font
    // that was loaded.
    EXPECT_EQ(run.State().FontPath.Str(), c.FontPath);
    EXPECT_EQ(run.State().FontName.Str(), "OLD.FNT");
    EXPECT_TRUE(FontNameShows(run, "OLD.FNT"));
    EXPECT_TRUE(FieldShows(run, c.FontPath));
    EXPECT_TRUE(StatusShows(run, "Path not found", kLightRed));
    EXPECT_EQ(ReadHostBytes(run.ProgramFolder() / "OLD.FNT"), old);
    EXPECT_EQ(FolderEntries(run.Folder.Path), listing);
    EXPECT_EQ(FolderEntries(run.ProgramFolder()), programListing);
    EXPECT_EQ(GridColour(run), kCyan);
    EXPECT_EQ(TableFrameColours(run), std::make_pair(kLightRed, kLightRed));
  }
}

// A save whose record cannot be written whole (here: the process may not grow a file beyond
// 4,096 bytes) reports the failure and leaves the file that was there before byte for byte.
TEST(LoadSaveTest, FailedWriteKeepsTheOldFile) {
  EditorRun run;
  const auto old = PatternBytes(kFontImageSize, 1);
  LoadFirst(run, "OLD.FNT", old);
  run.SetImage(PatternBytes(kFontImageSize, 2));
  // Saving as KEEP.FNT first makes the current name differ from the target of the failing save.
  // Otherwise FontName would read OLD.FNT whether or not the failure had wrongly changed it.
  EnterName(run, 7, "keep");
  SaveFont(run.Ed());
  ASSERT_EQ(run.State().FontName.Str(), "KEEP.FNT");
  const auto listing = FolderEntries(run.ProgramFolder());

  // Queued before the fork, so the child inherits the keys in its copy of the run. The eight
  // Backspaces erase KEEP.FNT.
  EnterName(run, 8, "old.fnt");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The failures found in the child go back as bits of its exit code.
    int failures = 0;
    // By default this signal kills a process that exceeds its file size limit; ignored, the write
    // fails with an error that SaveFont can report.
    signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the whole process, and an unprivileged process cannot raise its hard
    // limit again, so it is set in a child. The record of 16384 bytes cannot fit in 4096.
    const rlimit limit{4096, 4096};
    // 64 and 65 lie above 31, the sum of all the check bits below, so a broken setup is not
    // mistaken for failed checks.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(64);
    if (run.Halted(SaveFont)) _exit(65);
    if (!StatusShows(run, "Error writing FontFile", kLightRed)) failures |= 1;
    if (run.State().FontName.Str() != "KEEP.FNT") failures |= 2;
    if (!FontNameShows(run, "KEEP.FNT")) failures |= 4;
    if (run.State().FontPath.Str() != "OLD.FNT") failures |= 8;
    if (TableFrameColours(run) != std::make_pair(kLightRed, kLightRed)) failures |= 16;
    // Ends the child without running destructors or exit handlers, which belong to the parent's
    // copy of the test.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // A nonzero value is read bit by bit: 5, for example, is 1 + 4, a wrong status line and a wrong
  // font name on the screen.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadHostBytes(run.ProgramFolder() / "OLD.FNT"), old);
  // An unchanged listing also shows that the failed save left no temporary file behind.
  EXPECT_EQ(FolderEntries(run.ProgramFolder()), listing);
}

// The read-outs cover exactly their width: whatever stood there before goes, up to the width
// and no further, and a save first clears 50 cells of its status line.
TEST(LoadSaveTest, ReadOutsCoverTheirWholeWidth) {
  EditorRun run;
  // Draws solid blocks in colour 5, which no read-out uses, so each pixel that is not painted over
  // stands out.
  auto scribble = [&run](int16_t x, int16_t row, std::size_t cells) {
    OutTextXY(run.Ed().G, x, RowToY(row), Text(Repeat(cells, kBlock)), 0, 5);
  };
  const auto content = PatternBytes(kFontImageSize, 6);
  WriteHostFile(run.ProgramFolder() / "GOOD.FNT", content);
  scribble(184, 45, 50);
  // Three cells more than the name's 12; they end at column 342, before the ASCII label at 378.
  scribble(222, 230, 15);
  EnterName(run, 11, "good.fnt");
  LoadFont(run.Ed());
  EXPECT_TRUE(CellsShow(run.Adapter(), 184, 45, Padded("FontFile loaded", 30), 0, kCyan));
  // A load paints just the 30 message cells, up to column 424, and the 20 blocks after them
  // survive.
  EXPECT_TRUE(CellsShow(run.Adapter(), 184 + 8 * 30, 45, Repeat(20, kBlock), 0, 5));
  EXPECT_TRUE(CellsShow(run.Adapter(), 222, 230, Padded("GOOD.FNT", 12), 0, kCyan));
  EXPECT_TRUE(CellsShow(run.Adapter(), 222 + 8 * 12, 230, Repeat(3, kBlock), 0, 5));
  EXPECT_EQ(run.ImageBytes(), content);

  scribble(184, 45, 50);
  EnterName(run, 8, "saved");
  SaveFont(run.Ed());
  // After a save the same 20 cells must be black, which StatusShows checks through its untouched
  // part.
  EXPECT_TRUE(StatusShows(run, "FontFile saved", kCyan));
  EXPECT_TRUE(CellsShow(run.Adapter(), 222, 230, Padded("SAVED.FNT", 12), 0, kCyan));
}

TEST(LoadSaveTest, FontPathKeepsItsFirst79Characters) {
  EditorRun run;
  // Set directly, so that Enter alone accepts it. The 77 letters hold no dot, so .FNT would make
  // 81 characters, and the cut at 79 leaves .F.
  run.State().FontPath = Text(Repeat(77, 'A'));
  run.Keys().Char(kKeyEnter);
  LoadFont(run.Ed());
  EXPECT_EQ(run.State().FontPath.Str(), Repeat(77, 'A') + ".F");
  EXPECT_TRUE(StatusShows(run, "FontFile not found", kLightRed));
  // The read-out is not cut to the field: it runs on to the screen's right edge.
  EXPECT_TRUE(FieldShows(run, Repeat(77, 'A') + ".F"));
}

}  // namespace
}  // namespace kaldir
