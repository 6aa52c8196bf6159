#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/memory_blocks.hpp"
#include "graphics/graph_driver.hpp"
#include "graphics/vga_driver.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir {

inline void PrintTo(const PortWrite& write, std::ostream* out) {
  *out << std::hex << "{0x" << write.Port << ", 0x" << write.Value << (write.Word ? "" : " byte")
       << "}" << std::dec;
}

inline void PrintTo(const BiosRegisters& regs, std::ostream* out) {
  *out << std::hex << "{AX 0x" << regs.AX << ", BX 0x" << regs.BX << ", CX 0x" << regs.CX
       << ", DX 0x" << regs.DX << "}" << std::dec;
}

namespace testing {

class HeapBlocks final : public BlockAllocator {
 public:
  uint8_t* AllocBlock(uint16_t size) override { return new uint8_t[size](); }
  void FreeBlock(uint8_t* block, uint16_t /*size*/) override { delete[] block; }
};

// The registers the driver works with, for comparing the state left behind by an operation.
struct DriverRegisters {
  uint8_t MapMask = 0x0F;
  uint8_t SetReset = 0;
  uint8_t EnableSetReset = 0;
  uint8_t DataRotate = 0;
  uint8_t ReadMapSelect = 0;
  uint8_t GraphicsMode = 0;
  uint8_t BitMask = 0xFF;

  static DriverRegisters Of(const VgaAdapter& adapter) {
    const GraphicsControllerRegisters& gc = adapter.GraphicsController();
    return {adapter.Sequencer().MapMask,
            gc.SetReset,
            gc.EnableSetReset,
            gc.DataRotate,
            gc.ReadMapSelect,
            gc.GraphicsMode,
            gc.BitMask};
  }
  friend bool operator==(const DriverRegisters&, const DriverRegisters&) = default;
};

inline void PrintTo(const DriverRegisters& r, std::ostream* out) {
  *out << std::hex << "{MapMask 0x" << int(r.MapMask) << ", SetReset 0x" << int(r.SetReset)
       << ", EnableSetReset 0x" << int(r.EnableSetReset) << ", DataRotate 0x" << int(r.DataRotate)
       << ", ReadMapSelect " << int(r.ReadMapSelect) << ", GraphicsMode 0x" << int(r.GraphicsMode)
       << ", BitMask 0x" << int(r.BitMask) << "}" << std::dec;
}

inline constexpr DriverRegisters kDefaultRegisters{};

// A copy of the four planes, whole 64 KiB each, so that a test can compare every byte of
// display memory with what it expects, including the bytes that must stay untouched.
struct PlaneImage {
  std::array<std::vector<uint8_t>, kPlaneCount> Planes;

  static PlaneImage Of(const VgaAdapter& adapter) {
    PlaneImage image;
    for (int p = 0; p < kPlaneCount; ++p) {
      image.Planes[p] = adapter.CopyPlane(p);
    }
    return image;
  }

  // Sets the pixel at column x of screen line r to a 4-bit colour.
  void Set(int x, int r, uint8_t colour) {
    const std::size_t offset = static_cast<std::size_t>(r) * 80 + (x >> 3);
    const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int p = 0; p < kPlaneCount; ++p) {
      uint8_t& byte = Planes[p][offset];
      byte = (colour >> p & 1) != 0 ? static_cast<uint8_t>(byte | mask)
                                    : static_cast<uint8_t>(byte & ~mask);
    }
  }
};

// Empty when the adapter's planes equal the image; otherwise the first difference.
inline std::string PlaneDifference(const VgaAdapter& adapter, const PlaneImage& expected) {
  for (int p = 0; p < kPlaneCount; ++p) {
    const std::vector<uint8_t> plane = adapter.CopyPlane(p);
    if (plane == expected.Planes[p]) continue;
    for (std::size_t offset = 0; offset < kPlaneSize; ++offset) {
      const uint8_t actual = plane[offset];
      if (actual != expected.Planes[p][offset]) {
        std::ostringstream out;
        out << "plane " << p << " offset " << offset << " (line " << offset / 80 << ", columns "
            << offset % 80 * 8 << "-" << offset % 80 * 8 + 7 << "): 0x" << std::hex << int(actual)
            << " instead of 0x" << int(expected.Planes[p][offset]);
        return out.str();
      }
    }
  }
  return "";
}

// An emulated adapter, its BIOS and the graphics library. Tables that need a fresh machine
// for every case build one on the heap (the planes take 256 KiB).
struct VgaRig {
  explicit VgaRig(AdapterClass adapterClass = AdapterClass::Vga)
      : Bios(Adapter, adapterClass), G(Adapter, Bios, Blocks) {
    Bios.SetRequestLog(true);
  }

  // InitGraph, then tracing from a clean mark.
  void Enter() {
    ASSERT_TRUE(InitGraph(G));
    Bios.ClearRequests();
    Adapter.SetRecording(true);
    Adapter.Mark();
  }

  // Puts a saved picture back into display memory without going through the registers.
  void Restore(const PlaneImage& image) {
    for (int p = 0; p < kPlaneCount; ++p) {
      for (std::size_t offset = 0; offset < kPlaneSize; ++offset) {
        Adapter.SetPlaneByte(p, static_cast<uint16_t>(offset), image.Planes[p][offset]);
      }
    }
  }

  // The values written to one Graphics Controller register since the mark, in order.
  std::vector<uint8_t> GraphicsWrites(uint8_t index) const {
    std::vector<uint8_t> values;
    for (const PortWrite& write : Adapter.PortWritesSinceMark()) {
      if (write.Port == kGraphicsIndexPort && (write.Value & 0xFF) == index) {
        values.push_back(static_cast<uint8_t>(write.Value >> 8));
      }
    }
    return values;
  }

  VgaAdapter Adapter;
  VideoBios Bios;
  HeapBlocks Blocks;
  Graph G;
};

class VgaTest : public ::testing::Test, public VgaRig {};

}  // namespace testing
}  // namespace kaldir
