/*
 * Times filled bars and planar clears on a VGA bench machine, counting pixels as items and, for
 * bars, averaging the adapter's memory accesses per pass.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vga_bench_machine.hpp"

namespace kaldir::bench {
namespace {

// Bar from (0, 0) to (width - 1, height - 1), alternating two colours so that every pass
// changes every pixel.
void BM_Bar(benchmark::State& state, Slots slots, int16_t width, int16_t height) {
  const auto machine = VgaBenchMachine::Make(slots);
  Graph& g = machine->G;
  int16_t colour = 1;
  // Marked once the machine is built, so that the counts below leave out any accesses made by its
  // setup.
  machine->Adapter.Mark();
  for (auto _ : state) {
    g.Bar(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1), colour);
    // Flips between 1 and 14: 1 ^ 15 = 14 and 14 ^ 15 = 1.
    colour = static_cast<int16_t>(colour ^ 0x0F);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * width * height);
  // Divided by the passes, since the library chooses how many to run.
  state.counters["mem_writes"] =
      static_cast<double>(machine->Adapter.WritesSinceMark()) / iterations;
  state.counters["mem_reads"] = static_cast<double>(machine->Adapter.ReadsSinceMark()) / iterations;
}
BENCHMARK_CAPTURE(BM_Bar, 8x8_planar, Slots::Planar, 8, 8);
BENCHMARK_CAPTURE(BM_Bar, 8x8_per_pixel, Slots::PerPixel, 8, 8);
BENCHMARK_CAPTURE(BM_Bar, full_screen_planar, Slots::Planar, 640, 480);
BENCHMARK_CAPTURE(BM_Bar, full_screen_per_pixel, Slots::PerPixel, 640, 480);

void BM_PlanarClear(benchmark::State& state) {
  const auto machine = VgaBenchMachine::Make(Slots::Planar);
  int16_t colour = 0;
  for (auto _ : state) {
    PlanarClear(machine->G, colour);
    // Alternates 0 and 15, so all four colour bits change between clears.
    colour = static_cast<int16_t>(colour ^ 0x0F);
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_PlanarClear);

}  // namespace
}  // namespace kaldir::bench
