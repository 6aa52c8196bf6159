#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/font_image.hpp"
#include "app/load_save_fixture.hpp"
#include "convert/font_cells.hpp"
#include "convert/font_tool.hpp"

extern char** environ;

namespace kaldir::testing {

struct ToolRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs kaldir-font inside the test process.
inline ToolRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  ToolRun run;
  run.ExitCode = RunFontTool(args, out, err);
  run.Out = out.str();
  run.Err = err.str();
  return run;
}

// Runs a program (found on PATH unless the name holds a slash) with its output streams caught
// in files of `scratch`.
inline ToolRun RunProgram(const std::vector<std::string>& argv,
                          const std::filesystem::path& scratch) {
  const std::filesystem::path outPath = scratch / "program.stdout";
  const std::filesystem::path errPath = scratch / "program.stderr";
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawnError =
      posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ToolRun run;
  if (spawnError != 0) {
    run.Err = "cannot start " + args[0];
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> out = ReadHostFile(outPath);
  const std::vector<uint8_t> err = ReadHostFile(errPath);
  run.Out.assign(out.begin(), out.end());
  run.Err.assign(err.begin(), err.end());
  return run;
}

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// A test that needs a third-party tool skips without it, except in CI, where it fails.
#define KALDIR_REQUIRE(available, what)                                     \
  do {                                                                      \
    if (!(available)) {                                                     \
      if (::kaldir::testing::InCi()) FAIL() << what << " is missing in CI"; \
      GTEST_SKIP() << what << " is not installed";                          \
    }                                                                       \
  } while (false)

// A font image whose glyphs hold every kind of bit pattern, undrawn bits included.
inline std::vector<uint8_t> PatternFont(uint8_t seed = 3) {
  return PatternBytes(kFontImageSize, seed);
}

inline ConstFontImageBytes ImageOf(const std::vector<uint8_t>& bytes) {
  return ConstFontImageBytes(bytes.data(), kFontImageSize);
}

inline std::string TextOf(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> BytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Compares the drawn pixels of one font of two images; the first difference, if any.
inline ::testing::AssertionResult SamePixels(const std::vector<uint8_t>& expected,
                                             const std::vector<uint8_t>& actual, FontKind kind) {
  const CellShape shape = ShapeOf(kind);
  for (int code = 0; code < 256; ++code) {
    for (int y = 0; y < shape.Height; ++y) {
      for (int x = 0; x < shape.Width; ++x) {
        const auto c = static_cast<uint8_t>(code);
        const bool want = CellInk(ImageOf(expected), kind, c, x, y);
        if (CellInk(ImageOf(actual), kind, c, x, y) != want) {
          return ::testing::AssertionFailure()
                 << KindName(kind) << " code " << code << " pixel (" << x << ", " << y
                 << ") should be " << (want ? "ink" : "blank");
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kaldir::testing
