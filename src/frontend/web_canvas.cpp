#include "frontend/web_canvas.hpp"

namespace kaldir {

CanvasPicture::CanvasPicture() : pixels_(kFramePixels), rgba_(kFramePixels * 4) {}

bool CanvasPicture::Changed(const VgaAdapter& adapter) const {
  if (!madeOnce_ || adapter.ChangeCount() != madeChangeCount_) return true;
  std::array<uint32_t, 16> palette{};
  CurrentPaletteRgb(adapter, palette);
  return palette != madePalette_;
}

void CanvasPicture::Update(const VgaAdapter& adapter) {
  PlanesToRgb(adapter, std::span<uint32_t, kFramePixels>(pixels_));
  uint8_t* out = rgba_.data();
  for (uint32_t pixel : pixels_) {
    out[0] = static_cast<uint8_t>(pixel >> 16);
    out[1] = static_cast<uint8_t>(pixel >> 8);
    out[2] = static_cast<uint8_t>(pixel);
    out[3] = static_cast<uint8_t>(pixel >> 24);
    out += 4;
  }
  madeChangeCount_ = adapter.ChangeCount();
  CurrentPaletteRgb(adapter, madePalette_);
  madeOnce_ = true;
  ++picturesMade_;
}

}  // namespace kaldir
