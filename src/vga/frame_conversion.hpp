#pragma once

#include <cstdint>
#include <span>

#include "vga/vga_adapter.hpp"

namespace kaldir {

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;
inline constexpr std::size_t kFramePixels = static_cast<std::size_t>(kFrameWidth) * kFrameHeight;

// The 640 x 480 picture of mode 0x12 as colour indices 0 to 15, top screen line first.
void PlanesToIndices(const VgaAdapter& adapter, std::span<uint8_t, kFramePixels> indices);
// The same picture as 0xAARRGGBB pixels (alpha 0xFF) through the adapter's current palette
// (attribute palette register, then DAC, 6-bit intensities widened to 8 bits).
void PlanesToRgb(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels);
// The 16 colours of the current palette as 0xAARRGGBB.
void CurrentPaletteRgb(const VgaAdapter& adapter, std::span<uint32_t, 16> colours);

// Plain C++ versions of the two conversions, which they fall back on where the processor has
// no SSSE3; callable directly so that tests check both.
void PlanesToIndicesPortable(const VgaAdapter& adapter, std::span<uint8_t, kFramePixels> indices);
void PlanesToRgbPortable(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels);
// The RGB conversion with the x86 vector instructions PlanesToRgb picks from (AVX2 first, then
// SSSE3), callable directly so that tests check each against the portable one; false, writing
// nothing, where the processor or the target has no such instructions.
bool PlanesToRgbAvx2(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels);
bool PlanesToRgbSsse3(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels);

// Screen lines [firstLine, firstLine + lineCount) of the picture, each pixel the `colours`
// entry of its colour index (so the caller chooses the byte order of its pixels), written to
// the same lines of `pixels`; the other lines stay as they are. The lines must lie on the
// screen. Picks WebAssembly's vector instructions where the build has them.
void PlanesToPixelLines(const VgaAdapter& adapter, std::span<const uint32_t, 16> colours,
                        int firstLine, int lineCount, std::span<uint32_t, kFramePixels> pixels);
// The plain C++ version, and the one with WebAssembly's 128-bit vector instructions (false,
// writing nothing, in a build without them), callable directly so that tests check both.
void PlanesToPixelLinesPortable(const VgaAdapter& adapter, std::span<const uint32_t, 16> colours,
                                int firstLine, int lineCount,
                                std::span<uint32_t, kFramePixels> pixels);
bool PlanesToPixelLinesWasmSimd(const VgaAdapter& adapter, std::span<const uint32_t, 16> colours,
                                int firstLine, int lineCount,
                                std::span<uint32_t, kFramePixels> pixels);

}  // namespace kaldir
