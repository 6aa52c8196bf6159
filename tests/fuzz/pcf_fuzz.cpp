// Any bytes through the PCF reader: it refuses them or gives a font whose kept glyphs are
// within the size limit, at most three a code, with bitmaps of their stated size, and placing
// them in a font image stays inside it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "convert/pcf.hpp"

namespace {

void Breach(const char* what) {
  std::fprintf(stderr, "invariant breached: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kaldir;
  const auto read = ReadPcf(std::span<const uint8_t>(data, size));
  if (!read) {
    const InputError& error = read.Error();
    if (!error.ByteOffset || *error.ByteOffset > size) Breach("an error without its byte");
    return 0;
  }
  const SourceFont& font = *read;
  if (font.Glyphs.size() > 3 * 256) Breach("more glyphs kept than can win a code");
  for (const SourceGlyph& glyph : font.Glyphs) {
    if (glyph.Width < 0 || glyph.Height < 0 || glyph.Width > kMaxSourceGlyphSide ||
        glyph.Height > kMaxSourceGlyphSide) {
      Breach("a glyph beyond the size limit");
    }
    if (glyph.Ink.size() != static_cast<std::size_t>(glyph.Width * glyph.Height)) {
      Breach("a bitmap of another size than its glyph");
    }
  }
  std::vector<uint8_t> image(kFontImageSize, 0x5A);
  ImportOptions options = DefaultPlacement(ImportOptions{});
  PlaceGlyphs(font, options, FontImageBytes(image.data(), kFontImageSize));
  return 0;
}
