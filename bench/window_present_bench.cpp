// What the window costs the program: presenting a changed frame (finding the changed lines,
// conversion of the planes, scaling into the window's surface and handing the lines to the
// window system) when one screen line changed, as a small edit changes a few, and when every
// line changed; and one wait for a key when nothing changed.
// Runs on the X display when DISPLAY is set, else on SDL's dummy display (no real upload).
// The counter x60Hz is the cost as a fraction of one 60 Hz frame (16.7 ms).

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/dos_services.hpp"
#include "frontend/sdl_window.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir::bench {
namespace {

// One window for all the benchmarks: SDL's X11 driver does not always come back after a
// shut-down within the same process, and the program itself connects only once.
struct WindowBench {
  std::unique_ptr<SdlWindow> Window;
  std::unique_ptr<VgaAdapter> Adapter = std::make_unique<VgaAdapter>();
  std::unique_ptr<VideoBios> Bios = std::make_unique<VideoBios>(*Adapter);
  DosFileSystem FileSystem;
  MemoryConsole Console;
  std::unique_ptr<DosServices> Dos;

  MessageStatus Open() {
    if (getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
    MessageResult<std::unique_ptr<SdlWindow>> connected = SdlWindow::Connect("KALDIR benchmark");
    if (!connected) return connected.Error();
    Window = std::move(*connected);
    // The program reads its keys through the DOS services, whose key-wait notice presents.
    Dos = std::make_unique<DosServices>(FileSystem, *Window, Console, "C:\\KALDIR.EXE");
    Window->Attach(*Adapter, *Bios, *Dos);
    BiosRegisters regs;
    regs.AX = kPlanarMode;
    Bios->Int10(regs);
    // A busy picture: every colour in stripes.
    for (int p = 0; p < kPlaneCount; ++p) {
      for (std::size_t i = 0; i < 38400; ++i) {
        Adapter->SetPlaneByte(p, static_cast<uint16_t>(i), static_cast<uint8_t>((i * (p + 3)) ^ p));
      }
    }
    // Let the window system's first events (mapping, exposure) come and go.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RIGHT;
    for (int i = 0; i < 10; ++i) {
      SDL_PushEvent(&key);
      Dos->ReadKeyPair();
      SDL_Delay(10);
    }
    return Done{};
  }
};

// Times the loop itself so the cost can also be given as a fraction of a 60 Hz frame.
template <typename Step>
void MeasureAgainstFrame(benchmark::State& state, Step step) {
  state.SetLabel(SDL_GetCurrentVideoDriver());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) step();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double perIteration = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["x60Hz"] = perIteration / (1.0 / 60.0);
}

void PresentChangedFrame(benchmark::State& state, WindowBench& bench) {
  uint8_t value = 0;
  MeasureAgainstFrame(state, [&] {
    bench.Adapter->WriteByte(0, ++value);
    benchmark::DoNotOptimize(bench.Window->PresentIfChanged());
  });
}

void PresentEveryLineChanged(benchmark::State& state, WindowBench& bench) {
  uint8_t value = 0;
  MeasureAgainstFrame(state, [&] {
    ++value;
    for (uint16_t line = 0; line < 480; ++line) bench.Adapter->WriteByte(line * 80, value);
    benchmark::DoNotOptimize(bench.Window->PresentIfChanged());
  });
}

void CheckWithNothingChanged(benchmark::State& state, WindowBench& bench) {
  bench.Window->PresentIfChanged();
  MeasureAgainstFrame(state, [&] { benchmark::DoNotOptimize(bench.Window->PresentIfChanged()); });
}

// A key read as the program makes it, with the key already waiting and the picture unchanged:
// the key-wait notice finds nothing to present, the event loop runs once and nothing is drawn.
void KeyWaitWithNothingChanged(benchmark::State& state, WindowBench& bench) {
  bench.Window->PresentIfChanged();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_RIGHT;
  const uint64_t framesBefore = bench.Window->FramesPresented();
  MeasureAgainstFrame(state, [&] {
    SDL_PushEvent(&key);
    benchmark::DoNotOptimize(bench.Dos->ReadKeyPair());
  });
  state.counters["frames"] = static_cast<double>(bench.Window->FramesPresented() - framesBefore);
}

}  // namespace
}  // namespace kaldir::bench

int main(int argc, char** argv) {
  using kaldir::bench::WindowBench;
  benchmark::Initialize(&argc, argv);
  auto bench = std::make_unique<WindowBench>();
  if (const kaldir::MessageStatus opened = bench->Open(); !opened) {
    std::fprintf(stderr, "window_present_bench: no display: %s\n", opened.Error().Message.c_str());
    return 0;
  }
  benchmark::RegisterBenchmark("BM_PresentChangedFrame", kaldir::bench::PresentChangedFrame,
                               std::ref(*bench))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_PresentEveryLineChanged", kaldir::bench::PresentEveryLineChanged,
                               std::ref(*bench))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_CheckWithNothingChanged", kaldir::bench::CheckWithNothingChanged,
                               std::ref(*bench))
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_KeyWaitWithNothingChanged",
                               kaldir::bench::KeyWaitWithNothingChanged, std::ref(*bench))
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
