// The headless runner end to end: a script of cursor keys in the glyph editor through
// `kaldir-script`'s own entry point (reading the script, the program, the key waits). The second
// benchmark ends the same script with a picture taken after the program has left graphics
// mode, which shows the last graphics picture: the runner keeps it as the program leaves
// graphics mode, so the picture should cost about as much as any other (one conversion and one
// file), whatever the number of keys before it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "dos/console.hpp"
#include "frontend/script_stream.hpp"
#include "main/script_runner.hpp"

namespace kaldir::bench {
namespace {

namespace fs = std::filesystem;

// A folder shown as drive C: with the script in it; removed at the end.
class ScriptFolder {
 public:
  // `keys` cursor keys; `withPicture` ends the script with a dump taken after the program has
  // ended.
  ScriptFolder(int keys, bool withPicture) {
    std::string pattern = (fs::temp_directory_path() / "kaldir-runner-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
    fs::create_directories(Path / "KALDIR");
    // E opens the glyph editor; the arrows go round its grids; Esc leaves it and the program.
    std::ofstream script(Path / "cursor.keys", std::ios::binary | std::ios::trunc);
    script << "key:E\n";
    for (int i = 0; i < keys / 2; ++i) script << "Right\nDown\n";
    script << "Esc Esc\n";
    if (withPicture) script << "dump:" << (Path / "after.bin").string() << "\n";
  }
  ~ScriptFolder() {
    std::error_code code;
    fs::remove_all(Path, code);
  }

  std::vector<std::string> Args() const {
    return {"--drive", "C=" + Path.string(), "--program", "C:\\KALDIR\\KALDIR.EXE",
            (Path / "cursor.keys").string()};
  }

  fs::path Path;
};

void RunCursorKeys(benchmark::State& state, bool withPicture) {
  const auto keys = static_cast<int>(state.range(0));
  const ScriptFolder folder(keys, withPicture);
  const std::vector<std::string> args = folder.Args();
  for (auto _ : state) {
    MemoryConsole console;
    StringScriptStream noInput("");
    const int exitCode = RunScriptRunner(args, console, noInput);
    if (exitCode != 0) state.SkipWithError(("runner ended with " + console.Errors).c_str());
    benchmark::DoNotOptimize(exitCode);
  }
  // Seconds per key.
  state.counters["per_key"] = benchmark::Counter(
      keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RunnerCursorKeys(benchmark::State& state) { RunCursorKeys(state, false); }
BENCHMARK(BM_RunnerCursorKeys)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunnerCursorKeysThenPictureInTextMode(benchmark::State& state) {
  RunCursorKeys(state, true);
}
BENCHMARK(BM_RunnerCursorKeysThenPictureInTextMode)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr int kKeysPerScript = 20000;

// The same keys from standard input, which cannot be read twice, so the script is checked as it
// is read.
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
}  // namespace kaldir::bench
