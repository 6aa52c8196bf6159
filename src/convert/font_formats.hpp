#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kaldir {

// The formats kaldir-font reads and writes besides the font file itself.
enum class FontFormat { Bdf, Pcf, Psf2, Yaff, Png };

// One row of the format table: the name the command line uses, the names it also accepts, the
// file name extensions that mean it, and whether import reads it and export writes it.
struct FormatInfo {
  FontFormat Format;
  std::string_view Name;
  std::string_view Title;  // as a message names it: "BDF", "PSF", "a PNG sheet"
  std::span<const std::string_view> Aliases;
  std::span<const std::string_view> Extensions;
  bool Readable;
  bool Writable;
};

std::span<const FormatInfo> FormatTable();
const FormatInfo& InfoOf(FontFormat format);
std::string_view FormatName(FontFormat format);

// The format a name or alias on the command line means, in any case ("BDF", "psf").
std::optional<FontFormat> FormatNamed(std::string_view name);

// The format a file name's extension gives (".bdf", ".psfu", ".pcf.gz", ...), if any.
std::optional<FontFormat> FormatOfName(std::string_view name);

// The extension of a file name without ".gz", lower case, without its dot; empty without one.
std::string ExtensionOf(std::string_view name);

// "bdf, pcf, psf2, yaff, png": the formats import reads or export writes, and the same joined
// with '|' for a synopsis.
std::string ReadableFormats(std::string_view separator = ", ");
std::string WritableFormats(std::string_view separator = ", ");

// What a file name's extension says of a type kaldir-font neither reads nor writes ("a TrueType
// font" for ".ttf"), for answers that name it; empty for the others.
std::string_view ForeignTypeOfExtension(std::string_view extension);

}  // namespace kaldir
