#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/font_formats.hpp"

namespace kaldir {

// The kinds of file the converter recognises from their first bytes: the ones it reads, and
// the fonts, images and compressed files it does not read but names when it is given one.
enum class Sniffed {
  Bdf,
  Psf1,
  Psf2,
  Yaff,
  Pcf,
  Png,
  Gzip,
  Jpeg,
  Gif,
  Bmp,
  Tiff,
  WebP,
  TrueType,
  OpenType,
  FontCollection,
  Woff,
  Woff2,
  WindowsFon,
  Executable,
  WindowsFnt,
  DosCpi,
  Bzip2,
  Xz,
  Zstd,
  Zip,
  Pdf,
};

// What the first bytes of a file say it is, if they say: a magic number for most kinds, the
// STARTFONT line for BDF, the header's version and size for a Windows .fnt, and for yaff UTF-8
// text whose first line that is neither blank nor a comment is a `key: value` property or a
// glyph label.
std::optional<Sniffed> SniffFormat(std::span<const uint8_t> bytes);

// "a BDF font", "a PSF 1 font", "a JPEG image", ... for messages.
std::string_view SniffedName(Sniffed kind);

// The format import reads a kind of file as; nothing for the kinds it does not read (and for
// gzip, which is uncompressed first).
std::optional<FontFormat> FormatOfSniffed(Sniffed kind);

// "BDF, PCF, PSF 1 and 2, yaff (each plain or gzip-compressed) and PNG sheets": what import
// reads, for answers to a file it does not.
std::string_view ReadableKinds();

}  // namespace kaldir
