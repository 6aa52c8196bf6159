#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dos/console.hpp"
#include "main/script_runner.hpp"
#include "support/host_folder.hpp"
#include "support/process_runner.hpp"
#include "vga/frame_conversion.hpp"

namespace kaldir::testing {

using RunResult = ProgramRun;

// Runs the kaldir-script executable with `args`, `standardInput` fed to it, and collects its
// output streams and exit code.
inline RunResult RunRunnerProcess(const std::vector<std::string>& args,
                                  const std::filesystem::path& scratchFolder,
                                  const std::string& standardInput = "") {
  std::vector<std::string> argv = {KALDIR_SCRIPT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramOptions options;
  options.StandardInput = standardInput;
  return RunProgram(argv, scratchFolder, options);
}

// Runs the same front-end inside the test process.
inline RunResult RunRunnerInProcess(const std::vector<std::string>& args,
                                    const std::string& standardInput = "") {
  MemoryConsole console;
  std::istringstream in(standardInput);
  RunResult result;
  result.ExitCode = RunScriptRunner(args, console, in);
  result.Out = console.Output;
  result.Err = console.Errors;
  return result;
}

// A temporary folder shown as drive C:, with the program in C:\KALDIR and C:\ current at
// start. Scripts name files in the folder as `@/name`.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Root.Path.empty());
    std::filesystem::create_directory(Root.Path / "KALDIR");
  }

  std::vector<std::string> Args(const std::string& scriptText,
                                std::vector<std::string> extra = {}) {
    std::string text = scriptText;
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, Root.Path.string());
      at += Root.Path.string().size();
    }
    const std::filesystem::path script = Root.Path / "test.keys";
    WriteHostFile(script, text);
    std::vector<std::string> args = {"--drive",   "C=" + Root.Path.string(),
                                     "--program", "C:\\KALDIR\\KALDIR.EXE",
                                     "--cwd",     "C:\\"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(script.string());
    return args;
  }

  // A dump file: the colour index of every screen pixel, top line first.
  std::vector<uint8_t> ReadDump(const std::string& name) {
    const std::string bytes = ReadHostFile(Root.Path / name);
    EXPECT_EQ(bytes.size(), kFramePixels) << name;
    return {bytes.begin(), bytes.end()};
  }

  HostFolder Root;
};

inline uint8_t At(const std::vector<uint8_t>& frame, int x, int screenLine) {
  return frame.at(static_cast<std::size_t>(screenLine) * kFrameWidth + x);
}

inline const std::string kFarewell = "\nKALDIR \xE2\x96\xA0 Another Orbalon utility\n";

}  // namespace kaldir::testing
