#pragma once

#include <cstdint>

// The numbers of the PCF format that its reader and its writer share: the table types of the
// table of contents, and the bits of a table's format.
namespace kaldir::pcf {

inline constexpr uint32_t kProperties = 1u << 0;
inline constexpr uint32_t kAccelerators = 1u << 1;
inline constexpr uint32_t kMetrics = 1u << 2;
inline constexpr uint32_t kBitmaps = 1u << 3;
inline constexpr uint32_t kInkMetrics = 1u << 4;
inline constexpr uint32_t kEncodings = 1u << 5;
inline constexpr uint32_t kScalableWidths = 1u << 6;
inline constexpr uint32_t kGlyphNames = 1u << 7;
inline constexpr uint32_t kBdfAccelerators = 1u << 8;

// Format bits: bits 0-1 the glyph padding (1 << n bytes), bit 2 most significant byte first,
// bit 3 most significant bit first, 0x100 compressed metrics (or accelerators with ink bounds).
inline constexpr uint32_t kByteMsbFirst = 1u << 2;
inline constexpr uint32_t kBitMsbFirst = 1u << 3;
inline constexpr uint32_t kCompressedMetrics = 0x100;

// An encoding without a glyph.
inline constexpr uint16_t kNoGlyph = 0xFFFF;

}  // namespace kaldir::pcf
