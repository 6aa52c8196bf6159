#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Running other programs from tests: the project's own executables and third-party tools.
namespace kaldir::testing {

struct ProgramRun {
  int ExitCode = -1;  // -1 when the program could not start, was killed or ran over its time
  std::string Out;
  std::string Err;
};

struct ProgramOptions {
  std::string StandardInput;                            // fed from a file in the scratch folder
  std::optional<std::filesystem::path> WorkingDir;      // the test's own when not given
  std::optional<std::vector<std::string>> Environment;  // NAME=value entries; the test's own
  std::chrono::milliseconds Limit = std::chrono::seconds(60);
};

// The test's own environment with `name` set to `value` (or left out when `value` is empty).
inline std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> entries;
  const std::string prefix = name + "=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) entries.emplace_back(*entry);
  }
  if (!value.empty()) entries.push_back(prefix + value);
  return entries;
}

// The child's exit code once it ends; -1 when it was killed, or did not end within `limit`
// (it is then killed).
inline int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Starts `argv` (found on PATH unless the name holds a slash) with its standard streams on the
// given files; the process id, or -1.
inline pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& in,
                          const std::filesystem::path& out, const std::filesystem::path& err,
                          const ProgramOptions& options = {}) {
  std::vector<std::string> args = argv;
  std::vector<char*> argPointers;
  for (std::string& arg : args) argPointers.push_back(arg.data());
  argPointers.push_back(nullptr);
  std::vector<std::string> env = options.Environment.value_or(std::vector<std::string>{});
  std::vector<char*> envPointers;
  for (std::string& entry : env) envPointers.push_back(entry.data());
  envPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.WorkingDir)
    posix_spawn_file_actions_addchdir_np(&actions, options.WorkingDir->c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argPointers[0], &actions, nullptr, argPointers.data(),
                                 options.Environment ? envPointers.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Runs `argv` to its end and collects its output streams, kept in files of `scratch`.
inline ProgramRun RunProgram(const std::vector<std::string>& argv,
                             const std::filesystem::path& scratch,
                             const ProgramOptions& options = {}) {
  const std::filesystem::path inPath = scratch / "program.stdin";
  const std::filesystem::path outPath = scratch / "program.stdout";
  const std::filesystem::path errPath = scratch / "program.stderr";
  {
    std::ofstream in(inPath, std::ios::binary | std::ios::trunc);
    in << options.StandardInput;
  }
  ProgramRun run;
  const pid_t pid = StartProgram(argv, inPath, outPath, errPath, options);
  if (pid < 0) {
    run.Err = "cannot start " + argv.at(0);
    return run;
  }
  run.ExitCode = WaitForExit(pid, options.Limit);
  const auto slurp = [](const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  run.Out = slurp(outPath);
  run.Err = slurp(errPath);
  return run;
}

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// CI sets CI=true; there a test that lacks a third-party tool fails instead of skipping.
inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace kaldir::testing
