// kaldir-script's own cost per key: a script of cursor keys in the glyph editor, run in process
// through the runner's entry point, reported as seconds per million keys.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dos/console.hpp"
#include "main/script_runner.hpp"

namespace kaldir {
namespace {

namespace fs = std::filesystem;

constexpr int kKeysPerScript = 20000;

void BM_ScriptCursorKeysInTheGlyphEditor(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "kaldir-runner-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = pattern;
  fs::create_directories(folder / "KALDIR");
  // E opens the glyph editor; the cursor keys go round the grid; Esc leaves the editor and
  // then the program.
  std::string script = "key:e\n";
  for (int i = 0; i < kKeysPerScript; ++i) script += (i % 40 < 20) ? "Right\n" : "Down\n";
  script += "Esc Esc\n";
  const std::vector<std::string> args = {"--drive", "C=" + folder.string(), "--program",
                                         "C:\\KALDIR\\KALDIR.EXE", "-"};
  const fs::path startDir = fs::current_path();
  double seconds = 0;
  for (auto _ : state) {
    std::istringstream input(script);
    MemoryConsole console;
    const auto start = std::chrono::steady_clock::now();
    const int exitCode = RunScriptRunner(args, console, input);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (exitCode != 0) {
      state.SkipWithError(
          ("the runner ended with " + std::to_string(exitCode) + ": " + console.Errors).c_str());
      break;
    }
  }
  state.counters["s_per_million_keys"] =
      seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1)) /
      (kKeysPerScript + 3) * 1e6;
  std::error_code ec;
  fs::current_path(startDir, ec);
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_ScriptCursorKeysInTheGlyphEditor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kaldir
