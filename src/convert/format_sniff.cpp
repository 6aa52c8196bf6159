/*
 * Judges what a file is from its bytes alone, without its name. SniffFormat tries fixed signatures
 * first, then headers whose fields must agree with each other or the file size, and last the two
 * text formats, where the evidence is weakest. SniffedName and FormatOfSniffed then turn the kind
 * into words for a message or into an importable format. Nothing is kept between calls.
 */
#include "convert/format_sniff.hpp"

#include <algorithm>
#include <array>

#include "convert/code_page.hpp"

namespace kaldir {

namespace {

// Enough of the start of a text file to judge it by.
constexpr std::size_t kTextLook = 4096;

// Bytes must appear exactly at offset At, which is the start of the file unless an entry says
// otherwise.
struct Magic {
  Sniffed Kind;
  std::string_view Bytes;
  std::size_t At = 0;
};

using namespace std::string_view_literals;

// Magic numbers, first match wins.
constexpr std::array<Magic, 25> kMagics = {{
    {Sniffed::Psf2, "\x72\xB5\x4A\x86"sv},
    {Sniffed::Psf1, "\x36\x04"sv},
    {Sniffed::Pcf,
     "\x01"
     "fcp"sv},
    {Sniffed::Png, "\x89PNG\r\n\x1A\n"sv},
    {Sniffed::Gzip, "\x1F\x8B"sv},
    {Sniffed::Jpeg, "\xFF\xD8\xFF"sv},
    {Sniffed::Gif, "GIF87a"sv},
    {Sniffed::Gif, "GIF89a"sv},
    {Sniffed::Tiff, "II*\0"sv},
    {Sniffed::Tiff, "MM\0*"sv},
    {Sniffed::WebP, "WEBP"sv, 8},
    {Sniffed::TrueType, "\x00\x01\x00\x00"sv},
    {Sniffed::TrueType, "true"sv},
    {Sniffed::OpenType, "OTTO"sv},
    {Sniffed::FontCollection, "ttcf"sv},
    {Sniffed::Woff, "wOFF"sv},
    {Sniffed::Woff2, "wOF2"sv},
    {Sniffed::DosCpi,
     "\xFF"
     "FONT"sv},
    {Sniffed::DosCpi,
     "\x7F"
     "DRFONT"sv},
    {Sniffed::Bzip2, "BZh"sv},
    {Sniffed::Xz,
     "\xFD"
     "7zXZ\0"sv},
    {Sniffed::Zstd, "\x28\xB5\x2F\xFD"sv},
    {Sniffed::Zip, "PK\x03\x04"sv},
    {Sniffed::Pdf, "%PDF-"sv},
    {Sniffed::Executable, "MZ"sv},
}};

struct KindInfo {
  Sniffed Kind;
  std::string_view Name;
  std::optional<FontFormat> Format;
};

// Each kind that SniffFormat can return needs a row here, or it would have no name in messages.
// Both PSF versions lead to the one PSF format, and a kind without a format is recognised only so
// that it can be named.
constexpr std::array<KindInfo, 26> kKinds = {{
    {Sniffed::Bdf, "a BDF font", FontFormat::Bdf},
    {Sniffed::Psf1, "a PSF 1 font", FontFormat::Psf2},
    {Sniffed::Psf2, "a PSF 2 font", FontFormat::Psf2},
    {Sniffed::Yaff, "a yaff font", FontFormat::Yaff},
    {Sniffed::Pcf, "a PCF font", FontFormat::Pcf},
    {Sniffed::Png, "a PNG image", FontFormat::Png},
    {Sniffed::Gzip, "a gzip-compressed file", std::nullopt},
    {Sniffed::Jpeg, "a JPEG image", std::nullopt},
    {Sniffed::Gif, "a GIF image", std::nullopt},
    {Sniffed::Bmp, "a BMP image", std::nullopt},
    {Sniffed::Tiff, "a TIFF image", std::nullopt},
    {Sniffed::WebP, "a WebP image", std::nullopt},
    {Sniffed::TrueType, "a TrueType font", std::nullopt},
    {Sniffed::OpenType, "an OpenType font", std::nullopt},
    {Sniffed::FontCollection, "a TrueType or OpenType collection", std::nullopt},
    {Sniffed::Woff, "a WOFF web font", std::nullopt},
    {Sniffed::Woff2, "a WOFF 2 web font", std::nullopt},
    {Sniffed::WindowsFon, "a Windows .fon font", std::nullopt},
    {Sniffed::Executable, "a DOS or Windows program", std::nullopt},
    {Sniffed::WindowsFnt, "a Windows .fnt font", std::nullopt},
    {Sniffed::DosCpi, "a DOS code page font (.cpi)", std::nullopt},
    {Sniffed::Bzip2, "a bzip2-compressed file", std::nullopt},
    {Sniffed::Xz, "an xz-compressed file", std::nullopt},
    {Sniffed::Zstd, "a zstd-compressed file", std::nullopt},
    {Sniffed::Zip, "a zip archive", std::nullopt},
    {Sniffed::Pdf, "a PDF document", std::nullopt},
}};

// Reads from the highest byte down, so the bytes 34 12 (hexadecimal) give 0x1234. Callers check
// the length first, and count may be at most 4 for the value to fit.
uint32_t Little(std::span<const uint8_t> bytes, std::size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

bool Matches(std::span<const uint8_t> bytes, const Magic& magic) {
  // The length test comes first so that a short file is never read past its end. The cast in the
  // comparison matters where char is signed: 0x89 would otherwise be negative and never equal the
  // byte 0x89.
  return bytes.size() >= magic.At + magic.Bytes.size() &&
         std::equal(magic.Bytes.begin(), magic.Bytes.end(),
                    bytes.begin() + static_cast<long>(magic.At),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// A Windows .fnt: version 1, 2 or 3, and the file's size in the header.
bool LooksLikeWindowsFnt(std::span<const uint8_t> bytes) {
  if (bytes.size() < 118) return false;
  const uint32_t version = Little(bytes, 0, 2);
  // The version alone is only two bytes and could occur by chance, so the stored size must equal
  // the real one too.
  return (version == 0x100 || version == 0x200 || version == 0x300) &&
         Little(bytes, 2, 4) == bytes.size();
}

// A BMP: "BM" and the file's size in the header, or reserved words of zero.
bool LooksLikeBmp(std::span<const uint8_t> bytes) {
  return bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M' &&
         (Little(bytes, 2, 4) == bytes.size() || Little(bytes, 6, 4) == 0);
}

// An executable whose new header is the 16-bit Windows one, as .fon font files are.
bool IsNewExecutable(std::span<const uint8_t> bytes) {
  // This length guarantees that the four bytes read at 0x3C, up to 0x3F, exist.
  if (bytes.size() < 0x40) return false;
  const uint32_t header = Little(bytes, 0x3C, 4);
  // The offset comes from the file and is bounded before use: with 100 bytes it may be at most 98,
  // so that 98 and 99 can be read. The subtraction cannot wrap, as the size is at least 0x40 here.
  return header <= bytes.size() - 2 && bytes[header] == 'N' && bytes[header + 1] == 'E';
}

// Decides by the first line that is neither blank nor a comment, which must start in the first
// column with a label and a colon. "name: x" passes; ":x", " name: x" and a line without a colon
// fail.
bool LooksLikeYaff(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kTextLook));
  // A cut in the middle of a character at the end of the look is no fault of the file.
  std::optional<std::size_t> bad = FindInvalidUtf8(text);
  // A UTF-8 character takes at most four bytes, so only a bad spot in the last four is tolerated:
  // in 4096 bytes, 4092 passes and 4091 fails.
  if (bad && *bad + 4 < text.size()) return false;
  // Control characters other than line ends and tabs point to binary data. The unsigned cast keeps
  // bytes from 0x80 up, which belong to UTF-8 characters, from counting as negative and so below
  // 0x20.
  if (std::any_of(text.begin(), text.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return byte < 0x20 && ch != '\n' && ch != '\r' && ch != '\t';
      })) {
    return false;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Steps over a single end character; for a CR LF pair the LF then yields an empty line, which
    // is skipped as blank.
    start = end + 1;
    // The blank test has to come first, because front() on an empty line is undefined.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    const std::size_t colon = line.find(':');
    return colon != 0 && colon != std::string_view::npos && line.front() != ' ' &&
           line.front() != '\t';
  }
  return false;
}

}  // namespace

std::optional<Sniffed> SniffFormat(std::span<const uint8_t> bytes) {
  for (const Magic& magic : kMagics) {
    if (!Matches(bytes, magic)) continue;
    // The signature at offset 8 counts only in a RIFF container; without one, the search goes on
    // with the later entries.
    if (magic.Kind == Sniffed::WebP && !Matches(bytes, Magic{Sniffed::WebP, "RIFF"sv})) continue;
    // Font files of this kind are themselves executables, so the general signature is refined by
    // looking at the second header.
    if (magic.Kind == Sniffed::Executable && IsNewExecutable(bytes)) return Sniffed::WindowsFon;
    return magic.Kind;
  }
  if (LooksLikeWindowsFnt(bytes)) return Sniffed::WindowsFnt;
  if (LooksLikeBmp(bytes)) return Sniffed::Bmp;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // A file that is empty or all white space gives npos, and substr would throw on it, so that is
  // tested first.
  if (first != std::string_view::npos && text.substr(first).starts_with("STARTFONT")) {
    return Sniffed::Bdf;
  }
  if (LooksLikeYaff(text)) return Sniffed::Yaff;
  return std::nullopt;
}

std::string_view SniffedName(Sniffed kind) {
  for (const KindInfo& info : kKinds) {
    if (info.Kind == kind) return info.Name;
  }
  return "";
}

std::optional<FontFormat> FormatOfSniffed(Sniffed kind) {
  for (const KindInfo& info : kKinds) {
    if (info.Kind == kind) return info.Format;
  }
  // Callers get the same empty answer for a kind without a row as for one whose row has no format.
  return std::nullopt;
}

// This text is written by hand and not built from kKinds, so a change to the readable formats has
// to be made here as well.
std::string_view ReadableKinds() {
  return "BDF, PCF, PSF 1 and 2, yaff (each plain or gzip-compressed) and PNG sheets";
}

}  // namespace kaldir
