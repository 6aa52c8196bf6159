#include "convert/yaff.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

#include "convert/code_page.hpp"

namespace kaldir {

namespace {

constexpr std::string_view kGlyphIndent = "    ";

std::string Hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

// ---- Reading ----

struct Line {
  std::size_t Number = 0;
  std::string_view Text;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  std::size_t number = 1;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    lines.push_back(Line{number++, text.substr(start, end - start)});
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return lines;
}

// The line number (from 1) that holds byte `offset`; CR LF, LF and CR each end a line.
std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

bool IsSpace(char ch) { return ch == ' ' || ch == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

std::size_t IndentOf(std::string_view text) {
  std::size_t indent = 0;
  while (indent < text.size() && IsSpace(text[indent])) ++indent;
  return indent;
}

bool IsKeyChar(char ch) {
  return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_' || ch == '-' || ch == '.';
}

bool IsPropertyName(std::string_view name) {
  return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) != 0 &&
         std::all_of(name.begin(), name.end(), IsKeyChar);
}

// Keys compare without regard to case, and '-' and '_' are the same.
std::string NormalKey(std::string_view key) {
  std::string normal;
  for (char ch : key) {
    normal.push_back(ch == '_' ? '-'
                               : static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  }
  return normal;
}

bool IsGlyphRow(std::string_view row) {
  return !row.empty() &&
         std::all_of(row.begin(), row.end(), [](char ch) { return ch == '.' || ch == '@'; });
}

InputError ErrorAt(std::size_t line, std::string message) {
  return InputError{line, std::nullopt, std::move(message)};
}

std::optional<uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'O')) {
    base = 8;
    text.remove_prefix(2);
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// What a label line says about its glyph.
struct Label {
  std::optional<uint32_t> Code;
  std::optional<char32_t> Unicode;
  // Tags and character sequences name a glyph without placing it.
};

std::optional<Label> ParseLabel(std::string_view label) {
  Label parsed;
  if (label.empty()) return std::nullopt;
  if (std::isdigit(static_cast<unsigned char>(label[0])) != 0) {
    if (label.find(',') != std::string_view::npos) return parsed;  // a sequence of codes
    parsed.Code = ParseNumber(label);
    if (!parsed.Code) return std::nullopt;
    return parsed;
  }
  if (label.size() > 2 && (label[0] == 'u' || label[0] == 'U') && label[1] == '+') {
    if (label.find(',') != std::string_view::npos) return parsed;  // a character sequence
    uint32_t value = 0;
    const std::string_view digits = label.substr(2);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() || value > 0x10FFFF) {
      return std::nullopt;
    }
    parsed.Unicode = static_cast<char32_t>(value);
    return parsed;
  }
  if (label.size() >= 2 && label.front() == '\'' && label.back() == '\'') {
    const std::string_view inner = label.substr(1, label.size() - 2);
    std::size_t pos = 0;
    const std::optional<char32_t> ch = DecodeUtf8At(inner, pos);
    if (ch && pos == inner.size()) parsed.Unicode = *ch;
    return parsed;
  }
  if (label.size() >= 2 && label.front() == '"' && label.back() == '"') return parsed;
  if (static_cast<unsigned char>(label[0]) >= 0x80) {
    std::size_t pos = 0;
    const std::optional<char32_t> ch = DecodeUtf8At(label, pos);
    if (!ch || pos != label.size()) return std::nullopt;
    parsed.Unicode = *ch;
    return parsed;
  }
  if (std::isalpha(static_cast<unsigned char>(label[0])) != 0 && label.size() >= 2 &&
      std::all_of(label.begin(), label.end(), IsKeyChar)) {
    return parsed;  // a tag
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> ParseSize(std::string_view value) {
  value = Trim(value);
  const std::size_t gap = value.find_first_of(" \tx");
  if (gap == std::string_view::npos) return std::nullopt;
  const std::optional<uint32_t> width = ParseNumber(Trim(value.substr(0, gap)));
  const std::optional<uint32_t> height = ParseNumber(Trim(value.substr(gap + 1)));
  if (!width || !height || *width > 1024 || *height > 1024) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(*width), static_cast<int>(*height));
}

class YaffReader {
 public:
  explicit YaffReader(std::string_view text) : lines_(SplitLines(text)) {}

  std::variant<SourceFont, InputError> Read() {
    std::size_t i = 0;
    while (i < lines_.size()) {
      const Line& line = lines_[i];
      if (IsBlank(line.Text) || line.Text.front() == '#') {
        ++i;
        continue;
      }
      if (IsSpace(line.Text.front())) {
        return ErrorAt(line.Number, "indented line outside a glyph or property");
      }
      const std::size_t colon = line.Text.find(':');
      if (colon == std::string_view::npos) {
        return ErrorAt(line.Number, "not a property, a glyph label or a comment");
      }
      const std::string_view head = line.Text.substr(0, colon);
      const std::string_view rest = Trim(line.Text.substr(colon + 1));
      if (!rest.empty()) {
        // key: value
        if (!IsPropertyName(head)) {
          return ErrorAt(line.Number, "bad property name '" + std::string(head) + "'");
        }
        if (auto error = FontProperty(line.Number, NormalKey(head), rest)) return *error;
        ++i;
        continue;
      }
      // One or more lines ending in ':' followed by an indented block: a glyph, or a
      // property whose value continues on the indented lines.
      std::vector<Line> labels;
      while (i < lines_.size() && !lines_[i].Text.empty() && !IsSpace(lines_[i].Text.front()) &&
             lines_[i].Text.front() != '#') {
        const std::string_view text = Trim(lines_[i].Text);
        if (text.back() != ':' || text.find(':') != text.size() - 1) break;
        labels.push_back(lines_[i]);
        ++i;
      }
      if (labels.empty()) {
        return ErrorAt(line.Number, "not a property, a glyph label or a comment");
      }
      const std::size_t blockStart = i;
      while (i < lines_.size() && !lines_[i].Text.empty() && IsSpace(lines_[i].Text.front()) &&
             !IsBlank(lines_[i].Text)) {
        ++i;
      }
      if (blockStart == i) {
        return ErrorAt(labels.back().Number, "label without a glyph");
      }
      // A block that starts like a glyph is one, and any fault in it is reported as such.
      const std::string_view firstRow = Trim(lines_[blockStart].Text);
      const bool glyphBlock = IsGlyphRow(firstRow) || firstRow == "-";
      const std::string_view labelText = Trim(labels[0].Text);
      if (!glyphBlock && labels.size() == 1 &&
          IsPropertyName(labelText.substr(0, labelText.size() - 1))) {
        // A property whose value fills the indented lines.
        const std::string_view key = Trim(labels[0].Text);
        std::string value;
        for (std::size_t k = blockStart; k < i; ++k) {
          if (!value.empty()) value.push_back('\n');
          value.append(Trim(lines_[k].Text));
        }
        if (auto error =
                FontProperty(labels[0].Number, NormalKey(key.substr(0, key.size() - 1)), value)) {
          return *error;
        }
        continue;
      }
      if (auto error = GlyphBlock(labels, blockStart, i)) return *error;
      // Per-glyph properties follow after a blank line, indented like the rows.
      std::size_t after = i;
      while (after < lines_.size() && IsBlank(lines_[after].Text)) ++after;
      if (after > i && after < lines_.size() && IsSpace(lines_[after].Text.front())) {
        for (i = after;
             i < lines_.size() && !IsBlank(lines_[i].Text) && IsSpace(lines_[i].Text.front());
             ++i) {
          if (auto error = GlyphProperty(lines_[i])) return *error;
        }
      }
    }
    return Finish();
  }

 private:
  std::optional<InputError> FontProperty(std::size_t lineNumber, const std::string& key,
                                         std::string_view value) {
    if (key == "cell-size" || key == "raster-size") {
      const auto size = ParseSize(value);
      if (!size)
        return ErrorAt(lineNumber,
                       key + " needs a width and a height: '" + std::string(value) + "'");
      if (key == "cell-size" || !cellLine_) {
        declaredCell_ = size;
        if (key == "cell-size") cellLine_ = lineNumber;
      }
    } else if (key == kYaffFontKey) {
      const std::optional<FontKind> kind = KindNamed(Trim(value));
      if (!kind) return ErrorAt(lineNumber, "kaldir-font must be header or text");
      font_.Kind = kind;
    }
    return std::nullopt;
  }

  std::optional<InputError> GlyphBlock(const std::vector<Line>& labels, std::size_t first,
                                       std::size_t end) {
    SourceGlyph glyph;
    for (const Line& labelLine : labels) {
      const std::string_view text = Trim(labelLine.Text);
      const std::string_view label = text.substr(0, text.size() - 1);
      const std::optional<Label> parsed = ParseLabel(label);
      if (!parsed) return ErrorAt(labelLine.Number, "bad glyph label '" + std::string(label) + "'");
      if (parsed->Code) glyph.Codes.push_back(*parsed->Code);
      if (parsed->Unicode) glyph.Unicode.push_back(*parsed->Unicode);
    }
    const std::size_t indent = IndentOf(lines_[first].Text);
    if (end - first == 1 && Trim(lines_[first].Text) == "-") {
      glyphs_.push_back(std::move(glyph));
      glyphLines_.push_back(lines_[first].Number);
      return std::nullopt;
    }
    for (std::size_t k = first; k < end; ++k) {
      const Line& row = lines_[k];
      if (IndentOf(row.Text) != indent) {
        return ErrorAt(row.Number, "glyph rows must all have the same indent");
      }
      const std::string_view pixels = Trim(row.Text);
      if (!IsGlyphRow(pixels)) {
        return ErrorAt(row.Number, "a glyph row holds only '.' and '@'");
      }
      if (k == first) glyph.Width = static_cast<int>(pixels.size());
      if (static_cast<int>(pixels.size()) != glyph.Width) {
        return ErrorAt(row.Number, "glyph row of " + std::to_string(pixels.size()) +
                                       " pixels after rows of " + std::to_string(glyph.Width));
      }
      if (glyph.Width > 1024 || glyph.Height >= 1024) {
        return ErrorAt(row.Number, "glyph larger than 1024 pixels");
      }
      for (char pixel : pixels) glyph.Ink.push_back(pixel == '@' ? 1 : 0);
      ++glyph.Height;
    }
    glyphs_.push_back(std::move(glyph));
    glyphLines_.push_back(lines_[first].Number);
    return std::nullopt;
  }

  std::optional<InputError> GlyphProperty(const Line& line) {
    const std::string_view text = Trim(line.Text);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
      return ErrorAt(line.Number, "a glyph property needs 'name: value'");
    }
    const std::string key = NormalKey(Trim(text.substr(0, colon)));
    const std::string_view value = Trim(text.substr(colon + 1));
    if (key == kYaffUndrawnKey) {
      SourceGlyph& glyph = glyphs_.back();
      auto bits = ParseUndrawnBits(value, glyph.Height);
      if (!bits) {
        return ErrorAt(line.Number, "kaldir-undrawn needs one hexadecimal digit per row (" +
                                        std::to_string(glyph.Height) + ")");
      }
      glyph.Undrawn = std::move(bits);
    }
    return std::nullopt;
  }

  std::variant<SourceFont, InputError> Finish() {
    int width = 0;
    int height = 0;
    for (const SourceGlyph& glyph : glyphs_) {
      width = std::max(width, glyph.Width);
      height = std::max(height, glyph.Height);
    }
    if (declaredCell_) {
      for (std::size_t k = 0; k < glyphs_.size(); ++k) {
        if (glyphs_[k].Width > declaredCell_->first || glyphs_[k].Height > declaredCell_->second) {
          return ErrorAt(glyphLines_[k], "glyph of " + std::to_string(glyphs_[k].Width) + " x " +
                                             std::to_string(glyphs_[k].Height) +
                                             " is larger than the declared cell of " +
                                             std::to_string(declaredCell_->first) + " x " +
                                             std::to_string(declaredCell_->second));
        }
      }
      width = declaredCell_->first;
      height = declaredCell_->second;
    }
    font_.CellWidth = width;
    font_.CellHeight = height;
    font_.Glyphs = std::move(glyphs_);
    return std::move(font_);
  }

  std::vector<Line> lines_;
  SourceFont font_;
  std::vector<SourceGlyph> glyphs_;
  std::vector<std::size_t> glyphLines_;
  std::optional<std::pair<int, int>> declaredCell_;
  std::optional<std::size_t> cellLine_;
};

}  // namespace

std::string WriteYaff(ConstFontImageBytes image, FontKind kind, std::string_view fontName) {
  const CellShape shape = ShapeOf(kind);
  const std::string size = std::to_string(shape.Width) + " " + std::to_string(shape.Height);
  std::string out;
  out += "# The " + std::string(KindTitle(kind)) + " font of a KALDIR font file, " +
         std::to_string(shape.Width) + " x " + std::to_string(shape.Height) + " pixels a cell.\n";
  out += "name: " + std::string(fontName) + " " + std::string(KindTitle(kind)) + "\n";
  out += "family: " + std::string(fontName) + "\n";
  out += "spacing: character-cell\n";
  out += "cell-size: " + size + "\n";
  out += "ascent: " + std::to_string(shape.Ascent) + "\n";
  out += "descent: " + std::to_string(shape.Height - shape.Ascent) + "\n";
  out += "encoding: cp865\n";
  out += "converter: kaldir-font\n";
  out += std::string(kYaffFontKey) + ": " + std::string(KindName(kind)) + "\n";
  for (int code = 0; code < 256; ++code) {
    const auto cellCode = static_cast<uint8_t>(code);
    out += "\n0x" + Hex(static_cast<unsigned>(code), 2) + ":\n";
    out += "u+" + Hex(static_cast<unsigned>(CodeToUnicode(cellCode)), 4) + ":\n";
    for (int y = 0; y < shape.Height; ++y) {
      out += kGlyphIndent;
      for (int x = 0; x < shape.Width; ++x) {
        out.push_back(CellInk(image, kind, cellCode, x, y) ? '@' : '.');
      }
      out.push_back('\n');
    }
    const std::string undrawn = UndrawnBitsText(image, kind, cellCode);
    if (undrawn.find_first_not_of('0') != std::string::npos) {
      out +=
          "\n" + std::string(kGlyphIndent) + std::string(kYaffUndrawnKey) + ": " + undrawn + "\n";
    }
  }
  return out;
}

std::variant<SourceFont, InputError> ReadYaff(std::string_view text) {
  if (const std::optional<std::size_t> bad = FindInvalidUtf8(text)) {
    return InputError{LineOfOffset(text, *bad), std::nullopt,
                      "invalid UTF-8 at byte " + std::to_string(*bad)};
  }
  return YaffReader(text).Read();
}

}  // namespace kaldir
