/*
 * Keeps an RGBA copy of the screen beside the display-memory words and palette it was made from,
 * and reconverts just what differs. Changed is the cheap test of change count and palette; Update
 * does the real comparison, line by line, gathers differing lines into bands, converts those bands
 * and then records the new state. Bytes exposes the resulting pixels, so it shows the screen as of
 * the last Update.
 */
#include "frontend/web_canvas.hpp"

#include <algorithm>
#include <cstring>

namespace kaldir {

namespace {

constexpr std::size_t kWordsPerLine = kFrameWidth / 8;

// The palette's colours (0xAARRGGBB) as pixels whose bytes lie red, green, blue, alpha in
// memory, whatever the byte order of the machine.
std::array<uint32_t, 16> CanvasColours(const std::array<uint32_t, 16>& palette) {
  std::array<uint32_t, 16> colours{};
  for (std::size_t c = 0; c < colours.size(); ++c) {
    // 0xFF112233 becomes the bytes 11 22 33 FF.
    const uint8_t bytes[4] = {
        static_cast<uint8_t>(palette[c] >> 16), static_cast<uint8_t>(palette[c] >> 8),
        static_cast<uint8_t>(palette[c]), static_cast<uint8_t>(palette[c] >> 24)};
    std::memcpy(&colours[c], bytes, sizeof bytes);
  }
  return colours;
}

// Whether two screen lines of display-memory words differ. Every word is looked at, without
// an early way out, so that the compiler makes a few wide operations of it instead of a call
// to a byte-wise memcmp.
bool LineDiffers(const uint32_t* line, const uint32_t* other) {
  uint32_t difference = 0;
  for (std::size_t word = 0; word < kWordsPerLine; ++word) difference |= line[word] ^ other[word];
  return difference != 0;
}

}  // namespace

// The zeroed words in madeFrom_ are not compared with anything until the first Update has filled
// them.
CanvasPicture::CanvasPicture() : pixels_(kFramePixels), madeFrom_(kWordsPerLine * kFrameHeight) {}

bool CanvasPicture::Changed(const VgaAdapter& adapter) const {
  if (!madeOnce_ || adapter.ChangeCount() != madeChangeCount_) return true;
  std::array<uint32_t, 16> palette{};
  CurrentPaletteRgb(adapter, palette);
  return palette != madePalette_;
}

void CanvasPicture::AddChangedLine(int line, int firstColumn, int endColumn) {
  if (!bands_.empty() && line - (bands_.back().First + bands_.back().Count - 1) < kBandJoinGap) {
    LineBand& band = bands_.back();
    band.Count = line + 1 - band.First;
    // The old right edge has to be taken before FirstColumn moves, because ColumnCount counts from
    // it.
    const int bandEnd = std::max(band.FirstColumn + band.ColumnCount, endColumn);
    band.FirstColumn = std::min(band.FirstColumn, firstColumn);
    band.ColumnCount = bandEnd - band.FirstColumn;
  } else {
    bands_.push_back(LineBand{line, 1, firstColumn, endColumn - firstColumn});
  }
}

std::span<const LineBand> CanvasPicture::Update(const VgaAdapter& adapter) {
  bands_.clear();
  std::array<uint32_t, 16> palette{};
  CurrentPaletteRgb(adapter, palette);
  const uint32_t* memory = adapter.Memory().data();
  if (!madeOnce_ || palette != madePalette_) {
    bands_.push_back(LineBand{0, kFrameHeight, 0, kFrameWidth});
  } else {
    for (int line = 0; line < kFrameHeight; ++line) {
      const std::size_t first = static_cast<std::size_t>(line) * kWordsPerLine;
      if (!LineDiffers(memory + first, &madeFrom_[first])) continue;
      // Neither scan needs a bound, since LineDiffers has found a differing word. If only words 3
      // and 4 differ, the columns are 24 up to 40.
      std::size_t firstWord = 0;
      while (memory[first + firstWord] == madeFrom_[first + firstWord]) ++firstWord;
      std::size_t endWord = kWordsPerLine;
      while (memory[first + endWord - 1] == madeFrom_[first + endWord - 1]) --endWord;
      AddChangedLine(line, static_cast<int>(8 * firstWord), static_cast<int>(8 * endWord));
    }
  }
  const std::array<uint32_t, 16> colours = CanvasColours(palette);
  const std::span<uint32_t, kFramePixels> pixels(pixels_.data(), kFramePixels);
  for (const LineBand& band : bands_) {
    PlanesToPixelLines(adapter, colours, band.First, band.Count, pixels);
    // Unchanged lines inside a joined band are converted and copied too, which is harmless.
    const std::size_t first = static_cast<std::size_t>(band.First) * kWordsPerLine;
    const std::size_t count = static_cast<std::size_t>(band.Count) * kWordsPerLine;
    std::copy_n(memory + first, count, &madeFrom_[first]);
  }
  // Recorded even when no line differed, so that memory rewritten with equal values stops counting
  // as changed.
  madeChangeCount_ = adapter.ChangeCount();
  madePalette_ = palette;
  madeOnce_ = true;
  ++picturesMade_;
  return bands_;
}

std::span<const uint8_t> CanvasPicture::Bytes() const {
  // The buffer keeps its size after construction, so later updates change these bytes in place.
  return {reinterpret_cast<const uint8_t*>(pixels_.data()), pixels_.size() * sizeof(uint32_t)};
}

}  // namespace kaldir
