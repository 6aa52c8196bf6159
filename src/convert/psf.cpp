/*
 * Converts between the font file's glyphs and PSF console fonts, and unpacks gzip data into
 * memory. ReadPsf tells the two PSF versions apart by their magic numbers; each reader checks its
 * header and the extent of the glyph data, then passes control to the shared Glyphs loop, which
 * reads bitmaps and table entries side by side. Those checks have to come first, because the
 * bitmap code reads without bounds checks of its own. Errors carry the byte offset at which the
 * input stopped making sense. ReadPsf does not unpack compressed input, so a caller unpacks it
 * beforehand with Gunzip.
 */
#include "convert/psf.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "convert/code_page.hpp"

namespace kaldir {

namespace {

constexpr std::array<uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t kPsf1Magic0 = 0x36;
constexpr uint8_t kPsf1Magic1 = 0x04;
constexpr uint32_t kPsf2HeaderSize = 32;
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf1Mode512 = 0x01;
// Mode bits 1 and 2: a Unicode table, without or with character sequences.
constexpr uint8_t kPsf1ModeHasTable = 0x06;
// Neither 0xFF nor 0xFE can occur in UTF-8, so a table byte can be tested for these markers before
// it is decoded.
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2StartSequence = 0xFE;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1StartSequence = 0xFFFE;
// Sides and counts beyond these are no font for a cell of the font file.
constexpr uint32_t kMaxSide = kMaxSourceGlyphSide;
// Bounds the work a header can ask for, and keeps the glyph data's total size small enough to
// compute without overflow.
constexpr uint32_t kMaxGlyphs = 65536;

// Least significant byte first: 256 is written as 00 01 00 00.
void PutLittle32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The caller must have made sure that four bytes are there. Each byte is widened to unsigned
// before shifting, as a shift by 24 could otherwise overflow an int.
uint32_t Little32(std::span<const uint8_t> bytes, std::size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

InputError ErrorAt(std::size_t offset, std::string message) {
  return InputError{std::nullopt, offset, std::move(message)};
}

// Glyph `g`'s bitmap: `height` rows from `start`, each row padded to whole bytes.
SourceGlyph Bitmap(std::span<const uint8_t> bytes, std::size_t start, uint32_t width,
                   uint32_t height) {
  // Rounded up to whole bytes: 12 pixels take 2 bytes, 16 take 2 and 17 take 3.
  const std::size_t rowBytes = (width + 7) / 8;
  SourceGlyph glyph;
  glyph.Width = static_cast<int>(width);
  glyph.Height = static_cast<int>(height);
  glyph.Ink.assign(static_cast<std::size_t>(width) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The leftmost pixel is the top bit. Pixel 9 of a row lies in byte 9 / 8 = 1 under the mask
      // 0x80 >> 1 = 0x40. Ink holds one byte per pixel, without the row padding.
      const uint8_t byte = bytes[start + y * rowBytes + x / 8];
      if ((byte & (0x80 >> (x % 8))) != 0) glyph.Ink[y * width + x] = 1;
    }
  }
  return glyph;
}

// The characters of one glyph in a PSF 2 table, from `pos` past the entry's end.
Result<Done, InputError> Psf2Entry(std::span<const uint8_t> bytes, std::size_t& pos,
                                   SourceGlyph& glyph) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Once a sequence has started, the rest of the entry belongs to sequences, up to the separator.
  // Their characters are still decoded, so bad UTF-8 is reported there too, but not recorded,
  // since none of them stands for the glyph by itself.
  bool inSequence = false;
  while (true) {
    if (pos >= bytes.size()) {
      return ErrorAt(pos, "the Unicode table ends inside an entry (file truncated?)");
    }
    if (bytes[pos] == kPsf2Separator) {
      ++pos;
      return Done{};
    }
    if (bytes[pos] == kPsf2StartSequence) {
      // A sequence of several characters (a letter and its accents) for this glyph.
      inSequence = true;
      ++pos;
      continue;
    }
    // Kept because decoding takes pos by reference, while the error should point at the start of
    // the bad character.
    const std::size_t at = pos;
    const std::optional<char32_t> ch = DecodeUtf8At(text, pos);
    if (!ch) return ErrorAt(at, "invalid UTF-8 in the Unicode table");
    if (!inSequence) glyph.Unicode.push_back(*ch);
  }
}

// The PSF 1 counterpart, with 16-bit little-endian units in place of UTF-8. The bytes 41 00 C4 00
// FF FF give the glyph U+0041 and U+00C4 and leave pos after the separator, at the next glyph's
// entry.
Result<Done, InputError> Psf1Entry(std::span<const uint8_t> bytes, std::size_t& pos,
                                   SourceGlyph& glyph) {
  bool inSequence = false;
  while (true) {
    if (pos + 2 > bytes.size()) {
      return ErrorAt(pos, "the Unicode table ends inside an entry (file truncated?)");
    }
    const auto entry = static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    pos += 2;
    if (entry == kPsf1Separator) return Done{};
    if (entry == kPsf1StartSequence) {
      inSequence = true;
      continue;
    }
    // Each unit is a whole character here, so surrogate pairs have no meaning. The offset steps
    // back 2 because pos has already moved past the unit.
    if (entry >= 0xD800 && entry <= 0xDFFF) {
      return ErrorAt(pos - 2, "a surrogate in the Unicode table");
    }
    if (!inSequence) glyph.Unicode.push_back(entry);
  }
}

// Reads the glyphs one by one, each with its table entry when there is a table; with a table a
// glyph it gives no character keeps its position as its code, the weakest claim, and without
// one every glyph is placed by its position.
Result<Done, InputError> Glyphs(std::span<const uint8_t> bytes, std::size_t start, uint32_t count,
                                uint32_t width, uint32_t height, bool psf2, bool hasTable,
                                std::size_t tableStart, SourceFont& font) {
  const std::size_t glyphBytes = (width + 7) / 8 * height;
  // Table entries carry no glyph number; they belong to glyphs by order alone. The position
  // therefore runs on from one glyph to the next, and an entry that fails ends the whole read.
  std::size_t tablePos = tableStart;
  for (uint32_t g = 0; g < count; ++g) {
    SourceGlyph glyph = Bitmap(bytes, start + g * glyphBytes, width, height);
    if (hasTable) {
      auto entry = psf2 ? Psf2Entry(bytes, tablePos, glyph) : Psf1Entry(bytes, tablePos, glyph);
      if (!entry) return entry;
    }
    // Added for every glyph, with or without characters from the table.
    glyph.Codes.push_back(g);
    font.AddGlyph(std::move(glyph));
  }
  if (!hasTable) font.CharacterSet = "none: a PSF font without a Unicode table";
  return Done{};
}

Result<SourceFont, InputError> ReadPsf2(std::span<const uint8_t> bytes, GlyphMatch match) {
  // The fixed fields reach up to byte 32, so this one check covers all the reads below.
  if (bytes.size() < kPsf2HeaderSize) {
    return ErrorAt(bytes.size(), "the PSF 2 header is cut short (file truncated?)");
  }
  const uint32_t version = Little32(bytes, 4);
  const uint32_t headerSize = Little32(bytes, 8);
  const uint32_t flags = Little32(bytes, 12);
  const uint32_t count = Little32(bytes, 16);
  const uint32_t glyphBytes = Little32(bytes, 20);
  const uint32_t height = Little32(bytes, 24);
  const uint32_t width = Little32(bytes, 28);
  if (version != 0) return ErrorAt(4, "unknown PSF 2 version " + std::to_string(version));
  // A header longer than 32 bytes is accepted, and the glyphs are then looked for where it says it
  // ends.
  if (headerSize < kPsf2HeaderSize || headerSize > bytes.size()) {
    return ErrorAt(8, "bad header size " + std::to_string(headerSize));
  }
  if (count == 0 || count > kMaxGlyphs) {
    return ErrorAt(16, "bad glyph count " + std::to_string(count));
  }
  if (width == 0 || height == 0) {
    return ErrorAt(24, "bad glyph size " + std::to_string(width) + " x " + std::to_string(height));
  }
  // Comes before the size comparison so that width + 7 and the product cannot wrap around in 32
  // bits. At 64 x 64 a glyph takes 64 * 8 = 512 bytes.
  if (width > kMaxSide || height > kMaxSide) {
    return ErrorAt(24, "glyph of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels; kaldir-font reads glyphs of up to 64 x 64");
  }
  // The stated glyph size must agree with the sides, because Glyphs works out its stride from the
  // sides and not from this field.
  if (glyphBytes != height * ((width + 7) / 8)) {
    return ErrorAt(20, std::to_string(glyphBytes) + " bytes per glyph do not fit " +
                           std::to_string(width) + " x " + std::to_string(height));
  }
  // The end of the bitmaps, which is also where the Unicode table starts. It is computed in
  // size_t, from a count and glyph size that are bounded by now.
  const std::size_t end = headerSize + static_cast<std::size_t>(count) * glyphBytes;
  if (end > bytes.size()) {
    return ErrorAt(bytes.size(), "the glyphs are cut short: " + std::to_string(count) +
                                     " glyphs need " + std::to_string(end) + " bytes");
  }
  SourceFont font;
  font.Match = match;
  font.FormatLabel = "psf2";
  font.CellWidth = static_cast<int>(width);
  font.CellHeight = static_cast<int>(height);
  if (auto glyphs = Glyphs(bytes, headerSize, count, width, height, true,
                           (flags & kPsf2HasTable) != 0, end, font);
      !glyphs) {
    return glyphs.Error();
  }
  return font;
}

// PSF 1 glyphs are 8 pixels wide, so one byte is one row and the height is also the glyph's size
// in bytes. 256 glyphs of height 16 end at 4 + 256 * 16 = 4100, where a table would begin.
Result<SourceFont, InputError> ReadPsf1(std::span<const uint8_t> bytes, GlyphMatch match) {
  if (bytes.size() < 4) return ErrorAt(bytes.size(), "the PSF 1 header is cut short");
  const uint8_t mode = bytes[2];
  const uint32_t height = bytes[3];
  if (height == 0) return ErrorAt(3, "bad glyph height 0");
  const uint32_t count = (mode & kPsf1Mode512) != 0 ? 512 : 256;
  const std::size_t end = 4 + static_cast<std::size_t>(count) * height;
  if (end > bytes.size()) {
    return ErrorAt(bytes.size(), "the glyphs are cut short: " + std::to_string(count) +
                                     " glyphs need " + std::to_string(end) + " bytes");
  }
  SourceFont font;
  font.Match = match;
  font.FormatLabel = "psf1";
  font.CellWidth = 8;
  font.CellHeight = static_cast<int>(height);
  if (height > static_cast<uint32_t>(kMaxSourceGlyphSide)) {
    return ErrorAt(3, "glyph height " + std::to_string(height) +
                          "; kaldir-font reads glyphs of up to 64 x 64");
  }
  if (auto glyphs =
          Glyphs(bytes, 4, count, 8, height, false, (mode & kPsf1ModeHasTable) != 0, end, font);
      !glyphs) {
    return glyphs.Error();
  }
  return font;
}

}  // namespace

std::vector<uint8_t> WritePsf2(ConstFontImageBytes image, FontKind kind) {
  const CellShape shape = ShapeOf(kind);
  const auto glyphBytes = static_cast<uint32_t>(shape.RowBytes * shape.Height);
  std::vector<uint8_t> out(kPsf2Magic.begin(), kPsf2Magic.end());
  // Seven 32-bit fields follow the 4 magic bytes, 4 + 7 * 4 = 32, which is the header size written
  // here. Their order is the one ReadPsf2 takes them in, with height before width.
  PutLittle32(out, 0);
  PutLittle32(out, kPsf2HeaderSize);
  PutLittle32(out, kPsf2HasTable);
  PutLittle32(out, 256);
  PutLittle32(out, glyphBytes);
  PutLittle32(out, static_cast<uint32_t>(shape.Height));
  PutLittle32(out, static_cast<uint32_t>(shape.Width));
  // Both fonts store their rows as PSF does, most significant bit first over whole bytes.
  for (int code = 0; code < 256; ++code) {
    const std::span<const uint8_t> bytes = GlyphBytes(image, kind, static_cast<uint8_t>(code));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Clears the low four bits of a row's last byte, so stray bits there do not reach the file.
      // This fits widths that leave 4 pixels in the last byte, such as 20 = 2 * 8 + 4; a width
      // with another remainder would need another mask.
      const bool lastOfRow = (i + 1) % static_cast<std::size_t>(shape.RowBytes) == 0;
      out.push_back(lastOfRow ? static_cast<uint8_t>(bytes[i] & 0xF0) : bytes[i]);
    }
  }
  // A second pass, since the table follows all the bitmaps. One entry is written per code in the
  // same order, which is what ties it to its glyph.
  for (int code = 0; code < 256; ++code) {
    const std::string utf8 = Utf8Of(CodeToUnicode(static_cast<uint8_t>(code)));
    out.insert(out.end(), utf8.begin(), utf8.end());
    out.push_back(kPsf2Separator);
  }
  return out;
}

Result<SourceFont, InputError> ReadPsf(std::span<const uint8_t> bytes, GlyphMatch match) {
  // The length is tested first because the comparison reads four bytes whatever the input holds.
  if (bytes.size() >= 4 && std::equal(kPsf2Magic.begin(), kPsf2Magic.end(), bytes.begin())) {
    return ReadPsf2(bytes, match);
  }
  if (bytes.size() >= 2 && bytes[0] == kPsf1Magic0 && bytes[1] == kPsf1Magic1) {
    return ReadPsf1(bytes, match);
  }
  return ErrorAt(0, "not a PSF font: wrong magic number");
}

// Looks at the two magic bytes alone, so Gunzip can still fail on data this accepts.
bool IsGzip(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// Inflates through a 64 KiB buffer and appends each piece to the result. Every return after the
// decoder has started must call inflateEnd first, or its state leaks.
Result<std::vector<uint8_t>, InputError> Gunzip(std::span<const uint8_t> bytes, std::size_t limit) {
  z_stream stream{};
  // 16 + 15: a gzip wrapper around a deflate stream with a 32 KiB window.
  if (inflateInit2(&stream, 16 + 15) != Z_OK) return ErrorAt(0, "cannot start gzip decoding");
  std::vector<uint8_t> out;
  std::array<uint8_t, 65536> buffer{};
  // zlib declares its input pointer without const by default, but inflate does not write to the
  // input.
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      const std::size_t at = bytes.size() - stream.avail_in;
      inflateEnd(&stream);
      // The output buffer is offered afresh on each pass, so a lack of progress means that the
      // input ran out. Empty input ends here as well.
      if (status == Z_BUF_ERROR) return ErrorAt(at, "the gzip data is cut short");
      return ErrorAt(at, "bad gzip data");
    }
    const std::size_t produced = buffer.size() - stream.avail_out;
    // Tested before appending, so the result never grows past the limit, however far the data
    // would expand. Content of exactly limit bytes is accepted.
    if (out.size() + produced > limit) {
      inflateEnd(&stream);
      return ErrorAt(0, "more than " + std::to_string(limit) + " bytes once uncompressed");
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
    // Input can run out while inflate still reports success, for instance after part of the gzip
    // header. Nothing further could come, so the loop stops here.
    if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
      inflateEnd(&stream);
      return ErrorAt(bytes.size(), "the gzip data is cut short");
    }
  }
  inflateEnd(&stream);
  return out;
}

}  // namespace kaldir
