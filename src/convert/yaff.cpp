/*
 * Converts fonts to and from yaff text. WriteYaff prints the properties and then 256 labelled
 * glyph blocks. ReadYaff checks the text for valid UTF-8 and hands it to a YaffReader, which walks
 * it once with a Cursor and stops at the first error, reported with its line. Read sorts the lines
 * into properties and glyph blocks; FontProperty, GlyphBlock and GlyphProperty interpret them and
 * update the shared font, declared cell and largest sizes, from which Finish settles the cell.
 * Order matters: an encoding counts only before the first glyph, and a glyph's own properties
 * follow its rows.
 */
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

// Fills the text from its last digit backwards, so short values keep leading zeros: 7 in two
// digits is "07". Digits of a value too long for `digits` are dropped from the front.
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

// A position in the text: the line that starts at `Offset`. Lines are found as the reader
// reaches them, so reading keeps no table of lines however long the text is.
struct Cursor {
  std::size_t Offset = 0;
  std::size_t Number = 1;
  // The offset alone identifies a line, as the number follows from it.
  bool operator==(const Cursor& other) const { return Offset == other.Offset; }
};

// The line number (from 1) that holds byte `offset`; CR LF, LF and CR each end a line.
std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    // A CR directly before an LF is not counted, because the LF will be. This has to agree with
    // YaffReader::Advance, or UTF-8 errors and syntax errors would number the same line
    // differently.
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

// Counts characters, not columns: a tab is one, the same as a space.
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

// Reads decimal, 0x hexadecimal or 0o octal, and gives nothing unless the whole text is a number
// that fits 32 bits. A leading zero alone does not mean octal: "010" is ten, "0o10" is eight. A
// bare "0x" is too short for the prefix rule, so it is parsed as decimal and fails at the x.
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

// Tells three outcomes apart: nothing for a malformed label, an empty Label for a valid one that
// gives the glyph no place, and a Label with a code or a character. The first character of the
// text picks the form, so the order of the tests matters: a leading digit is taken as a code
// before anything else is tried.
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
    // The whole rest must be hexadecimal and no larger than the last Unicode code point, so
    // "u+263a" passes while "u+110000" is an error.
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
    // Quotes around more than one character are still a valid label, but they leave Unicode unset,
    // like a sequence.
    if (ch && pos == inner.size()) parsed.Unicode = *ch;
    return parsed;
  }
  if (label.size() >= 2 && label.front() == '"' && label.back() == '"') return parsed;
  if (static_cast<unsigned char>(label[0]) >= 0x80) {
    std::size_t pos = 0;
    const std::optional<char32_t> ch = DecodeUtf8At(label, pos);
    // An unquoted label outside ASCII has to be exactly one character; anything after it makes the
    // label bad.
    if (!ch || pos != label.size()) return std::nullopt;
    parsed.Unicode = *ch;
    return parsed;
  }
  // A tag needs at least two characters, so a single bare letter falls through to the error below.
  if (std::isalpha(static_cast<unsigned char>(label[0])) != 0 && label.size() >= 2 &&
      std::all_of(label.begin(), label.end(), IsKeyChar)) {
    return parsed;  // a tag
  }
  return std::nullopt;
}

// Splits at the first blank or x, so both "8 16" and "8x16" give 8 and 16. The limit of 1024 also
// keeps the conversion to int in range.
std::optional<std::pair<int, int>> ParseSize(std::string_view value) {
  value = Trim(value);
  const std::size_t gap = value.find_first_of(" \tx");
  if (gap == std::string_view::npos) return std::nullopt;
  const std::optional<uint32_t> width = ParseNumber(Trim(value.substr(0, gap)));
  const std::optional<uint32_t> height = ParseNumber(Trim(value.substr(gap + 1)));
  if (!width || !height || *width > 1024 || *height > 1024) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(*width), static_cast<int>(*height));
}

// Reads one yaff text in a single forward pass. It holds a view of the text, which must outlive
// the reader, and Finish moves the font out, so a reader serves for one Read.
class YaffReader {
 public:
  YaffReader(std::string_view text, GlyphMatch match) : text_(text) { font_.Match = match; }

  Result<SourceFont, InputError> Read() {
    Cursor i;
    while (!AtEnd(i)) {
      const Line line = At(i);
      if (IsBlank(line.Text) || line.Text.front() == '#') {
        Advance(i);
        continue;
      }
      // Indented lines that belong to a label are consumed together with it further down, so one
      // met here has no owner.
      if (IsSpace(line.Text.front())) {
        return ErrorAt(line.Number, "indented line outside a glyph or property");
      }
      const std::size_t colon = line.Text.find(':');
      if (colon == std::string_view::npos) {
        return ErrorAt(line.Number, "not a property, a glyph label or a comment");
      }
      const std::string_view head = line.Text.substr(0, colon);
      const std::string_view rest = Trim(line.Text.substr(colon + 1));
      // Text after the first colon makes the line a complete property; without any, the line opens
      // a block. The name is not trimmed, so a blank before the colon makes it a bad name.
      if (!rest.empty()) {
        // key: value
        if (!IsPropertyName(head)) {
          return ErrorAt(line.Number, "bad property name '" + std::string(head) + "'");
        }
        if (auto property = FontProperty(line.Number, NormalKey(head), rest); !property) {
          return property.Error();
        }
        Advance(i);
        continue;
      }
      // One or more lines ending in ':' followed by an indented block: a glyph, or a
      // property whose value continues on the indented lines.
      const Cursor labelStart = i;
      std::size_t labelCount = 0;
      Line lastLabel = line;
      // Several labels may share one glyph, for example "0x41:" followed by "u+0041:". The run
      // ends at an empty, indented or comment line, or at a line that is not a label. The
      // emptiness test comes first because front() needs a character.
      while (!AtEnd(i) && !At(i).Text.empty() && !IsSpace(At(i).Text.front()) &&
             At(i).Text.front() != '#') {
        const std::string_view text = Trim(At(i).Text);
        // Here `text` is not empty, since its line starts with a non-blank character, so back() is
        // valid. A label's single colon must be its last character; "name: x" ends the run and is
        // left for the next round.
        if (text.back() != ':' || text.find(':') != text.size() - 1) break;
        lastLabel = At(i);
        ++labelCount;
        Advance(i);
      }
      if (labelCount == 0) {
        return ErrorAt(line.Number, "not a property, a glyph label or a comment");
      }
      // The block runs up to the first blank or unindented line. Afterwards `i` stands just past
      // it and serves as the end mark for the loops over the block.
      const Cursor blockStart = i;
      while (!AtEnd(i) && !At(i).Text.empty() && IsSpace(At(i).Text.front()) &&
             !IsBlank(At(i).Text)) {
        Advance(i);
      }
      if (blockStart == i) {
        return ErrorAt(lastLabel.Number, "label without a glyph");
      }
      // A block that starts like a glyph is one, and any fault in it is reported as such.
      const std::string_view firstRow = Trim(At(blockStart).Text);
      // The first row alone decides. "-" stands for an empty glyph, and text such as "Some notes"
      // makes the block a property value if its one label can be a property name.
      const bool glyphBlock = IsGlyphRow(firstRow) || firstRow == "-";
      const std::string_view labelText = Trim(line.Text);
      if (!glyphBlock && labelCount == 1 &&
          IsPropertyName(labelText.substr(0, labelText.size() - 1))) {
        // A property whose value fills the indented lines.
        std::string value;
        // The lines are joined with line feeds after trimming, so the indentation does not become
        // part of the value.
        for (Cursor k = blockStart; !(k == i); Advance(k)) {
          if (!value.empty()) value.push_back('\n');
          value.append(Trim(At(k).Text));
        }
        if (auto property = FontProperty(
                line.Number, NormalKey(labelText.substr(0, labelText.size() - 1)), value);
            !property) {
          return property.Error();
        }
        // `i` is already past the block, so another Advance here would skip a line.
        continue;
      }
      SourceGlyph glyph;
      // The rows come before the glyph's properties because the undrawn bits are checked against
      // the height the rows give.
      if (auto block = GlyphBlock(labelStart, blockStart, i, glyph); !block) return block.Error();
      glyphSeen_ = true;
      // A character label outranks the encoding. Without one, the glyph's first code is looked up
      // in the named character set.
      if (glyph.Unicode.empty() && !glyph.Codes.empty() && characterSet_) {
        GiveCharacter(*characterSet_, glyph.Codes.front(), font_.Kind.has_value(), glyph);
      }
      // Per-glyph properties follow after a blank line, indented like the rows.
      Cursor after = i;
      while (!AtEnd(after) && IsBlank(At(after).Text)) Advance(after);
      // `after` looks ahead past the blank lines, and `i` moves there only if an indented line
      // follows. Otherwise the main loop resumes at `i` and skips the blanks itself.
      if (!(after == i) && !AtEnd(after) && IsSpace(At(after).Text.front())) {
        for (i = after; !AtEnd(i) && !IsBlank(At(i).Text) && IsSpace(At(i).Text.front());
             Advance(i)) {
          if (auto property = GlyphProperty(At(i), glyph); !property) return property.Error();
        }
      }
      font_.AddGlyph(std::move(glyph));
    }
    return Finish();
  }

 private:
  // Advance steps one past the end when the last line has no line break, so the offset can exceed
  // the size and the test has to be >=.
  bool AtEnd(const Cursor& cursor) const { return cursor.Offset >= text_.size(); }

  // Call it only while AtEnd is false: substr throws for an offset beyond the end of the text. The
  // returned text excludes the line break.
  Line At(const Cursor& cursor) const {
    std::size_t end = cursor.Offset;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    return Line{cursor.Number, text_.substr(cursor.Offset, end - cursor.Offset)};
  }

  void Advance(Cursor& cursor) const {
    std::size_t end = cursor.Offset;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    // CR LF is stepped over as one break. For "a\r\nb" the next line starts at offset 3; stopping
    // after the CR would produce an extra empty line.
    if (end < text_.size() && text_[end] == '\r' && end + 1 < text_.size() &&
        text_[end + 1] == '\n') {
      ++end;
    }
    cursor.Offset = end + 1;
    ++cursor.Number;
  }

  // Checks and stores the font properties that affect reading. Keys arrive through NormalKey, so
  // "CELL_SIZE" and "cell-size" are the same here; other keys are accepted and ignored, as is an
  // encoding after the first glyph.
  Result<Done, InputError> FontProperty(std::size_t lineNumber, const std::string& key,
                                        std::string_view value) {
    if (key == "cell-size" || key == "raster-size") {
      const auto size = ParseSize(value);
      if (!size)
        return ErrorAt(lineNumber,
                       key + " needs a width and a height: '" + std::string(value) + "'");
      // cell-size wins over raster-size in either order. cellLine_ is tested only for being set,
      // which blocks a later raster-size from replacing the cell.
      if (key == "cell-size" || !cellLine_) {
        declaredCell_ = size;
        if (key == "cell-size") cellLine_ = lineNumber;
      }
    } else if (key == "encoding" && !glyphSeen_) {
      // Code labels of a named character set say which characters their glyphs are.
      characterSet_ = CharacterSet::Named(Trim(value));
    } else if (key == kYaffFontKey) {
      const std::optional<FontKind> kind = KindNamed(Trim(value));
      if (!kind) return ErrorAt(lineNumber, "kaldir-font must be header or text");
      font_.Kind = kind;
    }
    return Done{};
  }

  // A character or code reaches the glyph only once, and a code beyond 255 or a character
  // without a code after the first one changes nothing of where it goes: both are left out,
  // so that a glyph of very many labels stays small.
  static void AddUnicode(SourceGlyph& glyph, char32_t ch) {
    if (std::find(glyph.Unicode.begin(), glyph.Unicode.end(), ch) != glyph.Unicode.end()) return;
    // The first character is kept even without a code. Read then finds Unicode filled and does not
    // replace the label with the character of the glyph's code.
    if (!UnicodeToCode(ch) && !glyph.Unicode.empty()) return;
    glyph.Unicode.push_back(ch);
  }

  static void AddCode(SourceGlyph& glyph, uint32_t code) {
    if (code > 255 ||
        std::find(glyph.Codes.begin(), glyph.Codes.end(), code) != glyph.Codes.end()) {
      return;
    }
    glyph.Codes.push_back(code);
  }

  // The strict comparisons keep the earliest glyph of a given size, so an error from Finish points
  // at the first one. The widest and the tallest may be different glyphs.
  void CheckCell(const SourceGlyph& glyph, std::size_t line) {
    if (glyph.Width > widest_.Width) widest_ = {glyph.Width, glyph.Height, line};
    if (glyph.Height > tallest_.Height) tallest_ = {glyph.Width, glyph.Height, line};
  }

  // Reads the labels from `labels` up to `first`, then the rows from `first` up to `end`. The
  // loops stop on equality, so the three cursors have to lie on line starts reached by Advance, in
  // this order. `glyph` is expected fresh, with no ink and a height of 0.
  Result<Done, InputError> GlyphBlock(Cursor labels, const Cursor& first, const Cursor& end,
                                      SourceGlyph& glyph) {
    for (; !(labels == first); Advance(labels)) {
      const Line labelLine = At(labels);
      const std::string_view text = Trim(labelLine.Text);
      const std::string_view label = text.substr(0, text.size() - 1);
      const std::optional<Label> parsed = ParseLabel(label);
      if (!parsed) return ErrorAt(labelLine.Number, "bad glyph label '" + std::string(label) + "'");
      if (parsed->Code) AddCode(glyph, *parsed->Code);
      if (parsed->Unicode) AddUnicode(glyph, *parsed->Unicode);
    }
    const Line firstLine = At(first);
    const std::size_t indent = IndentOf(firstLine.Text);
    Cursor second = first;
    Advance(second);
    // A lone "-" leaves the glyph at 0 x 0. With more lines below it, the "-" goes on to the row
    // checks and is refused.
    if (second == end && Trim(firstLine.Text) == "-") {
      return Done{};
    }
    for (Cursor k = first; !(k == end); Advance(k)) {
      const Line row = At(k);
      if (IndentOf(row.Text) != indent) {
        return ErrorAt(row.Number, "glyph rows must all have the same indent");
      }
      const std::string_view pixels = Trim(row.Text);
      if (!IsGlyphRow(pixels)) {
        return ErrorAt(row.Number, "a glyph row holds only '.' and '@'");
      }
      // The first row sets the width that the remaining rows must match.
      if (k == first) glyph.Width = static_cast<int>(pixels.size());
      if (static_cast<int>(pixels.size()) != glyph.Width) {
        return ErrorAt(row.Number, "glyph row of " + std::to_string(pixels.size()) +
                                       " pixels after rows of " + std::to_string(glyph.Width));
      }
      // The height is tested before this row is added, hence >=: with a limit of 64, the 65th row
      // finds Height at 64 and fails. Testing before the pixels are stored keeps Ink bounded.
      if (glyph.Width > kMaxSourceGlyphSide || glyph.Height >= kMaxSourceGlyphSide) {
        return ErrorAt(row.Number,
                       "glyph larger than 64 pixels; kaldir-font reads glyphs of up "
                       "to 64 x 64");
      }
      // Ink grows row by row, so the pixel at x, y ends up at index y * Width + x.
      for (char pixel : pixels) glyph.Ink.push_back(pixel == '@' ? 1 : 0);
      ++glyph.Height;
    }
    CheckCell(glyph, firstLine.Number);
    // A cell already declared is checked at once, so the error comes before later lines are read.
    // Finish repeats the check for cells declared further down.
    if (declaredCell_ &&
        (glyph.Width > declaredCell_->first || glyph.Height > declaredCell_->second)) {
      return CellError(glyph.Width, glyph.Height, firstLine.Number);
    }
    return Done{};
  }

  // Requires declaredCell_ to be set, since it is read without a test.
  InputError CellError(int width, int height, std::size_t line) const {
    return ErrorAt(line, "glyph of " + std::to_string(width) + " x " + std::to_string(height) +
                             " is larger than the declared cell of " +
                             std::to_string(declaredCell_->first) + " x " +
                             std::to_string(declaredCell_->second));
  }

  // Names other than the undrawn key are accepted and ignored, but each line must still have a
  // colon.
  Result<Done, InputError> GlyphProperty(const Line& line, SourceGlyph& glyph) {
    const std::string_view text = Trim(line.Text);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
      return ErrorAt(line.Number, "a glyph property needs 'name: value'");
    }
    const std::string key = NormalKey(Trim(text.substr(0, colon)));
    const std::string_view value = Trim(text.substr(colon + 1));
    if (key == kYaffUndrawnKey) {
      auto bits = ParseUndrawnBits(value, glyph.Height);
      if (!bits) {
        return ErrorAt(line.Number, "kaldir-undrawn needs one hexadecimal digit per row (" +
                                        std::to_string(glyph.Height) + ")");
      }
      glyph.Undrawn = std::move(bits);
    }
    return Done{};
  }

  // Without a declared cell, the cell takes the largest width and the largest height, even from
  // different glyphs: 8 x 14 and 6 x 16 make a cell of 8 x 16. A font without glyphs gets 0 x 0.
  Result<SourceFont, InputError> Finish() {
    int width = widest_.Width;
    int height = tallest_.Height;
    if (declaredCell_) {
      // A cell declared after the glyphs: the widest or tallest glyph that does not fit.
      const bool tooWide = widest_.Width > declaredCell_->first;
      const bool tooTall = tallest_.Height > declaredCell_->second;
      if (tooWide || tooTall) {
        // When both sides are too large, the glyph on the earlier line is reported. If one glyph
        // is both widest and tallest, the lines are equal and either choice names it.
        const GlyphSize& culprit =
            tooWide && (!tooTall || widest_.Line < tallest_.Line) ? widest_ : tallest_;
        return CellError(culprit.Width, culprit.Height, culprit.Line);
      }
      width = declaredCell_->first;
      height = declaredCell_->second;
    }
    font_.CellWidth = width;
    font_.CellHeight = height;
    return std::move(font_);
  }

  std::string_view text_;
  SourceFont font_;
  // The character set of the code labels, when an `encoding` before the first glyph names one.
  std::optional<CharacterSet> characterSet_;
  bool glyphSeen_ = false;
  // The widest and the tallest glyph so far, and the lines they start on.
  struct GlyphSize {
    int Width = 0;
    int Height = 0;
    std::size_t Line = 0;
  };
  GlyphSize widest_;
  GlyphSize tallest_;
  std::optional<std::pair<int, int>> declaredCell_;
  std::optional<std::size_t> cellLine_;
};

}  // namespace

// Writes a form that ReadYaff accepts. Properties come first, because the reader uses `encoding`
// only before the first glyph.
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
    // The leading empty line ends the preceding glyph's rows or properties. Each glyph has two
    // labels, for code 0x41 "0x41:" and then "u+0041:".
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
    // Glyphs whose digits are all 0 get no property, which the reader treats as having no undrawn
    // bits given. Otherwise the property follows after an empty line and indented, where Read
    // looks for it.
    if (undrawn.find_first_not_of('0') != std::string::npos) {
      // Appended piece by piece: a chain of + here makes GCC warn of overlapping copies.
      out += '\n';
      out += kGlyphIndent;
      out += kYaffUndrawnKey;
      out += ": ";
      out += undrawn;
      out += '\n';
    }
  }
  return out;
}

Result<SourceFont, InputError> ReadYaff(std::string_view text, GlyphMatch match) {
  // Checked ahead of parsing, so the reader and its label decoding work on valid UTF-8 throughout.
  if (const std::optional<std::size_t> bad = FindInvalidUtf8(text)) {
    return InputError{LineOfOffset(text, *bad), std::nullopt,
                      "invalid UTF-8 at byte " + std::to_string(*bad)};
  }
  return YaffReader(text, match).Read();
}

}  // namespace kaldir
