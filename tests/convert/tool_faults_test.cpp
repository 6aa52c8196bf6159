// kaldir-font's files on the in-memory host, with host calls failing: a table of failures at
// different uses against each kind of output (the font file, the two files of an export,
// standard output, a new file), and a sweep that fails every call of a run in turn. Whatever
// fails, the old files keep their bytes, no temporary name is left, and the message and the exit
// code say what happened.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_harness.hpp"
#include "convert/yaff.hpp"
#include "host/memory_file_system.hpp"

namespace kaldir {
namespace {

using testing::ImageOf;
using testing::PatternFont;
using testing::RunTool;
using testing::ToolRun;

const std::vector<std::string> kImport = {"import", "/w/font.fnt", "--from", "/w/src.yaff"};
const std::vector<std::string> kExportBoth = {"export", "/w/font.fnt", "-o", "/w/out.yaff"};
const std::vector<std::string> kExportToStandardOutput = {
    "export", "/w/font.fnt", "--font", "text", "--format", "yaff", "-o", "-"};
const std::vector<std::string> kNew = {"new", "/w/new.fnt"};
// The same by names relative to the folder of the run, as people type them.
const std::vector<std::string> kImportHere = {"import", "font.fnt", "--from", "src.yaff"};
const std::vector<std::string> kExportBothHere = {"export", "font.fnt", "-o", "out.yaff"};
const std::vector<std::string> kExportPcf = {"export", "/w/font.fnt", "-o", "/w/out.pcf"};
const std::vector<std::string> kDiff = {"diff", "/w/font.fnt", "/w/other.fnt", "-o",
                                        "/w/changes.png"};
const std::vector<std::string> kImportStandardInput = {"import", "/w/font.fnt", "--from", "-"};

// The folder of a run: the font file, a source to import, the two files an export of both
// fonts replaces, and a font file to compare with.
void SetUpFolder(MemoryFileSystem& host) {
  host.AddFile("/w/font.fnt", testing::TextOf(PatternFont(1)));
  host.AddFile("/w/src.yaff", WriteYaff(ImageOf(PatternFont(2)), FontKind::Text, "S"));
  host.AddFile("/w/out-header.yaff", "old header");
  host.AddFile("/w/out-text.yaff", "old text");
  // The font file with one glyph changed, for diff.
  std::string other = testing::TextOf(PatternFont(1));
  other[kTextGlyphBase] = static_cast<char>(~other[kTextGlyphBase]);
  host.AddFile("/w/other.fnt", other);
  // Relative names are taken from the folder of the run.
  static_cast<void>(host.ChangeDir("/w"));
}

// The files of the folder by name, each as its length and a hash of its bytes, so that a
// difference shows in one line.
using Files = std::map<std::string, std::string>;

Files FilesOf(const MemoryFileSystem& host) {
  Files files;
  for (const std::string& name : host.Names("/w")) {
    const std::optional<std::string_view> bytes = host.FileView("/w/" + name);
    files[name] = bytes ? std::to_string(bytes->size()) + " bytes #" +
                              std::to_string(std::hash<std::string_view>{}(*bytes))
                        : "(not a file)";
  }
  return files;
}

// The folder after the command ran with nothing failing.
Files FilesAfter(const std::vector<std::string>& command, const std::string& input = "",
                 int exitCode = 0) {
  MemoryFileSystem host;
  SetUpFolder(host);
  const ToolRun run = RunTool(host, command, input);
  EXPECT_EQ(run.ExitCode, exitCode) << run.Err;
  return FilesOf(host);
}

void ExpectNothingHeld(const MemoryFileSystem& host) {
  EXPECT_EQ(host.OpenDescriptors(), 0u);
  EXPECT_EQ(host.TerminationHolds(), 0);
}

TEST(ToolFaultsTest, EachFailureLeavesTheOldFilesAndSaysWhatHappened) {
  MemoryFileSystem untouched;
  SetUpFolder(untouched);
  const Files before = FilesOf(untouched);
  struct Case {
    const char* Name;
    std::vector<std::string> Command;
    std::vector<HostFault> Faults;
    int ExitCode;
    std::string Err;  // the whole of standard error
  };
  const std::string exported = WriteYaff(ImageOf(PatternFont(1)), FontKind::Text, "font");
  const Case cases[] = {
      {"import, no free inode for the replacement",
       kImport,
       {{HostCall::OpenUnnamed, ENOSPC}},
       1,
       "kaldir-font: /w/font.fnt: cannot write: No space left on device\n"},
      {"import, the disk fills while writing",
       kImport,
       {{HostCall::Write, ENOSPC}},
       1,
       "kaldir-font: /w/font.fnt: cannot write: No space left on device\n"},
      {"import, the sync fails",
       kImport,
       {{HostCall::Sync, EIO}},
       1,
       "kaldir-font: /w/font.fnt: cannot write: Input/output error\n"},
      {"import, the rename crosses a mount",
       kImport,
       {{HostCall::Rename, EXDEV}},
       1,
       "kaldir-font: /w/font.fnt: cannot write: Invalid cross-device link\n"},
      {"import, the old mode cannot be given nor the file written in place",
       kImport,
       {{HostCall::ChangeMode, EPERM}, {HostCall::WriteAt, EIO}},
       1,
       "kaldir-font: /w/font.fnt: cannot write: Input/output error\n"},
      {"import, the source may not be read",
       kImport,
       {{HostCall::Open, EACCES, "src.yaff"}},
       1,
       "kaldir-font: /w/src.yaff: cannot read: Permission denied\n"},
      {"import, the font file cannot be read",
       kImport,
       {{HostCall::Read, EIO, "font.fnt"}},
       1,
       "kaldir-font: /w/font.fnt: cannot read: Input/output error\n"},
      {"import, the folder cannot be looked at",
       kImport,
       {{HostCall::Stat, EACCES, "font.fnt"}},
       1,
       "kaldir-font: /w/font.fnt: cannot write: Permission denied\n"},
      {"export, the second file's replacement cannot be made",
       kExportBoth,
       {{HostCall::OpenUnnamed, EDQUOT, "", 1}},
       1,
       "kaldir-font: /w/out-text.yaff: cannot write: Disk quota exceeded\n"},
      {"export, the second file's write fails",
       kExportBoth,
       {{HostCall::Write, EIO, "", 1}},
       1,
       "kaldir-font: /w/out-text.yaff: cannot write: Input/output error\n"},
      {"export, the second file cannot be put in place",
       kExportBoth,
       {{HostCall::Rename, EIO, "out-text"}},
       1,
       "kaldir-font: /w/out-text.yaff: cannot write: Input/output error\n"},
      {"export, the first file cannot be put in place",
       kExportBoth,
       {{HostCall::Rename, EACCES, "out-header"}},
       1,
       "kaldir-font: /w/out-header.yaff: cannot write: Permission denied\n"},
      {"export to standard output, the font file cannot be read",
       kExportToStandardOutput,
       {{HostCall::Read, EIO}},
       1,
       "kaldir-font: /w/font.fnt: cannot read: Input/output error\n"},
      {"new, no free inode",
       kNew,
       {{HostCall::OpenUnnamed, ENOSPC}},
       1,
       "kaldir-font: /w/new.fnt: No space left on device\n"},
      {"new, the name is taken before it is put in place",
       kNew,
       {{HostCall::LinkUnnamed, EEXIST}},
       1,
       "kaldir-font: /w/new.fnt: cannot write: File exists\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemoryFileSystem host;
    SetUpFolder(host);
    for (const HostFault& fault : c.Faults) host.Fail(fault);
    const ToolRun run = RunTool(host, c.Command);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(FilesOf(host), before);
    ExpectNothingHeld(host);
  }
}

// Failures the converter gets round: the outputs are written whole all the same.
TEST(ToolFaultsTest, FailuresWithAWayRoundStillWriteEveryOutput) {
  struct Case {
    const char* Name;
    std::vector<std::string> Command;
    HostFault Fault;
  };
  const Case cases[] = {
      // Without /proc an unnamed replacement cannot be named; its bytes go into a named one.
      {"import, no way to name the replacement", kImport, {HostCall::LinkUnnamed, ENOENT}},
      {"new, no way to name the replacement", kNew, {HostCall::LinkUnnamed, ENOENT}},
      // A file system without unnamed files takes a named replacement from the start.
      {"export, no unnamed files", kExportBoth, {HostCall::OpenUnnamed, EOPNOTSUPP}},
      // Without hard links the old files get no second names; nothing else fails, so nothing
      // needs putting back.
      {"export, no hard links", kExportBoth, {HostCall::Link, EPERM}},
      {"export, the folder cannot be synced", kExportBoth, {HostCall::SyncFolder, EIO}},
      {"export, the owner cannot be given", kExportBoth, {HostCall::ChangeOwner, EPERM}},
      // A replacement that cannot take the old mode: the file is written in place instead.
      {"import, the old mode cannot be given", kImport, {HostCall::ChangeMode, EPERM}},
      {"standard output needs no replacement",
       kExportToStandardOutput,
       {HostCall::OpenUnnamed, ENOSPC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemoryFileSystem host;
    SetUpFolder(host);
    host.Fail(c.Fault);
    const ToolRun run = RunTool(host, c.Command);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(FilesOf(host), FilesAfter(c.Command));
    ExpectNothingHeld(host);
  }
}

// A line too long for a PNG (libpng takes at most a million pixels a side) is refused with a
// message, not written as an empty file.
TEST(ToolFaultsTest, APictureTooWideForPngIsRefusedAndNothingIsWritten) {
  MemoryFileSystem host;
  SetUpFolder(host);
  const Files before = FilesOf(host);
  const ToolRun run = RunTool(host, {"render", "/w/font.fnt", "--font", "header", "-o",
                                     "/w/line.png", std::string(90000, 'A')});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "kaldir-font: a picture of 1080000 x 8 pixels cannot be written as PNG\n");
  EXPECT_EQ(FilesOf(host), before);
}

// Every host call of a run fails in turn, once, with unnamed replacements and with named ones:
// the run either finishes with every output written, or ends with its failure's exit code, one
// message, and every file as it was.
// A message that quotes what the user gave (a file name, a line of a font) shows what a terminal
// would act on escaped.
TEST(ToolFaultsTest, MessagesShowControlCharactersEscaped) {
  MemoryFileSystem host;
  SetUpFolder(host);
  host.AddFile("/w/bad.bdf", "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nBBX \x1b[31m\n");
  const std::vector<std::string> commands[] = {
      {"show", "/w/\x1b]0;PWNED\x07.fnt"},
      {"import", "/w/font.fnt", "--from", "/w/bad.bdf"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const ToolRun run = RunTool(host, command);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Err.starts_with("kaldir-font: ")) << run.Err;
    EXPECT_EQ(run.Err.find('\x1b'), std::string::npos) << run.Err;
  }
  EXPECT_NE(RunTool(host, commands[0]).Err.find("/w/\\x1b]0;PWNED\\x07.fnt"), std::string::npos);
}

TEST(ToolFaultsTest, EveryCallOfARunMayFailWithoutHarm) {
  struct Run {
    std::vector<std::string> Command;
    std::string Input;  // standard input
    int Done;           // the exit code when nothing fails
    int Failed;         // and when a call does
  };
  const std::string source = WriteYaff(ImageOf(PatternFont(5)), FontKind::Header, "I");
  const Run runs[] = {
      {kImport, "", 0, 1},
      {kExportBoth, "", 0, 1},
      {kNew, "", 0, 1},
      {kExportPcf, "", 0, 1},
      {kDiff, "", 1, 2},
      {kImportStandardInput, source, 0, 1},
      // Names as people type them, relative to the folder of the run.
      {{"import", "font.fnt", "--from", "src.yaff"}, "", 0, 1},
      {{"export", "font.fnt", "-o", "out.yaff"}, "", 0, 1},
  };
  for (const bool unnamed : {true, false}) {
    for (const Run& r : runs) {
      const std::vector<std::string>& command = r.Command;
      SCOPED_TRACE(command[0] + " " + command.back() + (unnamed ? ", unnamed" : ", named"));
      MemoryFileSystem counting;
      counting.UnnamedFiles = unnamed;
      SetUpFolder(counting);
      std::vector<HostCall> calls;
      counting.BeforeCall = [&calls](HostCall call, const std::filesystem::path&) {
        calls.push_back(call);
      };
      ASSERT_EQ(RunTool(counting, command, r.Input).ExitCode, r.Done);
      ASSERT_GT(calls.size(), 5u);
      MemoryFileSystem untouched;
      SetUpFolder(untouched);
      const Files before = FilesOf(untouched);
      const Files after = FilesAfter(command, r.Input, r.Done);
      for (std::size_t n = 0; n < calls.size(); ++n) {
        SCOPED_TRACE("call " + std::to_string(n) + " (" +
                     std::to_string(static_cast<int>(calls[n])) + ") fails");
        MemoryFileSystem host;
        host.UnnamedFiles = unnamed;
        SetUpFolder(host);
        host.Fail({HostCall::Any, EIO, "", static_cast<int>(n), 1});
        const ToolRun run = RunTool(host, command, r.Input);
        Files files = FilesOf(host);
        if (calls[n] == HostCall::Unlink) {
          // A second name or a replacement that could not be removed is all that may remain.
          std::erase_if(files, [](const auto& file) { return file.first.starts_with("."); });
        }
        if (run.ExitCode == r.Done) {
          EXPECT_EQ(files, after);
          EXPECT_EQ(run.Err, "");
        } else {
          EXPECT_EQ(run.ExitCode, r.Failed);
          EXPECT_EQ(files, before);
          EXPECT_TRUE(run.Err.starts_with("kaldir-font: ")) << run.Err;
          EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        }
        ExpectNothingHeld(host);
      }
    }
  }
}

}  // namespace
}  // namespace kaldir
