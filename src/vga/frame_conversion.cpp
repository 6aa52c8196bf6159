/*
 * Turns planar display memory into one colour index or one 32-bit pixel per screen pixel. A memory
 * word holds one byte from each of four planes for eight neighbouring pixels; the most significant
 * bit is the leftmost pixel, and plane p supplies bit p of its colour index. The functions at the
 * end choose between vector kernels and portable loops driven by lookup tables: on x86 by asking
 * the processor at run time, on WebAssembly when the program is built. For a whole RGB frame the
 * palette is first resolved into sixteen colours, so palette and memory are read as they stand at
 * the call.
 */
#include "vga/frame_conversion.hpp"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Depends on the target processor family alone, not on the instruction set the build assumes;
// HasSsse3 and HasAvx2 decide at run time whether the kernels may be used.
#define KALDIR_X86_SIMD 1
#endif
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace kaldir {

namespace {

// One memory offset covers eight pixels, so offset n starts at pixel 8 * n. The pointer arithmetic
// below relies on this.
constexpr std::size_t kBytesPerLine = kFrameWidth / 8;
// Counts memory offsets, hence 32-bit words to read; it is not the size of the output.
constexpr std::size_t kFrameBytes = kBytesPerLine * kFrameHeight;

// Plane p's byte of a display-memory word.
constexpr uint8_t PlaneOf(uint32_t word, int planeIndex) {
  // Plane 0 is the lowest byte: for the word 0x04030201, plane 2 is shifted down by 16 and gives
  // 0x03.
  return static_cast<uint8_t>(word >> (8 * planeIndex));
}

// Spreads the eight bits of a plane byte over the eight bytes of a 64-bit word, one bit per
// byte, so that the byte at the lowest address holds the most significant (leftmost) bit.
constexpr std::array<uint64_t, 256> MakeSpreadTable() {
  // The byte placement below knows two orders, so a mixed-endian target must not compile.
  static_assert(std::endian::native == std::endian::little ||
                std::endian::native == std::endian::big);
  std::array<uint64_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    uint64_t word = 0;
    for (unsigned pixel = 0; pixel < 8; ++pixel) {
      const uint64_t bit = (value >> (7 - pixel)) & 1U;
      // For value 0x80 only pixel 0 is set. Little endian puts it in byte 0 (word 0x01), big
      // endian in byte 7 (word 0x01 << 56); copied to memory, both store the leftmost pixel first.
      const unsigned byteInWord = std::endian::native == std::endian::little ? pixel : 7 - pixel;
      word |= bit << (8 * byteInWord);
    }
    table[value] = word;
  }
  return table;
}

// Entries hold 0 or 1 in each byte, which leaves room to shift a word left by up to 3 without
// spilling into the neighbouring pixel.
constexpr std::array<uint64_t, 256> kSpread = MakeSpreadTable();

// For one plane byte, the plane's share of the four pair keys of its eight pixels: byte k of
// the word holds pixel 2k's bit in bit 0 and pixel 2k + 1's bit in bit 4. Plane p shifted
// left by p, the four planes ORed, gives each pair's two colour indices as one key.
constexpr std::array<uint32_t, 256> MakePairKeyTable() {
  std::array<uint32_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    uint32_t word = 0;
    for (unsigned pair = 0; pair < 4; ++pair) {
      // Value 0xC0 sets pixels 0 and 1, so pair 0 gives 0x11 and the word is 0x00000011. Value
      // 0x01 sets pixel 7, the right one of pair 3, and gives 0x10000000.
      const uint32_t left = (value >> (7 - 2 * pair)) & 1U;
      const uint32_t right = (value >> (6 - 2 * pair)) & 1U;
      word |= (left | (right << 4)) << (8 * pair);
    }
    table[value] = word;
  }
  return table;
}

// Needs no byte-order variant, unlike kSpread, because the keys are taken out by shifts and not by
// copying the word to memory.
constexpr std::array<uint32_t, 256> kPairKeys = MakePairKeyTable();

// Scales a six-bit intensity to eight bits by repeating its top two bits at the low end, so the
// full range is reached: 0 stays 0, 63 becomes 255, and 32 becomes 128 + 2 = 130. Bits 6 and 7 of
// the input are dropped.
uint8_t Widen(uint8_t intensity) {
  const uint8_t sixBits = intensity & 0x3F;
  return static_cast<uint8_t>((sixBits << 2) | (sixBits >> 4));
}

#ifdef KALDIR_X86_SIMD

// Sixteen colour indices, in pixel order, of the two plane bytes at offsets 2j and 2j + 1 of
// a 16-byte block; `select` repeats byte 2j eight times, then byte 2j + 1.
__attribute__((target("ssse3"))) inline __m128i SixteenIndices(const __m128i planes[kPlaneCount],
                                                               __m128i select) {
  // Each lane tests one pixel's bit; -128 is the signed form of 0x80, the leftmost pixel.
  const __m128i pixelBits =
      _mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  __m128i indices = _mm_setzero_si128();
  for (int p = 0; p < kPlaneCount; ++p) {
    // The AND leaves either the lane's own bit or zero. Comparing with the same mask widens that
    // to 0xFF or 0x00, from which the next step keeps 1 << p. A pixel set in planes 0 and 2 thus
    // ends as index 5.
    const __m128i spread = _mm_and_si128(_mm_shuffle_epi8(planes[p], select), pixelBits);
    const __m128i set = _mm_cmpeq_epi8(spread, pixelBits);
    indices = _mm_or_si128(indices, _mm_and_si128(set, _mm_set1_epi8(static_cast<char>(1 << p))));
  }
  return indices;
}

// The four planes' bytes at 16 offsets from `offset`, one register per plane: the bytes of
// each group of four words are sorted by plane, then the four groups transposed.
__attribute__((target("ssse3"))) inline void LoadBlock(const uint32_t* memory, std::size_t offset,
                                                       __m128i block[kPlaneCount]) {
  // For four words A to D this gives A0 B0 C0 D0, A1 B1 C1 D1 and so on, the digit being the
  // plane, so each 32-bit lane holds one plane's bytes at four successive offsets.
  const __m128i byPlane = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m128i groups[4];
  for (int g = 0; g < 4; ++g) {
    const __m128i words =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + offset + 4 * g));
    groups[g] = _mm_shuffle_epi8(words, byPlane);
  }
  // The low unpacks gather planes 0 and 1, the high ones planes 2 and 3. The 64-bit unpacks then
  // join offsets 0 to 7 with offsets 8 to 15 of a single plane.
  const __m128i low01 = _mm_unpacklo_epi32(groups[0], groups[1]);
  const __m128i low23 = _mm_unpacklo_epi32(groups[2], groups[3]);
  const __m128i high01 = _mm_unpackhi_epi32(groups[0], groups[1]);
  const __m128i high23 = _mm_unpackhi_epi32(groups[2], groups[3]);
  block[0] = _mm_unpacklo_epi64(low01, low23);
  block[1] = _mm_unpackhi_epi64(low01, low23);
  block[2] = _mm_unpacklo_epi64(high01, high23);
  block[3] = _mm_unpackhi_epi64(high01, high23);
}

// Byte 0 of a block eight times, then byte 1; adding 2 moves on to the next two bytes.
__attribute__((target("ssse3"))) inline __m128i FirstSelect() {
  return _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
}

// Writes one byte per pixel, 128 for each block of 16 offsets. There is no tail loop, so
// kFrameBytes must be a multiple of 16. Call it only after HasSsse3() has returned true.
__attribute__((target("ssse3"))) void PlanesToIndicesSsse3(const uint32_t* memory, uint8_t* out) {
  for (std::size_t offset = 0; offset < kFrameBytes; offset += 16) {
    __m128i block[kPlaneCount];
    LoadBlock(memory, offset, block);
    __m128i select = FirstSelect();
    for (std::size_t pair = 0; pair < 8; ++pair, out += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), SixteenIndices(block, select));
      // The selector names bytes 0 and 1 in the first round and 14 and 15 in the eighth. The
      // addition after that goes past the block, but the selector is set afresh before it is used
      // again.
      select = _mm_add_epi8(select, _mm_set1_epi8(2));
    }
  }
}

// The 16-entry palette is three byte-wide lookup tables, one per channel (PSHUFB).
__attribute__((target("ssse3"))) void RgbSsse3(const uint32_t* memory,
                                               const std::array<uint32_t, 16>& palette,
                                               uint32_t* out) {
  // The alignment is required by _mm_load_si128 below. Channel 0 is the low byte, blue, as
  // CurrentPaletteRgb packs it: the colour 0xFFAA5500 gives blue 0x00, green 0x55 and red 0xAA.
  alignas(16) uint8_t channels[3][16];
  for (int colour = 0; colour < 16; ++colour) {
    for (int channel = 0; channel < 3; ++channel) {
      channels[channel][colour] = static_cast<uint8_t>(palette[colour] >> (8 * channel));
    }
  }
  const __m128i blueTable = _mm_load_si128(reinterpret_cast<const __m128i*>(channels[0]));
  const __m128i greenTable = _mm_load_si128(reinterpret_cast<const __m128i*>(channels[1]));
  const __m128i redTable = _mm_load_si128(reinterpret_cast<const __m128i*>(channels[2]));
  // All bits set gives 0xFF in each byte, the same opaque alpha that CurrentPaletteRgb stores, so
  // the palette's top byte needs no table of its own.
  const __m128i alpha = _mm_set1_epi8(-1);
  for (std::size_t offset = 0; offset < kFrameBytes; offset += 16) {
    __m128i block[kPlaneCount];
    LoadBlock(memory, offset, block);
    __m128i select = FirstSelect();
    for (std::size_t pair = 0; pair < 8; ++pair, out += 16) {
      const __m128i indices = SixteenIndices(block, select);
      select = _mm_add_epi8(select, _mm_set1_epi8(2));
      // Indices run from 0 to 15, so the top bit that makes this shuffle return zero is not set.
      const __m128i blue = _mm_shuffle_epi8(blueTable, indices);
      const __m128i green = _mm_shuffle_epi8(greenTable, indices);
      const __m128i red = _mm_shuffle_epi8(redTable, indices);
      // Interleaving bytes gives blue-green and red-alpha pairs; interleaving those as 16-bit
      // units gives B, G, R, A at rising addresses, which x86 reads back as 0xAARRGGBB.
      const __m128i blueGreenLow = _mm_unpacklo_epi8(blue, green);
      const __m128i blueGreenHigh = _mm_unpackhi_epi8(blue, green);
      const __m128i redAlphaLow = _mm_unpacklo_epi8(red, alpha);
      const __m128i redAlphaHigh = _mm_unpackhi_epi8(red, alpha);
      auto* target = reinterpret_cast<__m128i*>(out);
      // The low byte unpacks hold pixels 0 to 7 and the high ones 8 to 15. The 16-bit unpacks
      // halve them again, so the four stores must stay in this order to keep the pixels from left
      // to right.
      _mm_storeu_si128(target, _mm_unpacklo_epi16(blueGreenLow, redAlphaLow));
      _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(blueGreenLow, redAlphaLow));
      _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(blueGreenHigh, redAlphaHigh));
      _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(blueGreenHigh, redAlphaHigh));
    }
  }
}

// The same with 256-bit registers: the low half works on 16 offsets, the high half on the next
// 16, and the halves' results are put back in pixel order as they are stored.
__attribute__((target("avx2"))) void RgbAvx2(const uint32_t* memory,
                                             const std::array<uint32_t, 16>& palette,
                                             uint32_t* out) {
  alignas(16) uint8_t channels[3][16];
  for (int colour = 0; colour < 16; ++colour) {
    for (int channel = 0; channel < 3; ++channel) {
      channels[channel][colour] = static_cast<uint8_t>(palette[colour] >> (8 * channel));
    }
  }
  // Both halves get a copy of the table because the 256-bit byte shuffle looks up only within its
  // own 128-bit half.
  const __m256i blueTable =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(channels[0])));
  const __m256i greenTable =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(channels[1])));
  const __m256i redTable =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(channels[2])));
  const __m256i alpha = _mm256_set1_epi8(-1);
  const __m256i pixelBits =
      _mm256_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16,
                       8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  // For the same reason the selector counts from 0 in both halves: each addresses its own block of
  // 16 plane bytes.
  const __m256i firstSelect = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0,
                                               0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
  // Two blocks are taken per step with no tail loop, so kFrameBytes must be a multiple of 32.
  for (std::size_t offset = 0; offset < kFrameBytes; offset += 32) {
    __m128i low[kPlaneCount];
    __m128i high[kPlaneCount];
    LoadBlock(memory, offset, low);
    LoadBlock(memory, offset + 16, high);
    __m256i planes[kPlaneCount];
    // The high half is the first argument of _mm256_set_m128i.
    for (int p = 0; p < kPlaneCount; ++p) planes[p] = _mm256_set_m128i(high[p], low[p]);
    __m256i select = firstSelect;
    // Sixteen offsets make 128 pixels, so the two halves write stretches that lie 128 pixels
    // apart. Eight rounds of 16 bring lowOut to where highOut began; both are therefore worked out
    // again from the offset for the next step.
    uint32_t* lowOut = out + 8 * offset;
    uint32_t* highOut = lowOut + 128;
    for (std::size_t pair = 0; pair < 8; ++pair, lowOut += 16, highOut += 16) {
      __m256i indices = _mm256_setzero_si256();
      for (int p = 0; p < kPlaneCount; ++p) {
        const __m256i spread = _mm256_and_si256(_mm256_shuffle_epi8(planes[p], select), pixelBits);
        const __m256i set = _mm256_cmpeq_epi8(spread, pixelBits);
        indices = _mm256_or_si256(
            indices, _mm256_and_si256(set, _mm256_set1_epi8(static_cast<char>(1 << p))));
      }
      select = _mm256_add_epi8(select, _mm256_set1_epi8(2));
      const __m256i blue = _mm256_shuffle_epi8(blueTable, indices);
      const __m256i green = _mm256_shuffle_epi8(greenTable, indices);
      const __m256i red = _mm256_shuffle_epi8(redTable, indices);
      const __m256i blueGreenLow = _mm256_unpacklo_epi8(blue, green);
      const __m256i blueGreenHigh = _mm256_unpackhi_epi8(blue, green);
      const __m256i redAlphaLow = _mm256_unpacklo_epi8(red, alpha);
      const __m256i redAlphaHigh = _mm256_unpackhi_epi8(red, alpha);
      // Pixels 0-3, 4-7, 8-11 and 12-15 of the pair, in each half.
      const __m256i q0 = _mm256_unpacklo_epi16(blueGreenLow, redAlphaLow);
      const __m256i q1 = _mm256_unpackhi_epi16(blueGreenLow, redAlphaLow);
      const __m256i q2 = _mm256_unpacklo_epi16(blueGreenHigh, redAlphaHigh);
      const __m256i q3 = _mm256_unpackhi_epi16(blueGreenHigh, redAlphaHigh);
      auto* lowTarget = reinterpret_cast<__m256i*>(lowOut);
      auto* highTarget = reinterpret_cast<__m256i*>(highOut);
      // q0 holds pixels 0-3 of both halves and q1 pixels 4-7. Selector 0x20 joins the two low
      // halves into pixels 0-7 of the first block's round, and 0x31 joins the two high halves into
      // the same pixels of the second block. Storing q0 and q1 directly would mix the two blocks.
      _mm256_storeu_si256(lowTarget, _mm256_permute2x128_si256(q0, q1, 0x20));
      _mm256_storeu_si256(lowTarget + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
      _mm256_storeu_si256(highTarget, _mm256_permute2x128_si256(q0, q1, 0x31));
      _mm256_storeu_si256(highTarget + 1, _mm256_permute2x128_si256(q2, q3, 0x31));
    }
  }
}

// Guards the functions marked with the ssse3 target: running them on a processor without the
// extension would stop the program with an illegal instruction.
bool HasSsse3() { return __builtin_cpu_supports("ssse3") != 0; }
bool HasAvx2() { return __builtin_cpu_supports("avx2") != 0; }

#endif

#ifdef __wasm_simd128__

// The four planes' bytes at the 16 offsets from `words` (16 display-memory words), one vector
// per plane: each word holds plane p in byte p, so two rounds of byte shuffles transpose them.
inline void LoadWasmBlock(const uint32_t* words, v128_t block[kPlaneCount]) {
  const v128_t g0 = wasm_v128_load(words);
  const v128_t g1 = wasm_v128_load(words + 4);
  const v128_t g2 = wasm_v128_load(words + 8);
  const v128_t g3 = wasm_v128_load(words + 12);
  // Planes 0 and 1 (then 2 and 3) of offsets 0-7, and of offsets 8-15.
  const v128_t low01 =
      wasm_i8x16_shuffle(g0, g1, 0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
  // Steps of four from 2 and from 3 pick planes 2 and 3. Shuffle indices of 16 and above name
  // bytes of the second vector.
  const v128_t low23 =
      wasm_i8x16_shuffle(g0, g1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
  const v128_t high01 =
      wasm_i8x16_shuffle(g2, g3, 0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
  const v128_t high23 =
      wasm_i8x16_shuffle(g2, g3, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
  // Each intermediate holds the lower plane in its first eight bytes and the higher plane in its
  // last eight, so joining equal halves puts one plane's 16 offsets in a row.
  block[0] =
      wasm_i8x16_shuffle(low01, high01, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
  block[1] = wasm_i8x16_shuffle(low01, high01, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29,
                                30, 31);
  block[2] =
      wasm_i8x16_shuffle(low23, high23, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
  block[3] = wasm_i8x16_shuffle(low23, high23, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29,
                                30, 31);
}

// The colours are four byte-wide lookup tables, one per byte of a pixel (i8x16.swizzle), and
// sixteen pixels are made at a time: their indices from two plane bytes, then each table
// looked up and the four bytes of each pixel interleaved.
void PixelLinesWasmSimd(const uint32_t* memory, std::span<const uint32_t, 16> colours,
                        std::size_t begin, std::size_t end, uint32_t* out) {
  // All four bytes of a colour go through tables, the top one included, so the caller's colours
  // come out unchanged whatever their channel order. The x86 kernels differ here: they put in
  // alpha themselves.
  alignas(16) uint8_t bytes[4][16];
  for (int colour = 0; colour < 16; ++colour) {
    for (int byte = 0; byte < 4; ++byte) {
      bytes[byte][colour] = static_cast<uint8_t>(colours[colour] >> (8 * byte));
    }
  }
  const v128_t tables[4] = {wasm_v128_load(bytes[0]), wasm_v128_load(bytes[1]),
                            wasm_v128_load(bytes[2]), wasm_v128_load(bytes[3])};
  const v128_t pixelBits =
      wasm_i8x16_make(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  // begin and end are memory offsets. Their distance must be a multiple of 16, since whole blocks
  // are converted; an empty range writes nothing.
  for (std::size_t offset = begin; offset < end; offset += 16) {
    v128_t block[kPlaneCount];
    LoadWasmBlock(memory + offset, block);
    // Byte 2j of the block eight times, then byte 2j + 1.
    v128_t select = wasm_i8x16_make(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    // The output pointer already stands at the pixel of begin, so the distance is taken from
    // there: offset begin + 16 goes 128 pixels further on.
    uint32_t* pairOut = out + 8 * (offset - begin);
    for (int pair = 0; pair < 8; ++pair, pairOut += 16) {
      v128_t indices = wasm_i8x16_splat(0);
      for (int p = 0; p < kPlaneCount; ++p) {
        const v128_t spread = wasm_v128_and(wasm_i8x16_swizzle(block[p], select), pixelBits);
        const v128_t set = wasm_i8x16_eq(spread, pixelBits);
        indices = wasm_v128_or(indices,
                               wasm_v128_and(set, wasm_i8x16_splat(static_cast<int8_t>(1 << p))));
      }
      select = wasm_i8x16_add(select, wasm_i8x16_splat(2));
      const v128_t b0 = wasm_i8x16_swizzle(tables[0], indices);
      const v128_t b1 = wasm_i8x16_swizzle(tables[1], indices);
      const v128_t b2 = wasm_i8x16_swizzle(tables[2], indices);
      const v128_t b3 = wasm_i8x16_swizzle(tables[3], indices);
      const v128_t low01 =
          wasm_i8x16_shuffle(b0, b1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
      const v128_t high01 =
          wasm_i8x16_shuffle(b0, b1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
      const v128_t low23 =
          wasm_i8x16_shuffle(b2, b3, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
      const v128_t high23 =
          wasm_i8x16_shuffle(b2, b3, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
      // low01 holds bytes 0 and 1 of pixels 0 to 7, and low23 their bytes 2 and 3. Taking two
      // bytes from each in turn rebuilds whole pixels, and as WebAssembly memory is little endian,
      // each one reads back as its original 32-bit colour.
      wasm_v128_store(pairOut, wasm_i8x16_shuffle(low01, low23, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5,
                                                  20, 21, 6, 7, 22, 23));
      wasm_v128_store(pairOut + 4, wasm_i8x16_shuffle(low01, low23, 8, 9, 24, 25, 10, 11, 26, 27,
                                                      12, 13, 28, 29, 14, 15, 30, 31));
      wasm_v128_store(pairOut + 8, wasm_i8x16_shuffle(high01, high23, 0, 1, 16, 17, 2, 3, 18, 19, 4,
                                                      5, 20, 21, 6, 7, 22, 23));
      wasm_v128_store(pairOut + 12, wasm_i8x16_shuffle(high01, high23, 8, 9, 24, 25, 10, 11, 26, 27,
                                                       12, 13, 28, 29, 14, 15, 30, 31));
    }
  }
}

#endif

}  // namespace

// Resolves each colour index in two steps: its attribute palette entry names a DAC entry, and that
// holds red, green and blue as six-bit intensities. The results are packed as 0xFFRRGGBB.
void CurrentPaletteRgb(const VgaAdapter& adapter, std::span<uint32_t, 16> colours) {
  for (std::size_t colour = 0; colour < colours.size(); ++colour) {
    // The mask keeps the DAC number within 0 to 63, whatever the upper bits of the palette entry
    // are.
    const auto& rgb = adapter.Palette.Dac[adapter.Palette.AttributePalette[colour] & 0x3F];
    // DAC intensities 63, 32 and 0 widen to 255, 130 and 0, which gives 0xFFFF8200.
    colours[colour] = 0xFF000000U | (static_cast<uint32_t>(Widen(rgb[0])) << 16) |
                      (static_cast<uint32_t>(Widen(rgb[1])) << 8) | Widen(rgb[2]);
  }
}

void PlanesToIndicesPortable(const VgaAdapter& adapter, std::span<uint8_t, kFramePixels> indices) {
  const DisplayMemory& memory = adapter.Memory();
  uint8_t* out = indices.data();
  for (std::size_t offset = 0; offset < kFrameBytes; ++offset, out += 8) {
    const uint32_t word = memory[offset];
    // Shifting plane p's word by p gives each of its bytes the weight of that plane, and the OR
    // makes eight indices of 0 to 15. The memory word 0x00800080 has the leftmost pixel set in
    // planes 0 and 2, so the first byte out is 5 and the other seven are 0.
    const uint64_t eight = kSpread[PlaneOf(word, 0)] | (kSpread[PlaneOf(word, 1)] << 1) |
                           (kSpread[PlaneOf(word, 2)] << 2) | (kSpread[PlaneOf(word, 3)] << 3);
    std::memcpy(out, &eight, sizeof eight);
  }
}

void PlanesToRgbPortable(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels) {
  // The palette is resolved once and the whole frame is then converted as one band of lines.
  std::array<uint32_t, 16> palette{};
  CurrentPaletteRgb(adapter, palette);
  PlanesToPixelLinesPortable(adapter, palette, 0, kFrameHeight, pixels);
}

// Writes only the pixels of the given lines and leaves the rest of the frame as it was; a
// lineCount of 0 writes nothing. The caller must keep the range inside the frame.
void PlanesToPixelLinesPortable(const VgaAdapter& adapter, std::span<const uint32_t, 16> colours,
                                int firstLine, int lineCount,
                                std::span<uint32_t, kFramePixels> pixels) {
  // Two neighbouring pixels at a time: a key of their two colour indices, the left one in the
  // low nibble, names the 64-bit pair of their colours in memory order.
  std::array<uint64_t, 256> pairs{};
  // Key 0x21 stands for a left pixel of colour 1 and a right pixel of colour 2. The table is
  // rebuilt on each call because it depends on the colours passed in.
  for (unsigned key = 0; key < 256; ++key) {
    const uint64_t left = colours[key & 0x0F];
    const uint64_t right = colours[key >> 4];
    // The left pixel must land at the lower address, which is the low half of the word on little
    // endian and the high half on big endian.
    pairs[key] = std::endian::native == std::endian::little ? (left | (right << 32))
                                                            : ((left << 32) | right);
  }
  const DisplayMemory& memory = adapter.Memory();
  const std::size_t begin = static_cast<std::size_t>(firstLine) * kBytesPerLine;
  const std::size_t end = begin + static_cast<std::size_t>(lineCount) * kBytesPerLine;
  uint32_t* out = pixels.data() + 8 * begin;
  for (std::size_t offset = begin; offset < end; ++offset, out += 8) {
    const uint32_t word = memory[offset];
    // Shifts of up to 3 stay inside a key's nibble. For the word 0x00000180, plane 0 is 0x80 and
    // plane 1 is 0x01, so the keys are 0x20000001: the first pair is colours 1 and 0, the last
    // pair 0 and 2, and the two between are all 0.
    const uint32_t keys = kPairKeys[PlaneOf(word, 0)] | (kPairKeys[PlaneOf(word, 1)] << 1) |
                          (kPairKeys[PlaneOf(word, 2)] << 2) | (kPairKeys[PlaneOf(word, 3)] << 3);
    const uint64_t colourPairs[4] = {pairs[keys & 0xFF], pairs[(keys >> 8) & 0xFF],
                                     pairs[(keys >> 16) & 0xFF], pairs[keys >> 24]};
    // Copying the bytes avoids writing 64-bit values through a pointer to 32-bit pixels, which
    // would break the aliasing rules and could be misaligned.
    std::memcpy(out, colourPairs, sizeof colourPairs);
  }
}

// Both ways give the same indices. AVX2 has no kernel of its own here, and WebAssembly builds take
// the portable loop.
void PlanesToIndices(const VgaAdapter& adapter, std::span<uint8_t, kFramePixels> indices) {
#ifdef KALDIR_X86_SIMD
  if (HasSsse3()) {
    PlanesToIndicesSsse3(adapter.Memory().data(), indices.data());
    return;
  }
#endif
  PlanesToIndicesPortable(adapter, indices);
}

// Returns false without touching the pixels when the processor or the build lacks SSSE3, so the
// caller can go on to another version.
bool PlanesToRgbSsse3(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels) {
#ifdef KALDIR_X86_SIMD
  if (HasSsse3()) {
    std::array<uint32_t, 16> palette{};
    CurrentPaletteRgb(adapter, palette);
    RgbSsse3(adapter.Memory().data(), palette, pixels.data());
    return true;
  }
#endif
  (void)adapter;
  (void)pixels;
  return false;
}

// Keeps the same contract as PlanesToRgbSsse3: true means that the whole frame has been written,
// false that nothing has.
bool PlanesToRgbAvx2(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels) {
#ifdef KALDIR_X86_SIMD
  if (HasAvx2()) {
    std::array<uint32_t, 16> palette{};
    CurrentPaletteRgb(adapter, palette);
    RgbAvx2(adapter.Memory().data(), palette, pixels.data());
    return true;
  }
#endif
  (void)adapter;
  (void)pixels;
  return false;
}

void PlanesToRgb(const VgaAdapter& adapter, std::span<uint32_t, kFramePixels> pixels) {
  // The first version to return true has filled the frame, and the short circuit keeps the next
  // from running, so the widest registers are tried first.
  if (PlanesToRgbAvx2(adapter, pixels) || PlanesToRgbSsse3(adapter, pixels)) return;
  PlanesToRgbPortable(adapter, pixels);
}

// The choice is made at build time because a WebAssembly module holding vector instructions is
// rejected as a whole by an engine without them, which leaves nothing to ask at run time.
bool PlanesToPixelLinesWasmSimd(const VgaAdapter& adapter, std::span<const uint32_t, 16> colours,
                                int firstLine, int lineCount,
                                std::span<uint32_t, kFramePixels> pixels) {
#ifdef __wasm_simd128__
  // A screen line is 80 bytes, five blocks of 16, so lines start and end on a block.
  static_assert(kBytesPerLine % 16 == 0);
  const std::size_t begin = static_cast<std::size_t>(firstLine) * kBytesPerLine;
  const std::size_t end = begin + static_cast<std::size_t>(lineCount) * kBytesPerLine;
  // The memory pointer stays at the start, since begin and end count from there, while the output
  // pointer is moved to the first line as PixelLinesWasmSimd expects.
  PixelLinesWasmSimd(adapter.Memory().data(), colours, begin, end, pixels.data() + 8 * begin);
  return true;
#else
  (void)adapter;
  (void)colours;
  (void)firstLine;
  (void)lineCount;
  (void)pixels;
  return false;
#endif
}

// Converts a band of lines with the caller's colours in place of the adapter's palette. On x86
// this is the portable loop, because the vector attempt returns false there.
void PlanesToPixelLines(const VgaAdapter& adapter, std::span<const uint32_t, 16> colours,
                        int firstLine, int lineCount, std::span<uint32_t, kFramePixels> pixels) {
  if (PlanesToPixelLinesWasmSimd(adapter, colours, firstLine, lineCount, pixels)) return;
  PlanesToPixelLinesPortable(adapter, colours, firstLine, lineCount, pixels);
}

}  // namespace kaldir
