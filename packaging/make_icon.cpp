// Draws KALDIR's icon from the program's own screen font: the letter K enlarged as the glyph
// editor shows a glyph (black ink on cyan cells), inside the light-red double frame that marks
// where the keys act, on black. Writes the same picture as a 256 x 256 PNG and as an SVG.
//   make_icon OUT.png OUT.svg

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/bitmap_text.hpp"

namespace {

constexpr int kIconSize = 256;
constexpr uint8_t kLetter = 'K';
constexpr int kCell = 26;     // one glyph pixel
constexpr int kGridAt = 24;   // the top left of the 8 x 8 cells
constexpr int kLine = 6;      // the width of each frame line
constexpr int kOuterAt = 4;   // the outer frame line
constexpr int kInnerAt = 13;  // the inner frame line

// Colours of the VGA default palette the program draws with.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kCyan = 0x00AAAA;
constexpr uint32_t kLightRed = 0xFF5555;

struct Rect {
  int X, Y, Width, Height;
  uint32_t Rgb;
};

// A frame line of `kLine` pixels whose outer edge is `inset` from the icon's edge.
void AddFrame(std::vector<Rect>& rects, int inset) {
  const int length = kIconSize - 2 * inset;
  rects.push_back({inset, inset, length, kLine, kLightRed});
  rects.push_back({inset, kIconSize - inset - kLine, length, kLine, kLightRed});
  rects.push_back({inset, inset, kLine, length, kLightRed});
  rects.push_back({kIconSize - inset - kLine, inset, kLine, length, kLightRed});
}

// The picture as rectangles painted in order.
std::vector<Rect> IconRects() {
  std::vector<Rect> rects = {{0, 0, kIconSize, kIconSize, kBlack}};
  AddFrame(rects, kOuterAt);
  AddFrame(rects, kInnerAt);
  rects.push_back({kGridAt, kGridAt, 8 * kCell, 8 * kCell, kCyan});
  for (int row = 0; row < 8; ++row) {
    const uint8_t bits = kaldir::BuiltinFont[kLetter * 8 + row];
    for (int column = 0; column < 8; ++column) {
      if ((bits & (0x80 >> column)) == 0) continue;
      rects.push_back({kGridAt + column * kCell, kGridAt + row * kCell, kCell, kCell, kBlack});
    }
  }
  return rects;
}

bool WritePng(const std::vector<Rect>& rects, const char* path) {
  std::vector<uint8_t> rgba(static_cast<std::size_t>(kIconSize) * kIconSize * 4);
  for (const Rect& rect : rects) {
    for (int y = rect.Y; y < rect.Y + rect.Height; ++y) {
      for (int x = rect.X; x < rect.X + rect.Width; ++x) {
        uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * kIconSize + x) * 4];
        pixel[0] = static_cast<uint8_t>(rect.Rgb >> 16);
        pixel[1] = static_cast<uint8_t>(rect.Rgb >> 8);
        pixel[2] = static_cast<uint8_t>(rect.Rgb);
        pixel[3] = 0xFF;
      }
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kIconSize;
  image.height = kIconSize;
  image.format = PNG_FORMAT_RGBA;
  const int written = png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr);
  if (written == 0) std::fprintf(stderr, "make_icon: %s: %s\n", path, image.message);
  png_image_free(&image);
  return written != 0;
}

bool WriteSvg(const std::vector<Rect>& rects, const char* path) {
  std::ofstream svg(path, std::ios::binary | std::ios::trunc);
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kIconSize << "\" height=\""
      << kIconSize << "\" viewBox=\"0 0 " << kIconSize << ' ' << kIconSize
      << "\" shape-rendering=\"crispEdges\">\n"
      << "<title>KALDIR</title>\n";
  for (const Rect& rect : rects) {
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%06X", static_cast<unsigned>(rect.Rgb));
    svg << "<rect x=\"" << rect.X << "\" y=\"" << rect.Y << "\" width=\"" << rect.Width
        << "\" height=\"" << rect.Height << "\" fill=\"" << fill << "\"/>\n";
  }
  svg << "</svg>\n";
  svg.close();
  if (!svg) std::fprintf(stderr, "make_icon: cannot write %s\n", path);
  return static_cast<bool>(svg);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon OUT.png OUT.svg\n");
    return 2;
  }
  const std::vector<Rect> rects = IconRects();
  return WritePng(rects, argv[1]) && WriteSvg(rects, argv[2]) ? 0 : 1;
}
