/*
 * Runs the script front-end for the tests, either as a child process or inside the test process,
 * and returns both kinds of run as a RunResult. The fixture supplies the setting: Args writes the
 * script into the temporary folder and returns the arguments that map that folder as C:, a run
 * then takes them, and ReadDump loads the pictures the script saved there. Args therefore comes
 * before the run and ReadDump after it, while the fixture's folder still exists.
 */
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/script_runner.hpp"
#include "platform/console.hpp"
#include "platform/frame_conversion.hpp"
#include "platform/host_folder.hpp"

extern char** environ;

namespace kaldir::testing {

struct RunResult {
  // Stays -1 when the child could not be started, and is also -1 when a signal ended it, so
  // neither can pass for a normal exit.
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs the kaldir-script executable with `args`, `standardInput` fed to it, and collects its
// output streams and exit code.
inline RunResult RunRunnerProcess(const std::vector<std::string>& args,
                                  const std::filesystem::path& scratchFolder,
                                  const std::string& standardInput = "") {
  const std::filesystem::path inPath = scratchFolder / "runner.stdin";
  const std::filesystem::path outPath = scratchFolder / "runner.stdout";
  const std::filesystem::path errPath = scratchFolder / "runner.stderr";
  WriteHostFile(inPath, standardInput);

  std::vector<std::string> argv = {KALDIR_SCRIPT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers lead into the strings of argv, so argv must not change or go away before the
  // spawn. The closing null marks the end of the list.
  std::vector<char*> argvPointers;
  for (std::string& arg : argv) argvPointers.push_back(arg.data());
  argvPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns its error number directly. It takes argv[0] as a path, without searching
  // PATH.
  const int spawnError =
      posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  RunResult result;
  if (spawnError != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadHostFile(outPath);
  result.Err = ReadHostFile(errPath);
  return result;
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

  // Writes to the same test.keys on each call, so run the returned arguments before calling Args
  // again. The options in `extra` go in front of the script's path, which stays last.
  std::vector<std::string> Args(const std::string& scriptText,
                                std::vector<std::string> extra = {}) {
    std::string text = scriptText;
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, Root.Path.string());
      // Steps over the inserted path, so that an @ inside the folder's own name is not replaced
      // again. With the folder /tmp/x, "dump:@/a" has its @ at 5 and the search goes on at 11.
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
  // Pixels lie line by line, so x must be below kFrameWidth: a larger one reads from a following
  // line, and at() throws only past the end of the frame.
  return frame.at(static_cast<std::size_t>(screenLine) * kFrameWidth + x);
}

inline const std::string kFarewell = "\nKALDIR \xE2\x96\xA0 Another Orbalon utility\n";

}  // namespace kaldir::testing
