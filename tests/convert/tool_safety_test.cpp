// kaldir-font and the files it is given: a wrong font file argument, special files, outputs
// that name the input, standard output, and outputs that must land together or not at all.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <random>

#include "convert/convert_harness.hpp"
#include "convert/png_sheet.hpp"
#include "convert/tool_files.hpp"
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

// Compresses the whole string in a single deflate call. compressBound allows for the smaller zlib
// wrapper, so 64 bytes are added for the longer gzip header and trailer. With that much room
// Z_FINISH can complete at once and no loop is needed.
std::string Gzipped(const std::string& content) {
  std::vector<uint8_t> packed(compressBound(content.size()) + 64);
  z_stream stream{};
  // 15 is the largest window, 32 KiB, and adding 16 makes zlib write a gzip header and trailer in
  // place of its own.
  deflateInit2(&stream, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  // next_in may be declared as a pointer to non-const bytes, hence the cast; deflate reads the
  // input and does not change it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  // Cuts off the unused end of the buffer, so that nothing follows the gzip trailer.
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return std::string(packed.begin(), packed.end());
}

// The test framework builds a new fixture for each test, so each has a Folder of its own. That is
// why tests can compare the complete list of names in it and catch a stray output or temporary
// file.
class ToolSafetyTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (Folder.Path / name).string(); }
  testing::HostFolder Folder;
};

TEST_F(ToolSafetyTest, AFontFileArgumentOfAnotherFormatIsRefusedAndLeftAsItWas) {
  // The yaff and PNG samples come from the converter's own writers, so what is refused here is
  // what an export really produces.
  const std::string yaff = WriteYaff(ImageOf(PatternFont()), FontKind::Text, "T");
  const std::string png = testing::TextOf(
      EncodeSheetPng(DrawSheet(ImageOf(PatternFont()), SheetOptions{true, true, false, 1}))
          .value());
  struct Case {
    std::string Name;
    std::string Content;
    std::string Says;  // what follows the file name
  };
  // The format is recognised before the length is judged. The BDF sample is 20021 bytes, longer
  // than a font image of 16384, while the PCF one is 104 bytes, and both are named by format. In
  // the PCF sample the literal is split after \x01 because the f and c that follow are hex digits
  // and would be read as part of the escape.
  const Case cases[] = {
      {"victim.bdf", "STARTFONT 2.1\nFONT x\n" + std::string(20000, '\n'),
       " looks like a BDF font, not a font file"},
      {"victim.psf", "\x36\x04\x02\x10" + std::string(20000, 'x'), " looks like a PSF 1 font"},
      {"victim.yaff", yaff, " looks like a yaff font"},
      {"victim.pcf",
       std::string("\x01"
                   "fcp",
                   4) +
           std::string(100, '\0'),
       " looks like a PCF font"},
      {"victim.png", png, " looks like a PNG image"},
      {"victim.gz", Gzipped(std::string(kFontImageSize, 'a')),
       " looks like a gzip-compressed file"},
      {"short.fnt", std::string(kFontImageSize - 1, '\0'), ": 16383 bytes, shorter than"},
      {"empty.fnt", "", ": 0 bytes, shorter than"},
  };
  // A good source for import, so that a refusal can come from nothing but the file being replaced.
  WriteHostFile(Path("good.fnt"), PatternFont());
  for (const Case& c : cases) {
    // Written once for all four commands, so a command that changed it would also spoil the input
    // of the next.
    WriteHostFile(Path(c.Name), BytesOf(c.Content));
    const std::vector<std::vector<std::string>> commands = {
        {"import", Path(c.Name), "--from", Path("good.fnt")},
        {"show", Path(c.Name), "A"},
        {"export", Path(c.Name), "--format", "bdf", "-o", Path("out.bdf")},
        {"render", Path(c.Name), "--font", "text", "--terminal", "A"},
    };
    for (const auto& command : commands) {
      SCOPED_TRACE(c.Name + " " + command[0]);
      const ToolRun run = RunTool(command);
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_TRUE(run.Err.starts_with("kaldir-font: " + Path(c.Name) + c.Says)) << run.Err;
      EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
      // The hint is for someone who swapped the two arguments of import. For victim.bdf it must
      // appear with import and be absent with show; for short.fnt, which resembles no format, it
      // must be absent everywhere. Comparing the two booleans checks both directions.
      const bool hint = command[0] == "import" && c.Says.starts_with(" looks like");
      EXPECT_EQ(run.Err.find("did you mean --from " + Path(c.Name) + "?") != std::string::npos,
                hint)
          << run.Err;
      EXPECT_TRUE(run.Out.empty()) << run.Out;
      EXPECT_EQ(ReadHostBytes(Path(c.Name)), BytesOf(c.Content));
      EXPECT_FALSE(fs::exists(Path("out.bdf")));
    }
    fs::remove(Path(c.Name));
  }
  // An export without --font puts -header or -text into the output name, so the whole folder is
  // listed instead of testing one name.
  EXPECT_EQ(FolderEntries(Folder.Path), std::vector<std::string>{"good.fnt"});
}

TEST_F(ToolSafetyTest, ALongerFileThatLooksLikeNoOtherFormatIsStillAFontFile) {
  std::vector<uint8_t> longer = PatternFont();
  // The extra bytes go at the end, so the start of the file, where a format would show its
  // signature, is unchanged. Too long is a warning, where too short is an error.
  longer.insert(longer.end(), 100, 0xFF);
  WriteHostFile(Path("long.fnt"), longer);
  const ToolRun run = RunTool({"show", Path("long.fnt"), "A"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("warning: "), std::string::npos);
}

TEST_F(ToolSafetyTest, AFontFileOrAPictureGivenAsTheSourceIsNamedForWhatItIs) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  WriteHostFile(Path("other.fnt"), PatternFont(5));
  const ToolRun run = RunTool({"import", Path("font.fnt"), "--from", Path("other.fnt")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("other.fnt looks like a font file, not a font to import"),
            std::string::npos)
      << run.Err;
  // A valid PNG of 3 x 2 pixels with one byte for each, 6 in all. It can be decoded, so it is
  // refused for its size and not as a damaged picture.
  WriteHostFile(Path("photo.png"), EncodeSheetPng(Sheet{3, 2, std::vector<uint8_t>(6, 0)}).value());
  const ToolRun picture = RunTool({"import", Path("font.fnt"), "--from", Path("photo.png")});
  EXPECT_EQ(picture.ExitCode, 1);
  EXPECT_NE(picture.Err.find("a PNG of 3 x 2 pixels is no sheet"), std::string::npos)
      << picture.Err;
  EXPECT_NE(picture.Err.find("640 x 248"), std::string::npos) << picture.Err;
  EXPECT_EQ(ReadHostBytes(Path("font.fnt")), PatternFont());
}

// A FIFO nobody writes, a socket nobody serves and a folder: each refused at once (named .png,
// so that render takes them for its picture).
TEST_F(ToolSafetyTest, SpecialFilesAreRefusedWithoutBlocking) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  // Opening a FIFO to read normally waits until someone opens it to write. Nobody does here, so a
  // command that opened it before looking at its type would hang.
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("socket.png");
  // sun_path is a short array of fixed size. The strict comparison leaves room for the final zero
  // byte, which the zeroed address already holds. A temporary folder with a very long path stops
  // the test here.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  // bind is what creates the socket's name in the folder; listen is not called, so nothing can
  // connect.
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(Path("folder.png"));
  struct Case {
    std::string Special;
    std::string Is;
  };
  const Case specials[] = {
      {"fifo.png", "a FIFO"}, {"socket.png", "a socket"}, {"folder.png", "a folder"}};
  for (const Case& c : specials) {
    const std::string special = Path(c.Special);
    // The special file takes each role in turn: font file, import source, output of a single font,
    // output of the sheet, rendered picture, and text to render.
    const std::vector<std::vector<std::string>> commands = {
        {"show", special},
        {"import", Path("font.fnt"), "--from", special},
        {"export", Path("font.fnt"), "--format", "bdf", "--font", "text", "-o", special},
        {"export", Path("font.fnt"), "--format", "png", "-o", special},
        {"render", Path("font.fnt"), "--font", "text", "-o", special, "A"},
        {"render", Path("font.fnt"), "--font", "text", "--terminal", "--file", special},
    };
    for (const auto& command : commands) {
      SCOPED_TRACE(c.Special + ": " + command[0] + " " + command.back());
      std::vector<std::string> argv = {KALDIR_FONT_PATH};
      argv.insert(argv.end(), command.begin(), command.end());
      // Run as a separate process with a time limit, so that a command that blocks becomes a
      // failed case and does not hold up the whole suite.
      testing::ProgramOptions options;
      options.Limit = std::chrono::seconds(10);
      const ToolRun run = testing::RunProgram(argv, Folder.Path, options);
      EXPECT_EQ(run.ExitCode, 1) << run.Err;
      EXPECT_NE(run.Err.find("kaldir-font: " + special + ": "), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find("is " + c.Is + ", not a file"), std::string::npos) << run.Err;
      EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    }
  }
  close(server);
  EXPECT_EQ(ReadHostBytes(Path("font.fnt")), PatternFont());
}

TEST_F(ToolSafetyTest, AnOutputThatIsTheFontFileItselfIsRefused) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  // The export below asks for alias.bdf, and the Text font's name derived from it is
  // alias-text.bdf. The clash therefore exists only after the suffix is added, and a check of the
  // name as typed would miss it.
  fs::create_hard_link(Path("font.fnt"), Path("alias-text.bdf"));
  // The target is relative to the link's own folder, so it reaches font.fnt beside it.
  fs::create_symlink("font.fnt", Path("link.png"));
  const std::vector<std::vector<std::string>> commands = {
      {"export", Path("font.fnt"), "--format", "yaff", "--font", "text", "-o", Path("font.fnt")},
      {"export", Path("font.fnt"), "--format", "bdf", "-o", Path("alias.bdf")},
      {"export", Path("font.fnt"), "-o", Path("link.png")},
      {"render", Path("font.fnt"), "--font", "text", "-o", Path("link.png"), "A"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[command.size() - 1]);
    const ToolRun run = RunTool(command);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find(" itself; nothing is written"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadHostBytes(Path("font.fnt")), PatternFont());
  }
  // alias-header.bdf is absent too: one output that clashes stops the other, which does not.
  EXPECT_EQ(FolderEntries(Folder.Path),
            (std::vector<std::string>{"alias-text.bdf", "font.fnt", "link.png"}));
}

TEST_F(ToolSafetyTest, BothFontsAreWrittenOrNeither) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  // The text font's output cannot be written: the header font's must not appear either.
  fs::create_directory(Path("out-text.yaff"));
  // A yaff file holds one font, so out.yaff becomes out-header.yaff and out-text.yaff.
  const ToolRun run = RunTool({"export", Path("font.fnt"), "-o", Path("out.yaff")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("out-text.yaff: cannot write: is a folder"), std::string::npos) << run.Err;
  EXPECT_EQ(FolderEntries(Folder.Path), (std::vector<std::string>{"font.fnt", "out-text.yaff"}));
  // The same command must now succeed, which shows that the folder was the only obstacle and that
  // the failed run left nothing in the way.
  fs::remove(Path("out-text.yaff"));
  const ToolRun again = RunTool({"export", Path("font.fnt"), "-o", Path("out.yaff")});
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(FolderEntries(Folder.Path),
            (std::vector<std::string>{"font.fnt", "out-header.yaff", "out-text.yaff"}));
}

TEST_F(ToolSafetyTest, NewNeverReplacesAFileAndLeavesNoTemporaryFile) {
  ASSERT_EQ(RunTool({"new", Path("a.fnt")}).ExitCode, 0);
  EXPECT_EQ(FolderEntries(Folder.Path), std::vector<std::string>{"a.fnt"});
  fs::create_symlink("elsewhere.fnt", Path("dangling.fnt"));
  const ToolRun dangling = RunTool({"new", Path("dangling.fnt")});
  // A link to nothing names a file that does not exist yet: it is made where the link points.
  EXPECT_EQ(dangling.ExitCode, 0) << dangling.Err;
  // A new font is a full image of zero bytes. It is found under the target's name, so the link was
  // followed and not replaced.
  EXPECT_EQ(ReadHostBytes(Path("elsewhere.fnt")), std::vector<uint8_t>(kFontImageSize, 0));
  // The link now leads to a real file, so the same command that just succeeded must be refused.
  const ToolRun again = RunTool({"new", Path("dangling.fnt")});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Err.find("already exists"), std::string::npos) << again.Err;
}

TEST_F(ToolSafetyTest, StandardOutputTakesOneFontOrTheSheetThroughAPipe) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  for (const std::string output : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(output);
    // RunProgram gives the program a file; a shell pipe gives it a pipe.
    const std::string command = std::string(KALDIR_FONT_PATH) + " export " + Path("font.fnt") +
                                " --font text --format yaff -o " + output + " | cat";
    // The shell returns the exit code of cat, the last command of the pipe. What shows that the
    // export worked is the comparison of its bytes.
    const ToolRun run = testing::RunProgram({"/bin/sh", "-c", command}, Folder.Path);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The font's name inside the yaff text is the file name without its extension: font.fnt gives
    // "font".
    EXPECT_EQ(run.Out, WriteYaff(ImageOf(PatternFont()), FontKind::Text, "font"));
    const std::string sheet = std::string(KALDIR_FONT_PATH) + " export " + Path("font.fnt") +
                              " -o " + output + " --format PNG | cat";
    const ToolRun png = testing::RunProgram({"/bin/sh", "-c", sheet}, Folder.Path);
    EXPECT_EQ(png.ExitCode, 0) << png.Err;
    EXPECT_EQ(png.Out,
              testing::TextOf(EncodeSheetPng(DrawSheet(ImageOf(PatternFont()), {})).value()));
  }
  // The three program files belong to RunProgram. A file called "-" would show up here if the dash
  // were taken for a name.
  EXPECT_EQ(
      FolderEntries(Folder.Path),
      (std::vector<std::string>{"font.fnt", "program.stderr", "program.stdin", "program.stdout"}));
}

// Names relative to the folder the program runs in, as people type them: every command writes
// where it is asked to and leaves nothing else.
TEST_F(ToolSafetyTest, NamesRelativeToTheCurrentFolderAreWrittenThere) {
  // The order matters, since each command needs what earlier ones made: new creates the font,
  // export gives out-text.yaff, and import reads that back. The second export then has to replace
  // outputs that exist.
  const std::vector<std::vector<std::string>> commands = {
      {"new", "font.fnt"},
      {"export", "font.fnt", "-o", "out.yaff"},
      {"import", "font.fnt", "--from", "out-text.yaff"},
      {"export", "font.fnt", "-o", "out.yaff"},
      {"render", "font.fnt", "--font", "text", "-o", "word.png", "A"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> argv = {KALDIR_FONT_PATH};
    argv.insert(argv.end(), command.begin(), command.end());
    testing::ProgramOptions options;
    options.WorkingDir = Folder.Path;
    const ToolRun run = testing::RunProgram(argv, Folder.Path, options);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
  }
  EXPECT_EQ(
      FolderEntries(Folder.Path),
      (std::vector<std::string>{"font.fnt", "out-header.yaff", "out-text.yaff", "program.stderr",
                                "program.stdin", "program.stdout", "word.png"}));
  // The font began as zeros, and exporting its Text font and importing it again must give the same
  // zeros.
  EXPECT_EQ(ReadHostBytes(Path("font.fnt")), std::vector<uint8_t>(kFontImageSize, 0));
}

TEST_F(ToolSafetyTest, FormatsComeFromTheNamesAndMayBeWrittenInAnyCase) {
  WriteHostFile(Path("font.fnt"), PatternFont());
  const ToolRun bdf = RunTool({"export", Path("font.fnt"), "-o", Path("x.BDF"), "--font", "Text"});
  ASSERT_EQ(bdf.ExitCode, 0) << bdf.Err;
  EXPECT_TRUE(testing::TextOf(ReadHostBytes(Path("x.BDF"))).starts_with("STARTFONT 2.1"));
  const ToolRun psf = RunTool({"export", Path("font.fnt"), "-o", Path("x.psf"), "--font", "text"});
  ASSERT_EQ(psf.ExitCode, 0) << psf.Err;
  // .psf selects PSF 2, whose files begin with 0x72; PSF 1 files begin with 0x36.
  EXPECT_EQ(ReadHostBytes(Path("x.psf"))[0], 0x72);
  // The output name has no extension, so the format can come only from --format, here in capitals.
  const ToolRun yaff =
      RunTool({"export", Path("font.fnt"), "--format", "YAFF", "-o", Path("x"), "--font", "text"});
  ASSERT_EQ(yaff.ExitCode, 0) << yaff.Err;
  const ToolRun unknown = RunTool({"export", Path("font.fnt"), "-o", Path("x.txt")});
  // 2 marks a command line that does not settle the format, where the refusals of files in these
  // tests give 1.
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_NE(unknown.Err.find("needs --format (bdf, pcf, psf2, yaff, png)"), std::string::npos)
      << unknown.Err;
}

// Both outputs were prepared, then the second target became a folder that a rename cannot
// replace: the first output, already in place, is put back as it was.
TEST_F(ToolSafetyTest, AnOutputThatFailsLastPutsBackTheOnesBeforeIt) {
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "replacing a file" : "a new file");
    // The first round leaves "second" as a folder with a file in it, which remove_all can delete
    // and a plain remove cannot.
    fs::remove_all(Path("first"));
    fs::remove_all(Path("second"));
    if (existed) WriteHostFile(Path("first"), PatternFont(1));
    std::ostringstream out;
    std::ostringstream err;
    PosixFileSystem host;
    // The batch is driven directly because the target has to change between Add and CommitAll, a
    // moment that a run of the whole program does not offer.
    tool::OutputBatch batch(host, out, err);
    ASSERT_TRUE(batch.Add(Path("first"), PatternFont(2)));
    ASSERT_TRUE(batch.Add(Path("second"), PatternFont(3)));
    // Made only after both calls to Add, while the name was still free. A folder that was there
    // from the start would be refused earlier, and nothing would need putting back.
    fs::create_directory(Path("second"));
    WriteHostFile(Path("second") + "/inside", PatternFont(4));
    EXPECT_FALSE(batch.CommitAll());
    EXPECT_NE(err.str().find("second: cannot write: "), std::string::npos) << err.str();
    if (existed) {
      EXPECT_EQ(ReadHostBytes(Path("first")), PatternFont(1));
    } else {
      // With no old file to restore, putting back means removing the new one.
      EXPECT_FALSE(fs::exists(Path("first")));
    }
    // Temporary names and saved copies of the old file would appear in this list, so their removal
    // is checked as well.
    std::vector<std::string> expected = {"second"};
    if (existed) expected.insert(expected.begin(), "first");
    EXPECT_EQ(FolderEntries(Folder.Path), expected);
  }
}

// The program itself, ended by each signal at a random moment of an import: the font file is
// old or new, whole, and nothing else is left in its folder.
TEST(ToolSignalTest, KaldirFontEndedByASignalLeavesOnlyTheFontFile) {
  testing::HostFolder folder;
  const fs::path font = folder.Path / "font.fnt";
  // The source lives in a subfolder, so the listing of the font's own folder shows just the font,
  // this folder and whatever an interrupted import left.
  const fs::path source = folder.Path / "src";
  fs::create_directory(source);
  const std::vector<uint8_t> old = PatternFont(1);
  WriteHostFile(font, old);
  WriteHostFile(source / "new.fnt", PatternFont(2));
  const std::string yaff = (source / "new.yaff").string();
  ASSERT_EQ(
      testing::RunTool({"export", (source / "new.fnt").string(), "--font", "text", "-o", yaff})
          .ExitCode,
      0);
  // The fixed seed repeats the same delays on each run of the test, though the moment the program
  // has reached by then still varies.
  std::mt19937 random(11);
  int endedBySignal = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::to_string(signal) + " round " + std::to_string(round));
      const pid_t pid =
          testing::StartProgram({KALDIR_FONT_PATH, "import", font.string(), "--from", yaff},
                                "/dev/null", "/dev/null", "/dev/null");
      ASSERT_GT(pid, 0);
      // Waits from 0 to 3999 microseconds, so the signal may come during startup, while writing,
      // or after the end.
      usleep(random() % 4000);
      // A child that has already finished keeps its process id until waitpid collects it, so the
      // signal cannot reach an unrelated process.
      kill(pid, signal);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (WIFSIGNALED(status)) ++endedBySignal;
      EXPECT_EQ(FolderEntries(folder.Path), (std::vector<std::string>{"font.fnt", "src"}));
      // The old and the new font have the same length, so either passes, while a file cut off in
      // the middle of a write does not.
      EXPECT_EQ(ReadHostBytes(font).size(), kFontImageSize);
    }
  }
  // Most runs end by the signal; the rest had finished before it came.
  EXPECT_GT(endedBySignal, 0);
}

}  // namespace
}  // namespace kaldir
