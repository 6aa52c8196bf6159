#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kaldir {

// The kinds of file the converter recognises from their first bytes.
enum class Sniffed { Bdf, Psf, Yaff, Pcf, Png, Gzip };

// What the first bytes of a file say it is, if they say: a magic number for PSF 1 and 2, PCF,
// PNG and gzip, the STARTFONT line for BDF, and for yaff UTF-8 text whose first line that is
// neither blank nor a comment is a `key: value` property or a glyph label.
std::optional<Sniffed> SniffFormat(std::span<const uint8_t> bytes);

// "a BDF font", "a PNG image", ... for messages.
std::string_view SniffedName(Sniffed kind);

}  // namespace kaldir
