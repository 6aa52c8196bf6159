/*
 * Finds a font format by name, alias or file name extension in one fixed table, and describes
 * other well-known file types from a second one. Input names are lower-cased before they are
 * compared, so the tables must hold lower-case text. File names pass through ExtensionOf first,
 * which drops a compression suffix and any directories. The tables never change, so views of their
 * text stay valid while the program runs.
 */
#include "convert/font_formats.hpp"

#include <array>

namespace kaldir {

namespace {

using namespace std::string_view_literals;

constexpr std::array kBdfExtensions = {"bdf"sv};
constexpr std::array kPcfExtensions = {"pcf"sv};
constexpr std::array kPsfAliases = {"psf"sv, "psf1"sv};
constexpr std::array kPsfExtensions = {"psf"sv, "psfu"sv};
constexpr std::array kYaffExtensions = {"yaff"sv};
constexpr std::array kPngExtensions = {"png"sv};

// Row order matters: it is the order of the names in the format lists, and the first row is what
// InfoOf falls back on. The last two values are Readable and Writable; a row with one of them
// false drops out of the matching list only.
const std::array<FormatInfo, 5> kFormats = {{
    {FontFormat::Bdf, "bdf", "BDF", {}, kBdfExtensions, true, true},
    {FontFormat::Pcf, "pcf", "PCF", {}, kPcfExtensions, true, true},
    {FontFormat::Psf2, "psf2", "PSF", kPsfAliases, kPsfExtensions, true, true},
    {FontFormat::Yaff, "yaff", "yaff", {}, kYaffExtensions, true, true},
    {FontFormat::Png, "png", "a PNG sheet", {}, kPngExtensions, true, true},
}};

struct ForeignType {
  std::string_view Extension;
  std::string_view Type;
};

// Extensions stand here without a dot and in lower case, the form ExtensionOf returns, because
// ForeignTypeOfExtension compares them exactly.
constexpr std::array<ForeignType, 17> kForeignTypes = {{
    {"ttf", "a TrueType font"},
    {"otf", "an OpenType font"},
    {"otb", "an OpenType bitmap font"},
    {"ttc", "a TrueType collection"},
    {"woff", "a WOFF web font"},
    {"woff2", "a WOFF 2 web font"},
    {"fon", "a Windows .fon font"},
    {"fnt", "the font file's own type"},
    {"cpi", "a DOS code page font (.cpi)"},
    {"jpg", "a JPEG image"},
    {"jpeg", "a JPEG image"},
    {"gif", "a GIF image"},
    {"bmp", "a BMP image"},
    {"webp", "a WebP image"},
    {"tif", "a TIFF image"},
    {"tiff", "a TIFF image"},
    {"svg", "an SVG image"},
}};

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters in a file name
// pass through untouched.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

std::string Formats(bool writable, std::string_view separator) {
  std::string list;
  for (const FormatInfo& info : kFormats) {
    if (!(writable ? info.Writable : info.Readable)) continue;
    if (!list.empty()) list += separator;
    list += info.Name;
  }
  return list;
}

}  // namespace

std::span<const FormatInfo> FormatTable() { return kFormats; }

const FormatInfo& InfoOf(FontFormat format) {
  for (const FormatInfo& info : kFormats) {
    if (info.Format == format) return info;
  }
  // A value without a row still has to yield a valid reference, so the first row stands in.
  return kFormats[0];
}

std::string_view FormatName(FontFormat format) { return InfoOf(format).Name; }

// The name is tried before the aliases of each row: "PSF1" becomes "psf1", matches no name and
// finds Psf2 through its alias.
std::optional<FontFormat> FormatNamed(std::string_view name) {
  const std::string lower = Lower(name);
  for (const FormatInfo& info : kFormats) {
    if (lower == info.Name) return info.Format;
    for (std::string_view alias : info.Aliases) {
      if (lower == alias) return info.Format;
    }
  }
  return std::nullopt;
}

// "Fonts/Big.PCF.GZ" is lowered, loses ".gz" and gives "pcf". Lowering comes first so that ".GZ"
// is recognised as well.
std::string ExtensionOf(std::string_view name) {
  std::string lower = Lower(name);
  if (lower.ends_with(".gz")) lower.resize(lower.size() - 3);
  const std::size_t dot = lower.rfind('.');
  const std::size_t slash = lower.rfind('/');
  // A dot before the last slash belongs to a directory, so "fonts.d/plain" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return lower.substr(dot + 1);
}

std::optional<FontFormat> FormatOfName(std::string_view name) {
  const std::string extension = ExtensionOf(name);
  for (const FormatInfo& info : kFormats) {
    for (std::string_view known : info.Extensions) {
      if (extension == known) return info.Format;
    }
  }
  return std::nullopt;
}

std::string ReadableFormats(std::string_view separator) { return Formats(false, separator); }
std::string WritableFormats(std::string_view separator) { return Formats(true, separator); }

std::string_view ForeignTypeOfExtension(std::string_view extension) {
  for (const ForeignType& type : kForeignTypes) {
    if (extension == type.Extension) return type.Type;
  }
  return "";
}

}  // namespace kaldir
