#pragma once

#include <cstdint>
#include <memory>

#include "dos/memory_blocks.hpp"
#include "graphics/generic_primitives.hpp"
#include "graphics/graph_driver.hpp"
#include "graphics/vga_driver.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir::bench {

class HeapBlocks final : public BlockAllocator {
 public:
  uint8_t* AllocBlock(uint16_t size) override { return new uint8_t[size](); }
  void FreeBlock(uint8_t* block, uint16_t /*size*/) override { delete[] block; }
};

// Which operations fill the screen: the VGA driver's own, or the generic ones that reach the
// adapter one PlanarPutPixel at a time.
enum class Slots { Planar, PerPixel };

// An emulated VGA with the library installed in mode 0x12.
struct VgaBenchMachine {
  explicit VgaBenchMachine(Slots slots) : Bios(Adapter), G(Adapter, Bios, Blocks) {
    InitGraph(G);
    if (slots == Slots::PerPixel) {
      GraphDriver& driver = G.State.Driver;
      driver.HLine = GenericHLine;
      driver.VLine = GenericVLine;
      driver.Line = GenericLine;
      driver.ClearViewport = GenericClearViewport;
    }
  }

  static std::unique_ptr<VgaBenchMachine> Make(Slots slots) {
    return std::make_unique<VgaBenchMachine>(slots);
  }

  VgaAdapter Adapter;
  VideoBios Bios;
  HeapBlocks Blocks;
  Graph G;
};

}  // namespace kaldir::bench
