#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vga/frame_conversion.hpp"

namespace kaldir {
namespace {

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

template <void (*Convert)(const VgaAdapter&, std::span<uint32_t, kFramePixels>)>
void BM_PlanesToRgb(benchmark::State& state) {
  const auto adapter = PatternedAdapter();
  std::vector<uint32_t> pixels(kFramePixels);
  for (auto _ : state) {
    Convert(*adapter, std::span<uint32_t, kFramePixels>(pixels.data(), kFramePixels));
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePixels * 4));
}
BENCHMARK(BM_PlanesToRgb<PlanesToRgb>)->Name("BM_PlanesToRgb");
BENCHMARK(BM_PlanesToRgb<PlanesToRgbPortable>)->Name("BM_PlanesToRgbPortable");

template <void (*Convert)(const VgaAdapter&, std::span<uint8_t, kFramePixels>)>
void BM_PlanesToIndices(benchmark::State& state) {
  const auto adapter = PatternedAdapter();
  std::vector<uint8_t> indices(kFramePixels);
  for (auto _ : state) {
    Convert(*adapter, std::span<uint8_t, kFramePixels>(indices.data(), kFramePixels));
    benchmark::DoNotOptimize(indices.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePixels));
}
BENCHMARK(BM_PlanesToIndices<PlanesToIndices>)->Name("BM_PlanesToIndices");
BENCHMARK(BM_PlanesToIndices<PlanesToIndicesPortable>)->Name("BM_PlanesToIndicesPortable");

// The yardstick: copying as many bytes as one RGB frame holds.
void BM_MemcpyOfAnRgbFrame(benchmark::State& state) {
  const std::vector<uint32_t> source(kFramePixels, 0xFF123456U);
  std::vector<uint32_t> target(kFramePixels);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kFramePixels * sizeof(uint32_t));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFramePixels * 4));
}
BENCHMARK(BM_MemcpyOfAnRgbFrame);

}  // namespace
}  // namespace kaldir
