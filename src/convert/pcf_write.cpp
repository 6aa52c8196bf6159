#include <algorithm>
#include <array>

#include "convert/code_page.hpp"
#include "convert/pcf.hpp"
#include "convert/pcf_tables.hpp"
#include "convert/x_font_info.hpp"

// The PCF writer: one font of the font file in the X server's compiled format, with the tables
// bdftopcf writes (properties, accelerators, metrics, bitmaps, ink metrics, BDF encodings,
// scalable widths, glyph names and BDF accelerators), in the format it writes by default: most
// significant byte and bit first, rows padded to 4 bytes, scan unit 1, compressed metrics.
namespace kaldir {

namespace {

using namespace pcf;

// Glyph padding 4 (format & 3 = 2), most significant byte first (bit 2) and bit first (bit 3).
constexpr uint32_t kDefaultFormat = 0x02 | kByteMsbFirst | kBitMsbFirst;
// With compressed metrics, or with ink bounds for the accelerators.
constexpr uint32_t kCompressedFormat = kDefaultFormat | kCompressedMetrics;
constexpr std::size_t kGlyphPad = 4;

// Appends values most significant byte first.
class TableBytes {
 public:
  TableBytes() = default;
  // A table, which starts with its format least significant byte first.
  explicit TableBytes(uint32_t format) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(format >> (8 * i)));
  }
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value >> 8));
    U8(static_cast<uint8_t>(value));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value >> 16));
    U16(static_cast<uint16_t>(value));
  }
  void Text(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    U8(0);
  }
  void PadTo4() {
    while (bytes_.size() % 4 != 0) U8(0);
  }
  std::size_t Size() const { return bytes_.size(); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

struct Metric {
  int Left = 0;
  int Right = 0;
  int Width = 0;
  int Ascent = 0;
  int Descent = 0;
};

void CompressedMetric(TableBytes& table, const Metric& m) {
  for (int value : {m.Left, m.Right, m.Width, m.Ascent, m.Descent}) {
    table.U8(static_cast<uint8_t>(value + 0x80));
  }
}

void FullMetric(TableBytes& table, const Metric& m) {
  for (int value : {m.Left, m.Right, m.Width, m.Ascent, m.Descent, 0}) {
    table.U16(static_cast<uint16_t>(static_cast<int16_t>(value)));
  }
}

// The box of a glyph's ink, as the ink metrics give it; a blank glyph has an empty box at the
// origin.
Metric InkOf(ConstFontImageBytes image, FontKind kind, uint8_t code) {
  const CellShape shape = ShapeOf(kind);
  int left = shape.Width;
  int right = -1;
  int top = shape.Height;
  int bottom = -1;
  for (int y = 0; y < shape.Height; ++y) {
    for (int x = 0; x < shape.Width; ++x) {
      if (!CellInk(image, kind, code, x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return Metric{0, 0, shape.Width, 0, 0};
  return Metric{left, right + 1, shape.Width, shape.Ascent - top, bottom + 1 - shape.Ascent};
}

Metric Bound(const std::vector<Metric>& metrics, bool most) {
  Metric bound = metrics.front();
  auto pick = [most](int& into, int value) {
    into = most ? std::max(into, value) : std::min(into, value);
  };
  for (const Metric& m : metrics) {
    pick(bound.Left, m.Left);
    pick(bound.Right, m.Right);
    pick(bound.Width, m.Width);
    pick(bound.Ascent, m.Ascent);
    pick(bound.Descent, m.Descent);
  }
  return bound;
}

// The font-wide facts both accelerator tables hold. Every glyph of the font file fills its
// cell, so the metrics are constant and the font is a terminal font.
std::vector<uint8_t> Accelerators(const CellShape& shape, const std::vector<Metric>& ink) {
  const Metric cell{0, shape.Width, shape.Width, shape.Ascent, shape.Height - shape.Ascent};
  const Metric inkLeast = Bound(ink, false);
  const Metric inkMost = Bound(ink, true);
  const bool inkInside = inkLeast.Left >= cell.Left && inkMost.Right <= cell.Right &&
                         inkMost.Ascent <= cell.Ascent && inkMost.Descent <= cell.Descent;
  TableBytes table(kCompressedFormat);
  // noOverlap, constantMetrics, terminalFont, constantWidth, inkInside, inkMetrics,
  // drawDirection (left to right), padding.
  for (uint8_t flag : {1, 1, 1, 1, inkInside ? 1 : 0, 1, 0, 0}) table.U8(flag);
  table.U32(static_cast<uint32_t>(cell.Ascent));
  table.U32(static_cast<uint32_t>(cell.Descent));
  table.U32(static_cast<uint32_t>(cell.Right - cell.Width));  // the most any glyph overlaps
  FullMetric(table, cell);
  FullMetric(table, cell);
  FullMetric(table, inkLeast);
  FullMetric(table, inkMost);
  return table.Take();
}

// The properties as bdftopcf keeps them: those of the BDF font but the three the accelerators
// and encodings hold, then the ones it adds: the font's name, its weight, the resolution in
// hundredths of a point's worth, the x-height (the least ink ascent of any glyph, as
// bdftopcf finds it) and the quad width.
std::vector<uint8_t> Properties(const XFontInfo& info, const CellShape& shape,
                                const std::vector<Metric>& ink) {
  std::vector<XFontProperty> properties;
  for (const XFontProperty& property : info.Properties) {
    if (property.Name == "FONT_ASCENT" || property.Name == "FONT_DESCENT" ||
        property.Name == "DEFAULT_CHAR") {
      continue;
    }
    properties.push_back(property);
  }
  properties.push_back({"FONT", info.FontName});
  properties.push_back({"WEIGHT", 10});
  properties.push_back({"RESOLUTION", kXResolution * 10000 / 7227});
  properties.push_back({"X_HEIGHT", Bound(ink, false).Ascent});
  properties.push_back({"QUAD_WIDTH", shape.Width});
  TableBytes strings;
  TableBytes table(kDefaultFormat);
  table.U32(static_cast<uint32_t>(properties.size()));
  auto stringOffset = [&] { return static_cast<uint32_t>(strings.Size()); };
  for (const XFontProperty& property : properties) {
    table.U32(stringOffset());
    strings.Text(property.Name);
    const std::string* text = std::get_if<std::string>(&property.Value);
    table.U8(text != nullptr ? 1 : 0);
    if (text != nullptr) {
      table.U32(stringOffset());
      strings.Text(*text);
    } else {
      table.U32(static_cast<uint32_t>(std::get<int32_t>(property.Value)));
    }
  }
  table.PadTo4();
  std::vector<uint8_t> area = strings.Take();
  table.U32(static_cast<uint32_t>(area.size()));
  std::vector<uint8_t> bytes = table.Take();
  bytes.insert(bytes.end(), area.begin(), area.end());
  return bytes;
}

std::vector<uint8_t> Metrics(const std::vector<Metric>& metrics) {
  TableBytes table(kCompressedFormat);
  table.U16(static_cast<uint16_t>(metrics.size()));
  for (const Metric& m : metrics) CompressedMetric(table, m);
  return table.Take();
}

// Every glyph's rows padded to 4 bytes; the sizes the data would have at each padding.
std::vector<uint8_t> Bitmaps(ConstFontImageBytes image, FontKind kind) {
  const CellShape shape = ShapeOf(kind);
  const std::size_t rowBytes = (static_cast<std::size_t>(shape.Width) + 7) / 8;
  const std::size_t padded = (rowBytes + kGlyphPad - 1) / kGlyphPad * kGlyphPad;
  const std::size_t glyphBytes = padded * static_cast<std::size_t>(shape.Height);
  TableBytes table(kDefaultFormat);
  table.U32(256);
  for (uint32_t code = 0; code < 256; ++code) table.U32(code * static_cast<uint32_t>(glyphBytes));
  for (std::size_t pad = 1; pad <= 8; pad *= 2) {
    const std::size_t row = (rowBytes + pad - 1) / pad * pad;
    table.U32(static_cast<uint32_t>(row * static_cast<std::size_t>(shape.Height) * 256));
  }
  for (int code = 0; code < 256; ++code) {
    const std::span<const uint8_t> bytes = GlyphBytes(image, kind, static_cast<uint8_t>(code));
    for (int y = 0; y < shape.Height; ++y) {
      for (std::size_t k = 0; k < padded; ++k) {
        uint8_t byte = k < rowBytes ? bytes[static_cast<std::size_t>(y * shape.RowBytes) + k] : 0;
        // The undrawn bits are no pixels of the glyph.
        if (k + 1 == rowBytes)
          byte &=
              static_cast<uint8_t>(0xFF << (8 * rowBytes - static_cast<std::size_t>(shape.Width)));
        table.U8(byte);
      }
    }
  }
  return table.Take();
}

// The glyph of each character, by the high byte (rows) and low byte (columns) of its code
// point, over the ranges the characters span.
std::vector<uint8_t> Encodings() {
  std::array<uint32_t, 256> characters{};
  uint32_t low = 0xFF;
  uint32_t high = 0;
  uint32_t firstRow = 0xFF;
  uint32_t lastRow = 0;
  for (int code = 0; code < 256; ++code) {
    const auto ch = static_cast<uint32_t>(CodeToUnicode(static_cast<uint8_t>(code)));
    characters[static_cast<std::size_t>(code)] = ch;
    low = std::min(low, ch & 0xFF);
    high = std::max(high, ch & 0xFF);
    firstRow = std::min(firstRow, ch >> 8);
    lastRow = std::max(lastRow, ch >> 8);
  }
  const uint32_t columns = high - low + 1;
  std::vector<uint16_t> glyphs(columns * (lastRow - firstRow + 1), kNoGlyph);
  for (uint32_t code = 0; code < 256; ++code) {
    const uint32_t ch = characters[code];
    glyphs[((ch >> 8) - firstRow) * columns + (ch & 0xFF) - low] = static_cast<uint16_t>(code);
  }
  TableBytes table(kDefaultFormat);
  for (uint32_t value : {low, high, firstRow, lastRow, static_cast<uint32_t>(kXDefaultChar)}) {
    table.U16(static_cast<uint16_t>(value));
  }
  for (uint16_t glyph : glyphs) table.U16(glyph);
  return table.Take();
}

std::vector<uint8_t> ScalableWidths(const XFontInfo& info) {
  TableBytes table(kDefaultFormat);
  table.U32(256);
  for (int code = 0; code < 256; ++code) table.U32(static_cast<uint32_t>(info.ScalableWidth));
  return table.Take();
}

std::vector<uint8_t> GlyphNames() {
  TableBytes strings;
  TableBytes table(kDefaultFormat);
  table.U32(256);
  for (int code = 0; code < 256; ++code) {
    table.U32(static_cast<uint32_t>(strings.Size()));
    strings.Text(XGlyphName(static_cast<uint8_t>(code)));
  }
  std::vector<uint8_t> area = strings.Take();
  table.U32(static_cast<uint32_t>(area.size()));
  std::vector<uint8_t> bytes = table.Take();
  bytes.insert(bytes.end(), area.begin(), area.end());
  return bytes;
}

void PutLittle32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> WritePcf(ConstFontImageBytes image, FontKind kind, std::string_view fontName) {
  const CellShape shape = ShapeOf(kind);
  const XFontInfo info = XFontInfoOf(kind, fontName);
  const Metric cell{0, shape.Width, shape.Width, shape.Ascent, shape.Height - shape.Ascent};
  std::vector<Metric> ink;
  for (int code = 0; code < 256; ++code)
    ink.push_back(InkOf(image, kind, static_cast<uint8_t>(code)));
  const std::vector<uint8_t> accelerators = Accelerators(shape, ink);
  const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables = {
      {kProperties, Properties(info, shape, ink)},
      {kAccelerators, accelerators},
      {kMetrics, Metrics(std::vector<Metric>(256, cell))},
      {kBitmaps, Bitmaps(image, kind)},
      {kInkMetrics, Metrics(ink)},
      {kEncodings, Encodings()},
      {kScalableWidths, ScalableWidths(info)},
      {kGlyphNames, GlyphNames()},
      {kBdfAccelerators, accelerators},
  };
  // The header and table of contents, always least significant byte first; then each table at
  // an offset a multiple of 4.
  std::vector<uint8_t> out = {0x01, 'f', 'c', 'p'};
  PutLittle32(out, static_cast<uint32_t>(tables.size()));
  std::size_t offset = out.size() + 16 * tables.size();
  for (const auto& [type, bytes] : tables) {
    const std::size_t size = (bytes.size() + 3) / 4 * 4;
    const uint32_t format = static_cast<uint32_t>(bytes[3]) << 24 |
                            static_cast<uint32_t>(bytes[2]) << 16 |
                            static_cast<uint32_t>(bytes[1]) << 8 | bytes[0];
    for (uint32_t value :
         {type, format, static_cast<uint32_t>(size), static_cast<uint32_t>(offset)}) {
      PutLittle32(out, value);
    }
    offset += size;
  }
  for (const auto& [type, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0) out.push_back(0);
  }
  return out;
}

}  // namespace kaldir
