/*
 * Runs the script runner from end to end and checks what can be seen from outside: exit code, both
 * output streams, saved fonts, screen dumps and PNG pictures. A test builds a command line, mostly
 * with Args from a key script, runs it inside the test process or as a process of its own, and
 * then reads back the files that the script wrote under Root.Path, where "@/" points. A dump holds
 * one colour index for each pixel, and At picks one by x and screen line. Since a dump is made at
 * its place in the script, the keys before it decide what it shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/bitmap_text.hpp"
#include "support/png_reader.hpp"
#include "support/runner_harness.hpp"

namespace kaldir::testing {
namespace {

const std::string kFarewellOutput = kFarewell + "\n";
// Output is compared byte for byte, so the leading carriage return and the CR LF at the end count
// too.
const std::string kNoVgaOutput = "\rKALDIR requires VGA card\r\n";

TEST_F(RunnerTest, ShowsTheStartUpScreenAndSaysGoodbye) {
  // A run in process shares the test's working directory; a change left behind would mislead
  // whatever uses relative paths afterwards.
  const std::filesystem::path workingDir = std::filesystem::current_path();
  const RunResult inProcess = RunRunnerInProcess(Args("dump:@/in.bin Esc"));
  EXPECT_EQ(std::filesystem::current_path(), workingDir) << "working directory restored";
  const RunResult outOfProcess = RunRunnerProcess(Args("dump:@/out.bin Esc"), Root.Path);
  for (const RunResult* run : {&inProcess, &outOfProcess}) {
    SCOPED_TRACE(run == &inProcess ? "in process" : "out of process");
    EXPECT_EQ(run->ExitCode, 0);
    EXPECT_EQ(run->Out, kFarewellOutput);
    EXPECT_EQ(run->Err, "");
  }
  const std::vector<uint8_t> frame = ReadDump("in.bin");
  // The pixel checks below look at the in-process frame only; this equality makes them hold for
  // the other run too.
  EXPECT_EQ(frame, ReadDump("out.bin"));

  // ASSERT in these pixel loops stops at the first wrong pixel instead of reporting hundreds.
  for (int x = 0; x < kFrameWidth; ++x) {
    ASSERT_EQ(At(frame, x, 0), 11) << "top rule at x " << x;
    ASSERT_EQ(At(frame, x, 31), 11) << "second rule at x " << x;
  }
  // The title, 51 characters centred from x 116, on row 7 (screen lines 6 to 13).
  int titlePixels = 0;
  for (int line = 6; line <= 13; ++line) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t colour = At(frame, x, line);
      // The title is 51 * 8 = 408 pixels wide, so it covers x 116 to 523, with 116 pixels free on
      // either side of a 640-pixel line.
      if (x < 116 || x >= 116 + 51 * 8) {
        ASSERT_EQ(colour, 0) << "beside the title at " << x << ", " << line;
      } else {
        ASSERT_TRUE(colour == 0 || colour == 11) << "title at " << x << ", " << line;
        titlePixels += colour == 11 ? 1 : 0;
      }
    }
  }
  // Each title pixel may be black, so a blank title would pass the loop. Asking for more than 408
  // lit pixels, 8 for each character on average, rules that out.
  EXPECT_GT(titlePixels, 51 * 8);

  // Character 0 highlighted: a light-red square around its blank cell, nothing around it.
  for (int line = 94; line <= 107; ++line) {
    for (int x = 65; x <= 78; ++x) {
      const bool outside = line == 94 || line == 107 || x == 65 || x == 78;
      const bool frameLine = line == 95 || line == 106 || x == 66 || x == 77;
      const uint8_t expected = !outside && frameLine ? 12 : 0;
      ASSERT_EQ(At(frame, x, line), expected) << "highlight at " << x << ", " << line;
    }
  }
  // The character table's double frame is active: both lines light red, black between.
  const struct {
    int X, Line;
    uint8_t Colour;
  } points[] = {{300, 86, 12},  {300, 87, 0},   {300, 88, 0},   {300, 89, 12},
                {300, 179, 12}, {300, 182, 12}, {57, 130, 12},  {58, 130, 0},
                {59, 130, 0},   {60, 130, 12},  {580, 130, 12}, {583, 130, 12}};
  for (const auto& point : points) {
    EXPECT_EQ(At(frame, point.X, point.Line), point.Colour)
        << "table frame at " << point.X << ", " << point.Line;
  }
  // Browse mode is on, so both grids show character 0's blank glyphs: every cell cyan.
  for (int line = 365; line <= 428; ++line) {
    // The area is 96 by 64 pixels: a header glyph's 12 by 8 pixels, each drawn 8 by 8.
    for (int x = 146; x <= 241; ++x) ASSERT_EQ(At(frame, x, line), 3) << x << ", " << line;
  }
  // Here it is 160 by 128 pixels: a text glyph's 20 by 16, again at 8 by 8 each.
  for (int line = 301; line <= 428; ++line) {
    for (int x = 334; x <= 493; ++x) ASSERT_EQ(At(frame, x, line), 3) << x << ", " << line;
  }
  // The code read-out after "ASCII:" is "  0": two blank cells, then a cyan 0.
  int digitPixels = 0;
  for (int line = 74; line <= 81; ++line) {
    for (int x = 556; x <= 579; ++x) {
      const uint8_t colour = At(frame, x, line);
      // Three cells of 8 pixels start at x 556, so the third, with the digit, starts at 572.
      if (x < 572) {
        ASSERT_EQ(colour, 0) << "blank of the read-out at " << x << ", " << line;
      } else {
        ASSERT_TRUE(colour == 0 || colour == 3) << "read-out at " << x << ", " << line;
        digitPixels += colour == 3 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(digitPixels, 0);
}

// Each case runs one script in a process of its own and compares the exit code and standard output
// exactly, but standard error only by a part of it, as the rest of the message may vary.
TEST_F(RunnerTest, EndsWithTheRightCodeAndMessages) {
  struct Case {
    const char* Name;
    std::string Script;
    // Options that Args adds to the usual command line for this case.
    std::vector<std::string> Extra;
    int ExitCode;
    std::string Out;
    std::string ErrorPart;
    const char* BlackDump;  // a dump the script makes that must be all black
  };
  const Case cases[] = {
      {"keys run out while the program waits", "Right Left", {}, 3, "", "ran out of keys", nullptr},
      {"unknown item", "Esc\n# comment\n  Bogus", {}, 2, "", "test.keys:3: unknown item", nullptr},
      {"bad number", "Right\ncode:300", {}, 2, "", "test.keys:2: bad number", nullptr},
      {"character outside the PC set",
       "text:\xE2\x82\xAC",
       {},
       2,
       "",
       "test.keys:1: text \"\xE2\x82\xAC\" is not in the PC character set",
       nullptr},
      {"no EGA-class adapter",
       "dump:@/none.bin Esc",
       {"--adapter", "none"},
       0,
       kNoVgaOutput,
       "1 key(s) unread",
       "none.bin"},
      {"EGA without VGA",
       "dump:@/ega.bin Esc",
       {"--adapter", "ega"},
       0,
       kNoVgaOutput,
       "1 key(s) unread",
       "ega.bin"},
      {"picture that cannot be written",
       "shot:@/missing/x.png Esc",
       {},
       4,
       "",
       "cannot write",
       nullptr},
      {"recording that cannot be written",
       "record:@/missing/x.gif Esc",
       {},
       4,
       "",
       "test.keys:1: cannot write",
       nullptr},
      {"unknown option", "Esc", {"--frobnicate"}, 2, "", "usage: kaldir-script", nullptr},
      {"unknown adapter", "Esc", {"--adapter", "cga"}, 2, "", "usage: kaldir-script", nullptr},
      {"drive folder missing",
       "Esc",
       {"--drive", "D=/nonexistent/kaldir"},
       2,
       "",
       "no such folder",
       nullptr},
      {"start directory missing",
       "Esc",
       {"--cwd", "C:\\NOWHERE"},
       2,
       "",
       "--cwd C:\\NOWHERE",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult run = RunRunnerProcess(Args(c.Script, c.Extra), Root.Path);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Out, c.Out);
    EXPECT_NE(run.Err.find(c.ErrorPart), std::string::npos) << run.Err;
    if (c.BlackDump != nullptr) {
      const std::vector<uint8_t> frame = ReadDump(c.BlackDump);
      EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t i) { return i == 0; }));
    }
  }
}

// These cases give the whole command line themselves instead of using Args, so that parts of it
// can be absent, doubled or left to their defaults.
TEST_F(RunnerTest, ChecksItsCommandLineBeforeRunning) {
  const std::filesystem::path script = Root.Path / "quit.keys";
  WriteHostFile(script, "Esc\n");
  const std::string absent = (Root.Path / "absent.keys").string();
  // This form joins the option and its value with an equals sign; only the first one splits them,
  // as the value C=... holds another.
  const std::string drive = "--drive=C=" + Root.Path.string();
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string StandardInput;
    int ExitCode;
    std::string OutStart;  // standard output begins with this...
    bool OutWhole;         // ...and is nothing else
    std::string ErrorPart;
  };
  // The two SCRIPTs are the same readable file, so only their number can be at fault. A lone "-"
  // makes the runner take the script from standard input, here without a line end after Esc.
  const Case cases[] = {
      {"no SCRIPT", {"--adapter", "vga"}, "", 2, "", true, "no SCRIPT given"},
      {"two SCRIPTs", {script.string(), script.string()}, "", 2, "", true, "more than one"},
      {"option without its value", {script.string(), "--program"}, "", 2, "", true, "a value"},
      {"unreadable SCRIPT", {absent}, "", 2, "", true, "cannot read the script"},
      {"help", {"--help"}, "", 0, "usage: kaldir-script", false, ""},
      {"SCRIPT from standard input, default program and directory",
       {drive, "-"},
       "Esc",
       0,
       kFarewellOutput,
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult run = RunRunnerProcess(c.Args, Root.Path, c.StandardInput);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    // For the help text only the start is compared. Output shorter than OutStart gives a shorter
    // piece and so fails too.
    EXPECT_EQ(c.OutWhole ? run.Out : run.Out.substr(0, c.OutStart.size()), c.OutStart);
    EXPECT_NE(run.Err.find(c.ErrorPart), std::string::npos) << run.Err;
    // An empty text is found in any string, so the check above proves nothing for these cases;
    // they must leave standard error empty.
    if (c.ErrorPart.empty()) {
      EXPECT_EQ(run.Err, "");
    }
  }
}

TEST_F(RunnerTest, SavesWhatItLoadedAndEditedAndLoadsItBack) {
  std::string pattern(16384, '\0');
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // The i / 256 term makes each block of 256 bytes differ from the one before: byte 0 is 3 and
    // byte 256 is 4, where i * 7 alone would repeat. A block loaded or saved in the wrong place
    // then shows.
    pattern[i] = static_cast<char>((i * 7 + i / 256 + 3) & 0xFF);
  }
  WriteHostFile(Root.Path / "KALDIR" / "ORBALON.FNT", pattern);

  // Load the default file, toggle pixel (0, 0) of character 0's header glyph, save as COPY.
  std::string erase11;
  // ORBALON.FNT, the name to be erased from the prompt, has 11 characters.
  for (int i = 0; i < 11; ++i) erase11 += " Backspace";
  const RunResult first = RunRunnerProcess(
      Args("key:L Enter  key:E Space Enter  key:S" + erase11 + " text:copy Enter  Esc"), Root.Path);
  EXPECT_EQ(first.ExitCode, 0);
  EXPECT_EQ(first.Out, kFarewellOutput);
  std::string expected = pattern;
  // Pixel (0, 0) is the top bit of byte 0, so 0x03 becomes 0x83 and all other bytes stay as
  // loaded.
  expected[0] = static_cast<char>(expected[0] ^ 0x80);
  EXPECT_EQ(ReadHostFile(Root.Path / "KALDIR" / "COPY.FNT"), expected);
  // Saving under another name must leave the file that was loaded untouched.
  EXPECT_EQ(ReadHostFile(Root.Path / "KALDIR" / "ORBALON.FNT"), pattern);

  // Load COPY.FNT in a new run and save it unchanged as BACK.FNT.
  std::string erase8;
  // After the load the save prompt holds COPY.FNT, 8 characters, while the load prompt of a new
  // run again holds the 11 of the default name.
  for (int i = 0; i < 8; ++i) erase8 += " Backspace";
  const RunResult second = RunRunnerProcess(
      Args("key:L" + erase11 + " text:copy Enter  key:s" + erase8 + " text:back Enter  Esc"),
      Root.Path);
  EXPECT_EQ(second.ExitCode, 0);
  // The edit can have come only through COPY.FNT, since the second run is a new process.
  EXPECT_EQ(ReadHostFile(Root.Path / "KALDIR" / "BACK.FNT"), expected);
}

// The script holds the letter as the two UTF-8 bytes C3 B8, and the field must show it as the
// single code 0x9B. The first Esc leaves the prompt and the second ends the program.
TEST_F(RunnerTest, TypesNationalLettersInThePcCharacterSet) {
  // S opens the file-name field at x 184, row 60 (screen lines 59 to 66), light cyan on black.
  const RunResult run = RunRunnerInProcess(Args("key:S text:\xC3\xB8 dump:@/prompt.bin Esc Esc"));
  EXPECT_EQ(run.ExitCode, 0);
  const std::vector<uint8_t> frame = ReadDump("prompt.bin");
  struct Case {
    const char* Name;
    int Left;
    uint8_t Code;
  };
  // Cell n starts at 184 + (n - 1) * 8, so cell 50 starts at x 576. It shows that the fill reaches
  // the far end of the field.
  const Case cells[] = {{"typed \xC3\xB8 (0x9B) in cell 1", 184, 0x9B},
                        {"fill character in cell 2", 192, 0xB0},
                        {"fill character in cell 50", 184 + 49 * 8, 0xB0}};
  for (const Case& cell : cells) {
    SCOPED_TRACE(cell.Name);
    for (int row = 0; row < 8; ++row) {
      // The built-in font keeps 8 bytes for each character, one per row: code 0x9B starts at byte
      // 155 * 8 = 1240.
      const uint8_t bits = BuiltinFont[cell.Code * 8 + row];
      for (int column = 0; column < 8; ++column) {
        // The highest bit is the leftmost pixel: column 0 tests 0x80, column 7 tests 0x01.
        const uint8_t expected = (bits & (0x80 >> column)) != 0 ? 11 : 0;
        ASSERT_EQ(At(frame, cell.Left + column, 59 + row), expected) << column << ", " << row;
      }
    }
  }
}

// The highlight goes from code 0 by two Rights to 2, by Down one row of 32 on to 34, and by the
// last Right to 35.
TEST_F(RunnerTest, ShotsAreIndexedPngsOfTheDumpedScreen) {
  // The last pair of pictures is taken after the program has left graphics mode; they show the
  // screen as the program left it at its last key, after the final Right.
  const RunResult run = RunRunnerInProcess(Args(
      "Right Right key:b Down shot:@/s.png dump:@/s.bin Right Esc shot:@/end.png dump:@/end.bin"));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");

  // The 16 default VGA colours as opaque ARGB, in index order. Entry 6 is brown, AA5500, not the
  // dark yellow that the pattern of the others would give.
  const std::vector<uint32_t> vgaDefault = {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA,
                                            0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
                                            0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                                            0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
  struct Case {
    const char* Png;
    const char* Dump;
    int HighlightedCode;  // row 1 of the table: its frame's top-left corner is light red
  };
  const Case cases[] = {{"s.png", "s.bin", 34}, {"end.png", "end.bin", 35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Png);
    const std::vector<uint8_t> frame = ReadDump(c.Dump);
    const std::string bytes = ReadHostFile(Root.Path / c.Png);
    const DecodedPng png = DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(png.Width, 640u);
    EXPECT_EQ(png.Height, 480u);
    EXPECT_EQ(png.ColourType, 3);
    EXPECT_EQ(png.Palette, vgaDefault);
    // The picture must hold the dump's own colour indices, pixel for pixel, not merely colours
    // that look the same.
    EXPECT_EQ(png.Indices, frame);
    // Code 0 and the other case's code must be black here, so a highlight left behind by a move is
    // caught.
    for (int code : {0, 34, 35}) {
      const int frameLeft = 68 + 16 * (code % 32) - 2;
      const int frameTop = 98 + 10 * (code / 32) - 3;
      EXPECT_EQ(At(frame, frameLeft, frameTop), code == c.HighlightedCode ? 12 : 0)
          << "frame of code " << code;
    }
  }
}

}  // namespace
}  // namespace kaldir::testing
