#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dos/memory_blocks.hpp"
#include "graphics/generic_primitives.hpp"
#include "graphics/graph_driver.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir::testing {

// Hands out heap blocks and keeps count, so that tests can see every block come back.
class CountingAllocator final : public BlockAllocator {
 public:
  uint8_t* AllocBlock(uint16_t size) override {
    auto block = std::make_unique<uint8_t[]>(size);
    uint8_t* address = block.get();
    live_.emplace(address, Live{std::move(block), size});
    ++Allocs;
    ++SizeCounts[size];
    return address;
  }
  void FreeBlock(uint8_t* block, uint16_t size) override {
    auto found = live_.find(block);
    if (found == live_.end() || found->second.Size != size) {
      ++BadFrees;
      return;
    }
    live_.erase(found);
    ++Frees;
  }
  std::size_t LiveBlocks() const { return live_.size(); }

  int Allocs = 0;
  int Frees = 0;
  int BadFrees = 0;
  // Number of blocks asked for, by size.
  std::map<uint16_t, int> SizeCounts;

 private:
  struct Live {
    std::unique_ptr<uint8_t[]> Bytes;
    uint16_t Size;
  };
  std::map<uint8_t*, Live> live_;
};

struct PixelCall {
  int16_t X = 0;
  int16_t Y = 0;
  int16_t Colour = 0;
  friend bool operator==(const PixelCall&, const PixelCall&) = default;
};

struct RectCall {
  int16_t X1 = 0;
  int16_t Y1 = 0;
  int16_t X2 = 0;
  int16_t Y2 = 0;
  int16_t Colour = 0;
  friend bool operator==(const RectCall&, const RectCall&) = default;
};

inline void PrintTo(const PixelCall& call, std::ostream* out) {
  *out << "(" << call.X << ", " << call.Y << " c" << call.Colour << ")";
}
inline void PrintTo(const RectCall& call, std::ostream* out) {
  *out << "(" << call.X1 << ", " << call.Y1 << ", " << call.X2 << ", " << call.Y2 << " c"
       << call.Colour << ")";
}

// A 640 x 480 display in memory behind the pixel slots. Pixels are kept in library
// coordinates (y upward); every PutPixel call is traced, clipped ones included.
class MemoryGraph : public Graph {
 public:
  static constexpr uint16_t kWidth = 640;
  static constexpr uint16_t kHeight = 480;

  MemoryGraph(VgaAdapter& adapter, VideoBios& bios, BlockAllocator& blocks)
      : Graph(adapter, bios, blocks) {}

  void Install() { InstallDriver(*this, &Put, &Get, kWidth, kHeight, 0); }

  // Replaces the HLine, Line and Bar slots with ones that record their calls and then do what
  // the slot held before.
  void RecordSlots() {
    innerHLine_ = State.Driver.HLine;
    innerLine_ = State.Driver.Line;
    innerBar_ = State.Driver.Bar;
    State.Driver.HLine = &RecordHLine;
    State.Driver.Line = &RecordLine;
    State.Driver.Bar = &RecordBar;
  }

  uint8_t& At(int x, int y) { return Pixels[static_cast<std::size_t>(y) * kWidth + x]; }
  void Fill(uint8_t colour) { Pixels.fill(colour); }
  void FillRect(int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) At(x, y) = colour;
    }
  }

  std::array<uint8_t, kWidth * kHeight> Pixels{};
  // Bits of a colour that the display keeps; 0x0F makes it a 16-colour display.
  uint8_t ColourMask = 0xFF;
  std::vector<PixelCall> Trace;
  // PutPixel throws once the trace grows past this, so that a drawing that never ends fails.
  std::size_t PixelBudget = SIZE_MAX;
  std::vector<RectCall> HLineCalls;
  std::vector<RectCall> LineCalls;
  std::vector<RectCall> BarCalls;

 private:
  static MemoryGraph& Self(Graph& graph) { return static_cast<MemoryGraph&>(graph); }

  static bool Put(Graph& graph, int16_t x, int16_t y, int16_t colour) {
    MemoryGraph& self = Self(graph);
    self.Trace.push_back({x, y, colour});
    if (self.Trace.size() > self.PixelBudget) throw std::runtime_error("pixel budget exceeded");
    uint16_t column = 0;
    uint16_t line = 0;
    if (!InViewport(self.State, x, y, column, line)) return false;
    uint8_t& pixel = self.At(column, line);
    const uint8_t value = colour == -1 ? self.State.ColourMap[pixel] : static_cast<uint8_t>(colour);
    pixel = value & self.ColourMask;
    return true;
  }
  static uint8_t Get(Graph& graph, int16_t x, int16_t y) {
    MemoryGraph& self = Self(graph);
    uint16_t column = 0;
    uint16_t line = 0;
    if (!InViewport(self.State, x, y, column, line)) return 0;
    return self.At(column, line);
  }
  static bool RecordHLine(Graph& graph, int16_t x1, int16_t y, int16_t x2, int16_t colour) {
    MemoryGraph& self = Self(graph);
    self.HLineCalls.push_back({x1, y, x2, y, colour});
    return self.innerHLine_(graph, x1, y, x2, colour);
  }
  static bool RecordLine(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                         int16_t colour) {
    MemoryGraph& self = Self(graph);
    self.LineCalls.push_back({x1, y1, x2, y2, colour});
    return self.innerLine_(graph, x1, y1, x2, y2, colour);
  }
  static void RecordBar(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                        int16_t colour) {
    MemoryGraph& self = Self(graph);
    self.BarCalls.push_back({x1, y1, x2, y2, colour});
    self.innerBar_(graph, x1, y1, x2, y2, colour);
  }

  GraphDriver::HLineFn innerHLine_ = nullptr;
  GraphDriver::LineFn innerLine_ = nullptr;
  GraphDriver::BarFn innerBar_ = nullptr;
};

// A fresh library on a fresh in-memory display for every test.
class MemoryDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { Screen.Install(); }

  VgaAdapter Adapter;
  VideoBios Bios{Adapter};
  CountingAllocator Blocks;
  MemoryGraph Screen{Adapter, Bios, Blocks};
};

}  // namespace kaldir::testing
