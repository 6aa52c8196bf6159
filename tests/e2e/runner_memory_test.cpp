// The runner's memory is bounded by the job, not by the script: however long the script, its
// lines or its items, the peak resident size stays within 64 MB of a run that only quits. Each
// run is a child process whose peak is taken from the kernel's account of it when it ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/runner_harness.hpp"

namespace kaldir::testing {
namespace {

constexpr long kAllowedGrowthKb = 64 * 1024;

struct MeasuredRun {
  int ExitCode = -1;
  long PeakKb = 0;
};

// Runs kaldir-script on `script` and takes the child's peak resident size from wait4.
MeasuredRun Measure(const std::filesystem::path& folder, const std::filesystem::path& script) {
  std::vector<std::string> argv = {KALDIR_SCRIPT_PATH,       "--drive",
                                   "C=" + folder.string(),   "--program",
                                   "C:\\KALDIR\\KALDIR.EXE", script.string()};
  ProgramOptions options;
  // The sanitizers' quarantine of freed memory is theirs, not the program's.
  options.Environment = EnvironmentWith("ASAN_OPTIONS", "quarantine_size_mb=8:detect_leaks=0");
  const pid_t pid =
      StartProgram(argv, "/dev/null", folder / "out.txt", folder / "err.txt", options);
  MeasuredRun run;
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  for (;;) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      run.PeakKb = usage.ru_maxrss;
      return run;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Writes a script of `count` copies of `unit` between `head` and `tail`, a block at a time.
void WriteScript(const std::filesystem::path& path, const std::string& head,
                 const std::string& unit, std::size_t count, const std::string& tail) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  std::string block;
  for (int i = 0; i < 4096; ++i) block += unit;
  for (std::size_t written = 0; written < count; written += 4096) {
    out.write(block.data(), static_cast<std::streamsize>(
                                unit.size() * std::min<std::size_t>(4096, count - written)));
  }
  out << tail;
}

// A script of `Count` copies of `Unit` between `Head` and `Tail`, and how it must end.
struct LongScript {
  const char* Name;
  std::string Head;
  std::string Unit;
  std::size_t Count;
  std::string Tail;
  int ExitCode;
};

// Each script's peak stays within kAllowedGrowthKb of a run that only quits.
void ExpectPeaksBounded(const std::filesystem::path& folder,
                        const std::vector<LongScript>& scripts) {
  WriteHostFile(folder / "idle.keys", "Esc\n");
  const MeasuredRun idle = Measure(folder, folder / "idle.keys");
  ASSERT_EQ(idle.ExitCode, 0) << ReadHostFile(folder / "err.txt");
  for (const LongScript& c : scripts) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path script = folder / "big.keys";
    WriteScript(script, c.Head, c.Unit, c.Count, c.Tail);
    const MeasuredRun run = Measure(folder, script);
    std::filesystem::remove(script);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << ReadHostFile(folder / "err.txt");
    EXPECT_LE(run.PeakKb - idle.PeakKb, kAllowedGrowthKb)
        << "peak " << run.PeakKb << " KB against " << idle.PeakKb << " KB when idle";
  }
}

TEST_F(RunnerTest, PeakMemoryDoesNotGrowWithTheScript) {
  ExpectPeaksBounded(
      Root.Path,
      {
          {"4 million keys the program never reads", "Esc\n", "Right\n", 4'000'000, "", 0},
          {"200,000 cursor keys read in the glyph editor", "key:E\n", "Right Down\n", 100'000,
           "Esc Esc\n", 0},
          {"a comment line of 80 MB", "Esc\n#", "comment ", 10'000'000, "\n", 0},
          {"an item of 80 MB", "Esc\nshot:", "x", 80'000'000, "\n", kRunnerUsageExit},
          {"a text: item of 2 million characters", "Esc\ntext:", "ab", 1'000'000, "\n", 0},
      });
}

// Loads of A.FNT and B.FNT, one after the other, each name typed over the one offered.
const std::string kLoadBoth =
    "key:L Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace "
    "Backspace Backspace Backspace text:a Enter key:L Backspace Backspace Backspace Backspace "
    "Backspace text:b Enter\n";

// The histories of undo and redo keep their last 1,000 steps or 4 MB, however many steps a
// session makes: 100,000 in the glyph editor, 100,000 Recalls, 4,000 loads of a whole font
// (which, all kept, would hold some 128 MB).
TEST_F(RunnerTest, PeakMemoryDoesNotGrowWithTheStepsOfUndo) {
#if defined(__SANITIZE_ADDRESS__)
  // A debug build with sanitizers takes minutes over these scripts, and its allocator's
  // quarantine is what such a build measures; the plain build measures the program.
  GTEST_SKIP() << "measured in the plain build";
#endif
  // Two fonts that differ in every byte, so that each load of one over the other changes all.
  WriteHostFile(Root.Path / "KALDIR" / "A.FNT", std::string(16384, '\x55'));
  WriteHostFile(Root.Path / "KALDIR" / "B.FNT", std::string(16384, '\xAA'));
  ExpectPeaksBounded(
      Root.Path,
      {
          {"100,000 toggles in the glyph editor, each undone and redone", "key:E\n",
           "Space Right code:26 code:25\n", 100'000, "Esc Esc\n", 0},
          {"100,000 Recalls on the main screen, each a step",
           "key:B Right key:E Space Enter Left\n",
           "Right key:C Left key:R Right Right key:C Left Left key:R\n", 50'000, "Esc\n", 0},
          {"4,000 loads of two fonts, each a step of the whole font", "", kLoadBoth, 2'000, "Esc\n",
           0},
      });
}

}  // namespace
}  // namespace kaldir::testing
