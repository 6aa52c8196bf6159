#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "graphics/bitmap_text.hpp"
#include "vga_bench_machine.hpp"

namespace kaldir::bench {
namespace {

// One full screen line of text: 80 characters of 8 x 8 pixels, opaque background.
void BM_OutTextXY80(benchmark::State& state) {
  const auto machine = VgaBenchMachine::Make(Slots::Planar);
  Graph& g = machine->G;
  SetDefaultFont(g);
  std::string line;
  for (int i = 0; i < 80; ++i) line.push_back(static_cast<char>(0x20 + (i * 7) % 95));
  const Text text(line);
  int16_t foreground = 15;
  for (auto _ : state) {
    OutTextXY(g, 0, 479, text, 0, foreground);
    foreground = static_cast<int16_t>(foreground ^ 0x05);
  }
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_OutTextXY80);

}  // namespace
}  // namespace kaldir::bench
