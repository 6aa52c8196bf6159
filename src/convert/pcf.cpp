#include "convert/pcf.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "convert/pcf_tables.hpp"

namespace kaldir {

namespace {

using namespace pcf;

// More tables than the format has kinds is no PCF file.
constexpr uint32_t kMaxTables = 64;

InputError ErrorAt(std::size_t offset, std::string message) {
  return InputError{std::nullopt, offset, std::move(message)};
}

// Bounds-checked reads of one table in its own byte order.
class TableReader {
 public:
  TableReader(std::span<const uint8_t> bytes, std::size_t start, std::size_t end, bool msbFirst)
      : bytes_(bytes), end_(end), pos_(start), msbFirst_(msbFirst) {}

  std::size_t Position() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos; }
  bool Has(std::size_t count) const { return pos_ <= end_ && end_ - pos_ >= count; }
  std::size_t Left() const { return pos_ <= end_ ? end_ - pos_ : 0; }

  std::optional<uint32_t> U32() {
    if (!Has(4)) return std::nullopt;
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += 4;
    return msbFirst_ ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                     : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
  std::optional<int32_t> I32() {
    const std::optional<uint32_t> value = U32();
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
  }
  std::optional<uint16_t> U16() {
    if (!Has(2)) return std::nullopt;
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += 2;
    return static_cast<uint16_t>(msbFirst_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
  }
  std::optional<uint8_t> U8() {
    if (!Has(1)) return std::nullopt;
    return bytes_[pos_++];
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t end_;
  std::size_t pos_;
  bool msbFirst_;
};

struct Table {
  uint32_t Format = 0;
  std::size_t Start = 0;  // just past the table's own format word
  std::size_t End = 0;
};

struct Metric {
  int Left = 0;
  int Right = 0;
  int Width = 0;
  int Ascent = 0;
  int Descent = 0;
};

class PcfReader {
 public:
  PcfReader(std::span<const uint8_t> bytes, GlyphMatch match) : bytes_(bytes) {
    font_.Match = match;
  }

  Result<SourceFont, InputError> Read() {
    Result<SourceFont, InputError> result = ReadTables();
    // A read that runs off the end names the end of the file.
    if (!result && result.Error().ByteOffset && *result.Error().ByteOffset > bytes_.size()) {
      InputError error = result.Error();
      error.ByteOffset = bytes_.size();
      return error;
    }
    return result;
  }

 private:
  Result<SourceFont, InputError> ReadTables() {
    if (auto read = ReadDirectory(); !read) return read.Error();
    if (auto read = ReadProperties(); !read) return read.Error();
    if (auto read = ReadMetrics(); !read) return read.Error();
    if (auto read = ReadBitmaps(); !read) return read.Error();
    return ReadEncodings();
  }

  Result<Done, InputError> ReadDirectory() {
    TableReader toc(bytes_, 0, bytes_.size(), false);
    const std::optional<uint32_t> magic = toc.U32();
    if (!magic || *magic != 0x70636601u) return ErrorAt(0, "not a PCF font: wrong magic number");
    const std::optional<uint32_t> count = toc.U32();
    if (!count) return ErrorAt(4, "the table of contents is cut short");
    if (*count == 0 || *count > kMaxTables || *count > toc.Left() / 16) {
      return ErrorAt(4, "bad table count " + std::to_string(*count));
    }
    for (uint32_t i = 0; i < *count; ++i) {
      const std::size_t at = toc.Position();
      const uint32_t type = *toc.U32();
      const uint32_t format = *toc.U32();
      const uint32_t size = *toc.U32();
      const uint32_t offset = *toc.U32();
      // The first table of a kind counts; tables of kinds not read are not looked at. A size
      // that runs past the end is taken as far as the file goes (writers pad the last table),
      // and every read inside a table is checked against that.
      Table* slot = SlotFor(type);
      if (slot == nullptr || slot->End != 0) continue;
      if (offset > bytes_.size() || bytes_.size() - offset < 4 || size < 4) {
        return ErrorAt(at, "table " + std::to_string(i) + " (offset " + std::to_string(offset) +
                               ", size " + std::to_string(size) + ") lies past the end of the " +
                               std::to_string(bytes_.size()) + "-byte file");
      }
      const std::size_t end = std::min<std::size_t>(bytes_.size(), std::size_t{offset} + size);
      TableReader own(bytes_, offset, end, false);
      if (*own.U32() != format) {
        return ErrorAt(offset, "the table's format differs from the table of contents");
      }
      *slot = Table{format, offset + 4, end};
    }
    if (metrics_.End == 0) return ErrorAt(4, "no metrics table");
    if (bitmaps_.End == 0) return ErrorAt(4, "no bitmaps table");
    if (encodings_.End == 0) return ErrorAt(4, "no encodings table");
    return Done{};
  }

  Table* SlotFor(uint32_t type) {
    switch (type) {
      case kProperties:
        return &properties_;
      case kAccelerators:
        return &accelerators_;
      case kBdfAccelerators:
        return &bdfAccelerators_;
      case kMetrics:
        return &metrics_;
      case kBitmaps:
        return &bitmaps_;
      case kEncodings:
        return &encodings_;
      default:
        return nullptr;
    }
  }

  static TableReader Reader(std::span<const uint8_t> bytes, const Table& table) {
    return TableReader(bytes, table.Start, table.End, (table.Format & kByteMsbFirst) != 0);
  }

  InputError CutShort(const TableReader& reader, std::string_view what) const {
    return ErrorAt(reader.Position(), std::string(what) + " is cut short (file truncated?)");
  }

  Result<Done, InputError> ReadProperties() {
    if (properties_.End != 0) {
      TableReader reader = Reader(bytes_, properties_);
      const std::optional<uint32_t> count = reader.U32();
      if (!count) return CutShort(reader, "the properties table");
      if (*count > reader.Left() / 9) {
        return ErrorAt(properties_.Start, "bad property count " + std::to_string(*count));
      }
      const std::size_t entries = reader.Position();
      const std::size_t padded = (static_cast<std::size_t>(*count) * 9 + 3) / 4 * 4;
      reader.Seek(entries + padded);
      const std::optional<uint32_t> stringSize = reader.U32();
      if (!stringSize || *stringSize > reader.Left()) {
        return ErrorAt(entries + padded, "the property strings lie past the table's end");
      }
      const std::size_t strings = reader.Position();
      const std::string_view area(reinterpret_cast<const char*>(bytes_.data()) + strings,
                                  *stringSize);
      auto stringAt = [&](uint32_t offset) -> std::optional<std::string_view> {
        if (offset >= area.size()) return std::nullopt;
        const std::size_t end = area.find('\0', offset);
        if (end == std::string_view::npos) return std::nullopt;
        return area.substr(offset, end - offset);
      };
      reader.Seek(entries);
      for (uint32_t i = 0; i < *count; ++i) {
        const std::size_t at = reader.Position();
        const uint32_t nameOffset = *reader.U32();
        const bool isString = *reader.U8() != 0;
        const uint32_t value = *reader.U32();
        const std::optional<std::string_view> name = stringAt(nameOffset);
        if (!name) return ErrorAt(at, "a property name lies outside the strings");
        if (isString) {
          const std::optional<std::string_view> text = stringAt(value);
          if (!text) return ErrorAt(at, "a property value lies outside the strings");
          if (*name == "CHARSET_REGISTRY") registry_ = Upper(*text);
          if (*name == "CHARSET_ENCODING") encoding_ = Upper(*text);
          if (*name == "KALDIR_FONT") font_.Kind = KindNamed(*text);
        } else {
          const auto number = static_cast<int32_t>(value);
          const bool sane = number >= -kMaxSourceGlyphSide * 8 && number <= kMaxSourceGlyphSide * 8;
          if (*name == "FONT_ASCENT" && sane) fontAscent_ = number;
          if (*name == "FONT_DESCENT" && sane) fontDescent_ = number;
        }
      }
    }
    // Without the properties, the accelerators give the line.
    const Table& accelerators = bdfAccelerators_.End != 0 ? bdfAccelerators_ : accelerators_;
    if ((!fontAscent_ || !fontDescent_) && accelerators.End != 0) {
      TableReader reader = Reader(bytes_, accelerators);
      reader.Seek(accelerators.Start + 8);
      const std::optional<int32_t> ascent = reader.I32();
      const std::optional<int32_t> descent = reader.I32();
      if (!ascent || !descent) return CutShort(reader, "the accelerators table");
      if (!fontAscent_ && std::abs(*ascent) <= kMaxSourceGlyphSide * 8) fontAscent_ = *ascent;
      if (!fontDescent_ && std::abs(*descent) <= kMaxSourceGlyphSide * 8) fontDescent_ = *descent;
    }
    return Done{};
  }

  static std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& ch : upper) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return upper;
  }

  Result<Done, InputError> ReadMetrics() {
    TableReader reader = Reader(bytes_, metrics_);
    const bool compressed = (metrics_.Format & kCompressedMetrics) != 0;
    std::optional<uint32_t> count;
    if (compressed) {
      const std::optional<uint16_t> small = reader.U16();
      if (small) count = *small;
    } else {
      count = reader.U32();
    }
    if (!count) return CutShort(reader, "the metrics table");
    const std::size_t each = compressed ? 5 : 12;
    if (*count > reader.Left() / each) {
      return ErrorAt(metrics_.Start, "bad metrics count " + std::to_string(*count) +
                                         ": the table holds " +
                                         std::to_string(reader.Left() / each));
    }
    metricsStart_ = reader.Position();
    metricsCount_ = *count;
    return Done{};
  }

  Metric MetricOf(uint32_t glyph) const {
    const bool compressed = (metrics_.Format & kCompressedMetrics) != 0;
    TableReader reader = Reader(bytes_, metrics_);
    Metric metric;
    if (compressed) {
      reader.Seek(metricsStart_ + 5 * static_cast<std::size_t>(glyph));
      metric.Left = *reader.U8() - 0x80;
      metric.Right = *reader.U8() - 0x80;
      metric.Width = *reader.U8() - 0x80;
      metric.Ascent = *reader.U8() - 0x80;
      metric.Descent = *reader.U8() - 0x80;
    } else {
      reader.Seek(metricsStart_ + 12 * static_cast<std::size_t>(glyph));
      metric.Left = static_cast<int16_t>(*reader.U16());
      metric.Right = static_cast<int16_t>(*reader.U16());
      metric.Width = static_cast<int16_t>(*reader.U16());
      metric.Ascent = static_cast<int16_t>(*reader.U16());
      metric.Descent = static_cast<int16_t>(*reader.U16());
    }
    return metric;
  }

  Result<Done, InputError> ReadBitmaps() {
    TableReader reader = Reader(bytes_, bitmaps_);
    const std::optional<uint32_t> count = reader.U32();
    if (!count) return CutShort(reader, "the bitmaps table");
    if (*count > reader.Left() / 4) {
      return ErrorAt(bitmaps_.Start, "bad bitmap count " + std::to_string(*count));
    }
    if (*count != metricsCount_) {
      return ErrorAt(bitmaps_.Start, std::to_string(*count) + " bitmaps for " +
                                         std::to_string(metricsCount_) + " metrics");
    }
    offsetsStart_ = reader.Position();
    reader.Seek(offsetsStart_ + 4 * static_cast<std::size_t>(*count));
    uint32_t sizes[4] = {};
    for (uint32_t& size : sizes) {
      const std::optional<uint32_t> value = reader.U32();
      if (!value) return CutShort(reader, "the bitmaps table");
      size = *value;
    }
    dataStart_ = reader.Position();
    const uint32_t dataSize = sizes[bitmaps_.Format & 3];
    if (dataSize > reader.Left()) {
      return ErrorAt(dataStart_ - 16, "bitmap data of " + std::to_string(dataSize) +
                                          " bytes lies past the table's end");
    }
    dataSize_ = dataSize;
    // The extent of the source cell, as the accelerators' bounds give it.
    int minLeft = INT_MAX;
    int maxRight = INT_MIN;
    int maxAscent = INT_MIN;
    int maxDescent = INT_MIN;
    for (uint32_t g = 0; g < metricsCount_; ++g) {
      const Metric m = MetricOf(g);
      minLeft = std::min(minLeft, m.Left);
      maxRight = std::max(maxRight, m.Right);
      maxAscent = std::max(maxAscent, m.Ascent);
      maxDescent = std::max(maxDescent, m.Descent);
    }
    if (metricsCount_ > 0) {
      font_.CellWidth = std::clamp(maxRight - minLeft, 0, kMaxSourceGlyphSide * 8);
      const int ascent = fontAscent_.value_or(std::clamp(maxAscent, -512, 512));
      const int descent = fontDescent_.value_or(std::clamp(maxDescent, -512, 512));
      font_.CellHeight = fontAscent_ && fontDescent_ ? ascent + descent
                                                     : std::clamp(maxAscent + maxDescent, 0, 1024);
      font_.Ascent = ascent;
    }
    return Done{};
  }

  // Glyph `g`'s bitmap, placed by its bearings below the font's ascent.
  Result<Done, InputError> GlyphBitmap(uint32_t g, SourceGlyph& glyph) const {
    const Metric m = MetricOf(g);
    const int width = m.Right - m.Left;
    const int height = m.Ascent + m.Descent;
    const std::size_t at = metricsStart_ + (metrics_.Format & kCompressedMetrics ? 5 : 12) * g;
    if (width < 0 || height < 0) return ErrorAt(at, "a glyph of negative size");
    if (width > kMaxSourceGlyphSide || height > kMaxSourceGlyphSide) {
      return ErrorAt(at, "glyph of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels; kaldir-font reads glyphs of up to 64 x 64");
    }
    TableReader offsets = Reader(bytes_, bitmaps_);
    offsets.Seek(offsetsStart_ + 4 * static_cast<std::size_t>(g));
    const uint32_t offset = *offsets.U32();
    const std::size_t pad = std::size_t{1} << (bitmaps_.Format & 3);
    const std::size_t unit = std::size_t{1} << ((bitmaps_.Format >> 4) & 3);
    const std::size_t rowBytes = ((static_cast<std::size_t>(width) + 7) / 8 + pad - 1) / pad * pad;
    const std::size_t need = rowBytes * static_cast<std::size_t>(height);
    if (offset > dataSize_ || need > dataSize_ - offset) {
      return ErrorAt(offsetsStart_ + 4 * static_cast<std::size_t>(g),
                     "glyph " + std::to_string(g) + "'s bitmap lies past the bitmap data");
    }
    const bool msbBit = (bitmaps_.Format & kBitMsbFirst) != 0;
    const bool msbByte = (bitmaps_.Format & kByteMsbFirst) != 0;
    // Bytes are swapped within each scan unit when the byte order differs from the bit order.
    const bool swap = msbBit != msbByte && unit > 1 && rowBytes % unit == 0;
    const uint8_t* data = bytes_.data() + dataStart_ + offset;
    glyph.Width = width;
    glyph.Height = height;
    glyph.Left = m.Left;
    glyph.Top = font_.Ascent.value_or(0) - m.Ascent;
    glyph.Ink.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::size_t byte = static_cast<std::size_t>(x) / 8;
        if (swap) byte = byte / unit * unit + (unit - 1 - byte % unit);
        const uint8_t value = data[static_cast<std::size_t>(y) * rowBytes + byte];
        const uint8_t mask =
            msbBit ? static_cast<uint8_t>(0x80 >> (x % 8)) : static_cast<uint8_t>(1 << (x % 8));
        if ((value & mask) != 0) {
          glyph.Ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)] = 1;
        }
      }
    }
    return Done{};
  }

  Result<SourceFont, InputError> ReadEncodings() {
    TableReader reader = Reader(bytes_, encodings_);
    const std::optional<uint16_t> minByte2 = reader.U16();
    const std::optional<uint16_t> maxByte2 = reader.U16();
    const std::optional<uint16_t> minByte1 = reader.U16();
    const std::optional<uint16_t> maxByte1 = reader.U16();
    const std::optional<uint16_t> defaultChar = reader.U16();
    if (!defaultChar) return CutShort(reader, "the encodings table");
    if (*minByte2 > *maxByte2 || *minByte1 > *maxByte1 || *maxByte2 > 255 || *maxByte1 > 255) {
      return ErrorAt(encodings_.Start, "bad encoding ranges");
    }
    const std::size_t columns = *maxByte2 - *minByte2 + 1u;
    const std::size_t entries = columns * (*maxByte1 - *minByte1 + 1u);
    if (entries > reader.Left() / 2) {
      return ErrorAt(encodings_.Start,
                     std::to_string(entries) + " encodings lie past the table's end");
    }
    const std::optional<CharacterSet> characterSet = CharacterSet::OfXFont(registry_, encoding_);
    if (!characterSet) {
      font_.CharacterSet = registry_.empty() ? "none named" : registry_ + "-" + encoding_;
    }
    for (std::size_t e = 0; e < entries; ++e) {
      const std::size_t at = reader.Position();
      const uint16_t index = *reader.U16();
      if (index == kNoGlyph) continue;
      if (index >= metricsCount_) {
        return ErrorAt(at, "glyph index " + std::to_string(index) + " of " +
                               std::to_string(metricsCount_) + " glyphs");
      }
      const uint32_t code =
          static_cast<uint32_t>((*minByte1 + e / columns) * 256 + (*minByte2 + e % columns));
      SourceGlyph glyph;
      glyph.Codes.push_back(code);
      if (characterSet) GiveCharacter(*characterSet, code, font_.Kind.has_value(), glyph);
      if (font_.WouldKeep(glyph)) {
        if (auto bitmap = GlyphBitmap(index, glyph); !bitmap) return bitmap.Error();
      }
      font_.AddGlyph(std::move(glyph));
    }
    return std::move(font_);
  }

  std::span<const uint8_t> bytes_;
  Table properties_;
  Table accelerators_;
  Table bdfAccelerators_;
  Table metrics_;
  Table bitmaps_;
  Table encodings_;
  std::string registry_;
  std::string encoding_;
  std::optional<int> fontAscent_;
  std::optional<int> fontDescent_;
  std::size_t metricsStart_ = 0;
  uint32_t metricsCount_ = 0;
  std::size_t offsetsStart_ = 0;
  std::size_t dataStart_ = 0;
  uint32_t dataSize_ = 0;
  SourceFont font_;
};

}  // namespace

Result<SourceFont, InputError> ReadPcf(std::span<const uint8_t> bytes, GlyphMatch match) {
  return PcfReader(bytes, match).Read();
}

}  // namespace kaldir
