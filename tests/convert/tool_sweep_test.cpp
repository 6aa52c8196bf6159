// The sweep of every failure path of kaldir-font's outputs, as the editor's save has one: an
// export of both fonts writes two files together, and each host call the run makes fails at
// each of its first six uses, once or for good, with each error a disk, a quota, a mount or a
// permission can give, over old outputs of every length that matters, with one name and with
// two. Whatever fails, both outputs hold their old bytes exactly or both hold the new ones, the
// message and the exit code say which, no temporary name is left, what the user set on the
// files stays, and the next run works.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert_harness.hpp"
#include "host/memory_file_system.hpp"

namespace kaldir {
namespace {

using testing::PatternFont;
using testing::RunTool;
using testing::ToolRun;

const std::vector<std::string> kExport = {"export", "/w/font.fnt", "-o", "/w/out.psf"};
const char* const kOutputs[] = {"/w/out-header.psf", "/w/out-text.psf"};
constexpr const char* kSecondName = "/w/link.psf";
constexpr int kUsesTried = 6;
const int kErrors[] = {ENOSPC, EDQUOT, EIO, EFBIG, EBUSY, EACCES, EROFS, EXDEV};
const std::map<std::string, std::string> kAttributes = {
    {"system.posix_acl_access", "u::rw-,g::r--,m::r--,o::---"}, {"user.origin", "by hand"}};

struct OldOutputs {
  std::optional<std::size_t> Size;  // none: the outputs do not exist yet
  int Names = 1;                    // two: the Text output has a second name
};
const OldOutputs kOldOutputs[] = {{std::nullopt}, {0},     {0, 2},     {1},     {1, 2},    {16383},
                                  {16383, 2},     {16384}, {16384, 2}, {20000}, {20000, 2}};

std::string OldBytes(const OldOutputs& old, int output) {
  return std::string(old.Size.value_or(0), static_cast<char>('h' + output));
}

void MakeFolder(MemoryFileSystem& host, const OldOutputs& old) {
  host.AddFile("/w/font.fnt", testing::TextOf(PatternFont(7)));
  if (!old.Size) return;
  for (int output = 0; output < 2; ++output) {
    host.AddFile(kOutputs[output], OldBytes(old, output), 0640);
    for (const auto& [name, value] : kAttributes) host.PutAttribute(kOutputs[output], name, value);
  }
  if (old.Names == 2) host.AddHardLink(kOutputs[1], kSecondName);
}

std::string Describe(const OldOutputs& old, HostCall call, int use, int error, bool forGood) {
  std::string text = old.Size ? std::to_string(*old.Size) + " bytes" : std::string("no outputs");
  if (old.Names == 2) text += ", two names";
  return text + ": call " + std::to_string(static_cast<int>(call)) + " use " + std::to_string(use) +
         (forGood ? " for good, " : " once, ") + std::strerror(error);
}

TEST(ToolSweepTest, EveryCallFailingAtEachUseKeepsBothOldOutputsOrWritesBoth) {
  int cases = 0;
  for (const OldOutputs& old : kOldOutputs) {
    // The calls of a run that fails nothing, and what it writes.
    MemoryFileSystem clean;
    MakeFolder(clean, old);
    std::map<HostCall, int> uses;
    clean.BeforeCall = [&uses](HostCall call, const std::filesystem::path&) { ++uses[call]; };
    ASSERT_EQ(RunTool(clean, kExport).ExitCode, 0);
    const std::string written[] = {*clean.FileBytes(kOutputs[0]), *clean.FileBytes(kOutputs[1])};

    for (const auto& [call, count] : uses) {
      for (int use = 1; use <= std::min(count, kUsesTried); ++use) {
        for (const int error : kErrors) {
          for (const bool forGood : {false, true}) {
            ++cases;
            SCOPED_TRACE(Describe(old, call, use, error, forGood));
            MemoryFileSystem host;
            MakeFolder(host, old);
            const std::vector<std::string> namesBefore = host.Names("/w");
            host.Fail(HostFault(call, error, "", use - 1, forGood ? -1 : 1));
            const ToolRun run = RunTool(host, kExport);
            host.ClearFaults();

            const bool done = run.ExitCode == 0;
            if (done) {
              EXPECT_EQ(run.Err, "");
            } else {
              EXPECT_EQ(run.ExitCode, 1);
              EXPECT_TRUE(run.Err.starts_with("kaldir-font: /w/")) << run.Err;
              EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
            }
            for (int output = 0; output < 2; ++output) {
              const std::optional<std::string> left = host.FileBytes(kOutputs[output]);
              if (done) {
                EXPECT_TRUE(left == written[output]) << kOutputs[output] << " is not the new one";
              } else {
                EXPECT_TRUE(left ==
                            (old.Size ? std::optional(OldBytes(old, output)) : std::nullopt))
                    << kOutputs[output] << " lost its old bytes";
              }
              if (old.Size) {
                const std::optional<HostFileInfo> info = host.Info(kOutputs[output]);
                EXPECT_TRUE(info && info->Mode == 0640 && info->Owner == host.UserId);
                EXPECT_EQ(host.Attributes(kOutputs[output]), kAttributes);
              }
            }
            if (old.Names == 2) {
              EXPECT_TRUE(host.FileBytes(kSecondName) == host.FileBytes(kOutputs[1]))
                  << "the second name differs";
            }
            std::vector<std::string> namesAfter = namesBefore;
            if (!old.Size && done) namesAfter = {"font.fnt", "out-header.psf", "out-text.psf"};
            std::vector<std::string> names = host.Names("/w");
            // A name that cannot be removed stays, until the next run after this process.
            if (call == HostCall::Unlink) std::erase_if(names, [](auto& n) { return n[0] == '.'; });
            EXPECT_EQ(names, namesAfter) << "names were left behind or lost";
            EXPECT_EQ(host.OpenDescriptors(), 0u);
            EXPECT_EQ(host.TerminationHolds(), 0);
            // The next run, by another process with nothing failing, writes both and leaves
            // no temporary name.
            host.Pid += 1;
            if (!done || call == HostCall::Unlink) {
              EXPECT_EQ(RunTool(host, kExport).ExitCode, 0);
              for (const std::string& name : host.Names("/w")) EXPECT_NE(name[0], '.') << name;
            }
          }
        }
      }
    }
  }
  std::printf("%d cases\n", cases);
}

}  // namespace
}  // namespace kaldir
