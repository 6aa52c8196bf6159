#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vga/frame_conversion.hpp"
#include "vga/vga_adapter.hpp"

namespace kaldir {

// A stretch of screen lines, [First, First + Count), of which the columns [FirstColumn,
// FirstColumn + ColumnCount) changed (whole bytes of the planes: multiples of 8).
struct LineBand {
  int First = 0;
  int Count = 0;
  int FirstColumn = 0;
  int ColumnCount = kFrameWidth;

  friend bool operator==(const LineBand&, const LineBand&) = default;
};

// The picture the page's canvas shows, kept as the canvas takes it (ImageData: red, green,
// blue and alpha bytes, top line first), with what it was made from, so that the page draws
// only when the planes or the palette changed, and then only the lines that changed.
class CanvasPicture {
 public:
  // Lines that changed less than this many lines apart are handed on as one band: one larger
  // canvas update costs less than two small ones.
  static constexpr int kBandJoinGap = 8;

  CanvasPicture();

  // True before the first picture and whenever the adapter's display memory or palette has
  // changed since the last one.
  bool Changed(const VgaAdapter& adapter) const;
  // Brings the picture up to date with the planes and the current palette: converts the
  // lines whose display memory differs from what the picture was last made of (all of them
  // the first time and after a palette change) and gives those lines as bands, top first,
  // each with the columns that changed in it. The bands stay valid until the next call.
  std::span<const LineBand> Update(const VgaAdapter& adapter);

  std::span<const uint8_t> Bytes() const;
  uint64_t PicturesMade() const { return picturesMade_; }

 private:
  void AddChangedLine(int line, int firstColumn, int endColumn);

  std::vector<uint32_t> pixels_;    // each one red, green, blue, alpha in memory order
  std::vector<uint32_t> madeFrom_;  // the display-memory words of the screen last converted
  std::vector<LineBand> bands_;
  bool madeOnce_ = false;
  uint64_t madeChangeCount_ = 0;
  std::array<uint32_t, 16> madePalette_{};
  uint64_t picturesMade_ = 0;
};

}  // namespace kaldir
