#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vga/frame_conversion.hpp"
#include "vga/vga_adapter.hpp"

namespace kaldir {

// The picture the page's canvas shows, kept as the canvas takes it (ImageData: red, green,
// blue and alpha bytes, top line first), with what it was made from, so that the page draws
// only when the planes or the palette changed.
class CanvasPicture {
 public:
  CanvasPicture();

  // True before the first picture and whenever the adapter's display memory or palette has
  // changed since the last one.
  bool Changed(const VgaAdapter& adapter) const;
  // Makes the picture anew from the planes and the current palette.
  void Update(const VgaAdapter& adapter);

  std::span<const uint8_t> Bytes() const { return rgba_; }
  uint64_t PicturesMade() const { return picturesMade_; }

 private:
  std::vector<uint32_t> pixels_;  // 0xAARRGGBB
  std::vector<uint8_t> rgba_;
  bool madeOnce_ = false;
  uint64_t madeChangeCount_ = 0;
  std::array<uint32_t, 16> madePalette_{};
  uint64_t picturesMade_ = 0;
};

}  // namespace kaldir
