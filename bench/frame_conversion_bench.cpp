// The conversion of the planes into a picture, against a write-only fill of the same frame,
// timed side by side in the same loop ("x_fill"): a conversion can not be cheaper than writing
// its output once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "vga/frame_conversion.hpp"

namespace kaldir {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<VgaAdapter> PatternedAdapter() {
  auto adapter = std::make_unique<VgaAdapter>();
  for (int p = 0; p < kPlaneCount; ++p) {
    for (std::size_t offset = 0; offset < kPlaneSize; ++offset) {
      adapter->SetPlaneByte(p, static_cast<uint16_t>(offset),
                            static_cast<uint8_t>((offset * 37 + p * 11) ^ (offset >> 7)));
    }
  }
  return adapter;
}

// Runs `convert` and a fill of `frame` by turns, and reports the conversion's loop mean as a
// ratio to the fill's.
template <typename Pixel, typename ConvertFn>
void ConvertAgainstFill(benchmark::State& state, ConvertFn convert) {
  const auto adapter = PatternedAdapter();
  std::vector<Pixel> frame(kFramePixels);
  std::chrono::duration<double> converting{};
  std::chrono::duration<double> filling{};
  Pixel fill = 1;
  for (auto _ : state) {
    const auto start = Clock::now();
    convert(*adapter, std::span<Pixel, kFramePixels>(frame.data(), kFramePixels));
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
    const auto converted = Clock::now();
    std::fill(frame.begin(), frame.end(), fill);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
    const auto filled = Clock::now();
    converting += converted - start;
    filling += filled - converted;
    fill = static_cast<Pixel>(fill + 1);
  }
  state.counters["x_fill"] = converting.count() / filling.count();
  state.counters["convert_us"] =
      1e6 * converting.count() / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePixels * sizeof(Pixel)));
}

template <void (*Convert)(const VgaAdapter&, std::span<uint32_t, kFramePixels>)>
void BM_PlanesToRgb(benchmark::State& state) {
  ConvertAgainstFill<uint32_t>(state, Convert);
}
BENCHMARK(BM_PlanesToRgb<PlanesToRgb>)->Name("BM_PlanesToRgb");
BENCHMARK(BM_PlanesToRgb<PlanesToRgbPortable>)->Name("BM_PlanesToRgbPortable");

template <void (*Convert)(const VgaAdapter&, std::span<uint8_t, kFramePixels>)>
void BM_PlanesToIndices(benchmark::State& state) {
  ConvertAgainstFill<uint8_t>(state, Convert);
}
BENCHMARK(BM_PlanesToIndices<PlanesToIndices>)->Name("BM_PlanesToIndices");
BENCHMARK(BM_PlanesToIndices<PlanesToIndicesPortable>)->Name("BM_PlanesToIndicesPortable");

// The write-only fill of an RGB frame on its own.
void BM_FillOfAnRgbFrame(benchmark::State& state) {
  std::vector<uint32_t> target(kFramePixels);
  uint32_t fill = 1;
  for (auto _ : state) {
    std::fill(target.begin(), target.end(), fill++);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePixels * 4));
}
BENCHMARK(BM_FillOfAnRgbFrame);

}  // namespace
}  // namespace kaldir
