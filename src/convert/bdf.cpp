/*
 * Converts fonts to and from BDF text. WriteBdf builds the whole text from a font image in one
 * pass, while ReadBdf runs a BdfReader over the input line by line. The reader is a state machine:
 * a line goes to the bitmap, the property list, the open glyph or the top level, tested in that
 * order. Earlier lines set up later ones: properties name the character set and ascent, CHARS
 * settles the ascent, and BBX sizes the bitmap. The first fault found ends the reading with an
 * error that carries a line number where one is known.
 */
#include "convert/bdf.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

#include "convert/code_page.hpp"
#include "convert/x_font_info.hpp"

namespace kaldir {

namespace {

// A bounding box beyond this is no bitmap font this converter can use.
constexpr int kMaxGlyphSide = 512;

std::string HexByte(unsigned value) {
  // Only the low eight bits count; the result is two upper-case digits, so 10 gives "0A".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// ---- Reading ----

struct Tokens {
  // The views point into the line that was split, so they stay valid only as long as the font text
  // itself. Rest keeps the blanks between words, which quoted property values need.
  std::string_view Keyword;
  std::vector<std::string_view> Args;
  std::string_view Rest;  // everything after the keyword, trimmed
};

bool IsBlankChar(char ch) { return ch == ' ' || ch == '\t'; }

Tokens Tokenize(std::string_view line) {
  Tokens tokens;
  std::size_t pos = 0;
  auto skip = [&] {
    while (pos < line.size() && IsBlankChar(line[pos])) ++pos;
  };
  skip();
  const std::size_t keywordStart = pos;
  while (pos < line.size() && !IsBlankChar(line[pos])) ++pos;
  tokens.Keyword = line.substr(keywordStart, pos - keywordStart);
  skip();
  std::string_view rest = line.substr(pos);
  while (!rest.empty() && IsBlankChar(rest.back())) rest.remove_suffix(1);
  tokens.Rest = rest;
  // Scans the same stretch as Rest again, now word by word. A line of blanks leaves Keyword empty,
  // which is how Read recognises lines to skip.
  while (pos < line.size()) {
    const std::size_t start = pos;
    while (pos < line.size() && !IsBlankChar(line[pos])) ++pos;
    tokens.Args.push_back(line.substr(start, pos - start));
    skip();
  }
  return tokens;
}

// The largest glyph code a font may give: the last Unicode character.
constexpr long kMaxEncoding = 0x10FFFF;

// Accepts a number only if it fills the whole text: "12x", an empty text and a value too large for
// long all give nullopt. The plus sign is removed first because from_chars does not take one.
std::optional<long> Integer(std::string_view text) {
  long value = 0;
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A property value: a quoted string (with "" for a quote) or the bare rest of the line.
std::string PropertyValue(std::string_view rest) {
  // A value that does not open with a quote is returned as it stands. Otherwise "a""b" in quotes
  // yields a"b, text after the closing quote is dropped, and a missing closing quote lets the
  // value run to the end of the line.
  if (rest.size() < 2 || rest.front() != '"') return std::string(rest);
  std::string value;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '"') {
      if (i + 1 < rest.size() && rest[i + 1] == '"') {
        value.push_back('"');
        ++i;
        continue;
      }
      break;
    }
    value.push_back(rest[i]);
  }
  return value;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for negative values, which a plain char above 127 can have, hence the
  // cast to unsigned char.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return upper;
}

std::optional<int> HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return std::nullopt;
}

struct BdfGlyph {
  SourceGlyph Glyph;
  // Stays -1 for a glyph without a code; such a glyph is still counted and handed to the font, but
  // gets no entry in Codes.
  long Encoding = -1;
  std::size_t StartLine = 0;
};

// Serves a single Read: the position, the counters and the font under construction are members,
// and the font is moved out at the end.
class BdfReader {
 public:
  BdfReader(std::string_view text, GlyphMatch match) : text_(text) { font_.Match = match; }

  Result<SourceFont, InputError> Read() {
    std::string_view line;
    bool started = false;
    bool inProperties = false;
    std::optional<std::size_t> charsLine;
    long declaredChars = -1;
    std::optional<BdfGlyph> glyph;
    int bitmapRows = -1;  // rows still to read, -1 outside BITMAP
    bool ended = false;
    while (NextLine(line)) {
      const Tokens t = Tokenize(line);
      if (t.Keyword.empty()) continue;
      if (!started) {
        if (t.Keyword != "STARTFONT") return Error("not a BDF font: it must begin with STARTFONT");
        if (t.Args.size() != 1 || !t.Args[0].starts_with("2.")) {
          return Error("unsupported BDF version '" + std::string(t.Rest) + "'");
        }
        started = true;
        continue;
      }
      // Blank lines after ENDFONT are still allowed, since they were skipped above.
      if (ended) return Error("text after ENDFONT");
      // Must be tested before the glyph state: the glyph stays open while its rows are read, and
      // the glyph branch would pass over the rows as unknown keywords. A glyph of height 0 enters
      // with no rows to read and needs ENDCHAR next.
      if (bitmapRows >= 0) {
        if (t.Keyword == "ENDCHAR") {
          if (bitmapRows > 0) {
            return Error("the bitmap has " + std::to_string(glyph->Glyph.Height - bitmapRows) +
                         " rows, BBX says " + std::to_string(glyph->Glyph.Height));
          }
          // Moves the pixels out of the glyph, so it has to be reset before anything else looks at
          // it.
          FinishGlyph(*glyph);
          glyph.reset();
          bitmapRows = -1;
          continue;
        }
        if (t.Keyword == "STARTCHAR" || t.Keyword == "ENDFONT") return MissingEndChar(*glyph);
        if (bitmapRows == 0) {
          return Error("glyph larger than declared: more bitmap rows than the BBX height " +
                       std::to_string(glyph->Glyph.Height));
        }
        // A row is the first word of its line. The count goes down only after the row was
        // accepted, so Height - bitmapRows is the number of rows read so far.
        if (auto row = BitmapRow(t.Keyword, *glyph); !row) return row.Error();
        --bitmapRows;
        continue;
      }
      if (inProperties) {
        if (t.Keyword == "ENDPROPERTIES") {
          inProperties = false;
        } else {
          Property(t);
        }
        continue;
      }
      // Keywords not named in this branch, such as SWIDTH and DWIDTH, are passed over without an
      // error.
      if (glyph) {
        if (t.Keyword == "STARTCHAR" || t.Keyword == "ENDFONT") return MissingEndChar(*glyph);
        if (t.Keyword == "ENDCHAR") return Error("ENDCHAR without BITMAP");
        if (t.Keyword == "ENCODING") {
          const std::optional<long> code = t.Args.empty() ? std::nullopt : Integer(t.Args[0]);
          if (!code || t.Args.size() > 2) return Error("ENCODING needs a number");
          glyph->Encoding = *code;
          // The second number counts only when the first is negative: "ENCODING -1 200" gives 200,
          // "ENCODING -1" stays without a code, and "ENCODING 65 200" gives 65.
          if (*code < 0 && t.Args.size() == 2) {
            const std::optional<long> other = Integer(t.Args[1]);
            if (!other) return Error("bad second number in ENCODING");
            glyph->Encoding = *other;
          }
          // A code beyond any character set's would wrap on its way to a code point.
          if (glyph->Encoding > kMaxEncoding || glyph->Encoding < -1) {
            return Error("ENCODING " + std::to_string(glyph->Encoding) + " out of range (0 to " +
                         std::to_string(kMaxEncoding) + ", or -1 for none)");
          }
        } else if (t.Keyword == "BBX") {
          std::array<long, 4> box{};
          if (!Numbers(t, box)) return Error("BBX needs four numbers");
          if (box[0] < 0 || box[1] < 0 || std::abs(box[2]) > kMaxGlyphSide ||
              std::abs(box[3]) > kMaxGlyphSide) {
            return Error("BBX out of range: '" + std::string(t.Rest) + "'");
          }
          if (box[0] > kMaxSourceGlyphSide || box[1] > kMaxSourceGlyphSide) {
            return Error("glyph of " + std::to_string(box[0]) + " x " + std::to_string(box[1]) +
                         " pixels; kaldir-font reads glyphs of up to 64 x 64");
          }
          glyph->Glyph.Width = static_cast<int>(box[0]);
          glyph->Glyph.Height = static_cast<int>(box[1]);
          glyph->Glyph.Left = static_cast<int>(box[2]);
          // Kept in the reader because it is needed only until BITMAP turns it into Top.
          bottom_ = static_cast<int>(box[3]);
          hasBox_ = true;
        } else if (t.Keyword == "BITMAP") {
          if (!hasBox_) return Error("BITMAP before BBX");
          // One element per pixel, row by row, all clear; BitmapRow then sets only the inked ones.
          // The size comes from BBX, which is why BITMAP may not come before it.
          glyph->Glyph.Ink.assign(static_cast<std::size_t>(glyph->Glyph.Width) *
                                      static_cast<std::size_t>(glyph->Glyph.Height),
                                  0);
          // Turns BDF's offset from the baseline into rows below the top of the cell. With an
          // ascent of 14, a bottom of -2 and a height of 10, the top is 14 - (-2 + 10) = 6. A
          // glyph reaching above the ascent gets a negative Top.
          glyph->Glyph.Top = ascent_ - (bottom_ + glyph->Glyph.Height);
          bitmapRows = glyph->Glyph.Height;
          rowIndex_ = 0;
        }
        continue;
      }
      if (t.Keyword == "STARTPROPERTIES") {
        inProperties = true;
      } else if (t.Keyword == "FONTBOUNDINGBOX") {
        std::array<long, 4> box{};
        if (!Numbers(t, box)) return Error("FONTBOUNDINGBOX needs four numbers");
        if (box[0] < 0 || box[1] < 0 || box[0] > kMaxGlyphSide || box[1] > kMaxGlyphSide ||
            std::abs(box[2]) > kMaxGlyphSide || std::abs(box[3]) > kMaxGlyphSide) {
          return Error("FONTBOUNDINGBOX out of range: '" + std::string(t.Rest) + "'");
        }
        fontBox_ = box;
      } else if (t.Keyword == "CHARS") {
        const std::optional<long> count = t.Args.size() == 1 ? Integer(t.Args[0]) : std::nullopt;
        if (!count || *count < 0) return Error("CHARS needs a number");
        if (!fontBox_) return Error("CHARS before FONTBOUNDINGBOX");
        declaredChars = *count;
        charsLine = lineNumber_;
        // FONT_ASCENT wins; without it the ascent is the top of the font box, so a height of 16
        // with an offset of -4 gives 12. It is settled here, before any glyph can start, because
        // each bitmap's Top depends on it.
        ascent_ = fontAscent_ ? *fontAscent_ : static_cast<int>((*fontBox_)[1] + (*fontBox_)[3]);
      } else if (t.Keyword == "STARTCHAR") {
        if (!charsLine) return Error("STARTCHAR before CHARS");
        glyph = BdfGlyph{};
        glyph->StartLine = lineNumber_;
        // Makes each glyph bring its own BBX instead of passing with the one left from the glyph
        // before.
        hasBox_ = false;
      } else if (t.Keyword == "ENDFONT") {
        ended = true;
      } else if (t.Keyword == "ENDCHAR") {
        return Error("ENDCHAR without STARTCHAR");
      }
    }
    if (!started) return Error("not a BDF font: it must begin with STARTFONT");
    if (glyph) return MissingEndChar(*glyph);
    if (!ended) return Error("the font ends without ENDFONT");
    // Also stops a font without a CHARS line, whose declared count is still -1. Past this point
    // CHARS was seen, and since CHARS demands FONTBOUNDINGBOX, fontBox_ holds a value below.
    if (static_cast<long>(glyphCount_) != declaredChars) {
      return InputError{charsLine, std::nullopt,
                        "CHARS says " + std::to_string(declaredChars) + ", the font has " +
                            std::to_string(glyphCount_) + " glyphs"};
    }
    // Needed when no glyph had a code, since the lookup is otherwise done at the first one that
    // has.
    if (!setLooked_) characterSet_ = CharacterSet::OfXFont(registry_, encoding_);
    if (!characterSet_) {
      font_.CharacterSet = registry_.empty() ? "none named" : registry_ + "-" + encoding_;
    }
    font_.CellWidth = static_cast<int>((*fontBox_)[0]);
    // The two properties are used only as a pair: 12 and 4 give a cell of 16 rows. If either is
    // missing, the height of the font box stands in.
    font_.CellHeight = fontAscent_ && fontDescent_ ? *fontAscent_ + *fontDescent_
                                                   : static_cast<int>((*fontBox_)[1]);
    font_.Ascent = ascent_;
    // The explicit move is needed because a member, unlike a local variable, is not moved
    // implicitly on return.
    return std::move(font_);
  }

 private:
  // Ends a line at LF, CR or CR LF, the last counted as one ending so that line numbers stay
  // right. A final line without an ending is still delivered; pos_ then lies past the text and the
  // next call returns false.
  bool NextLine(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    line = text_.substr(pos_, end - pos_);
    if (end < text_.size() && text_[end] == '\r' && end + 1 < text_.size() &&
        text_[end + 1] == '\n') {
      ++end;
    }
    pos_ = end + 1;
    ++lineNumber_;
    return true;
  }

  InputError Error(std::string message) const {
    return InputError{lineNumber_ == 0 ? 1 : lineNumber_, std::nullopt, std::move(message)};
  }

  InputError MissingEndChar(const BdfGlyph& glyph) const {
    return Error("missing ENDCHAR of the glyph started on line " + std::to_string(glyph.StartLine));
  }

  static bool Numbers(const Tokens& t, std::array<long, 4>& numbers) {
    // Demands exactly four arguments. On failure the array may be partly filled, so callers must
    // not use it then.
    if (t.Args.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<long> value = Integer(t.Args[i]);
      if (!value) return false;
      numbers[i] = *value;
    }
    return true;
  }

  void Property(const Tokens& t) {
    // Property names match in either case, unlike the keywords in Read. A malformed or
    // out-of-range ascent or descent is passed over, leaving any earlier value in place.
    const std::string name = Upper(t.Keyword);
    const std::string value = PropertyValue(t.Rest);
    if (name == "CHARSET_REGISTRY") {
      registry_ = Upper(value);
    } else if (name == "CHARSET_ENCODING") {
      encoding_ = Upper(value);
    } else if (name == "FONT_ASCENT") {
      if (auto number = Integer(value); number && std::abs(*number) <= kMaxGlyphSide) {
        fontAscent_ = static_cast<int>(*number);
      }
    } else if (name == "FONT_DESCENT") {
      if (auto number = Integer(value); number && std::abs(*number) <= kMaxGlyphSide) {
        fontDescent_ = static_cast<int>(*number);
      }
    } else if (name == "KALDIR_FONT") {
      font_.Kind = KindNamed(value);
    }
  }

  Result<Done, InputError> BitmapRow(std::string_view row, BdfGlyph& glyph) {
    SourceGlyph& g = glyph.Glyph;
    // Rows are padded to whole bytes, two digits each: a width of 10 needs 2 * ((10 + 7) / 8) = 4
    // digits. More digits are accepted as long as they carry no ink.
    const std::size_t needed = 2 * ((static_cast<std::size_t>(g.Width) + 7) / 8);
    if (row.size() < needed) {
      return Error("bitmap row of " + std::to_string(row.size()) + " hex digits; a BBX width of " +
                   std::to_string(g.Width) + " needs " + std::to_string(needed));
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::optional<int> digit = HexDigit(row[i]);
      if (!digit)
        return Error("bitmap row holds '" + std::string(1, row[i]) + "', not a hex digit");
      for (int bit = 0; bit < 4; ++bit) {
        // The digit's highest bit is its leftmost pixel. In digit 2, the bit worth 4 has index 1
        // and lands at x = 4 * 2 + 1 = 9.
        if ((*digit & (8 >> bit)) == 0) continue;
        const std::size_t x = 4 * i + static_cast<std::size_t>(bit);
        if (i >= needed) {
          return Error("glyph larger than declared: ink beyond the BBX width of " +
                       std::to_string(g.Width));
        }
        // Bits in the last byte's padding lie outside the box and are not part of the glyph.
        if (x < static_cast<std::size_t>(g.Width)) {
          g.Ink[static_cast<std::size_t>(rowIndex_) * static_cast<std::size_t>(g.Width) + x] = 1;
        }
      }
    }
    ++rowIndex_;
    return Done{};
  }

  void FinishGlyph(BdfGlyph& glyph) {
    if (glyph.Encoding >= 0) {
      const auto code = static_cast<uint32_t>(glyph.Encoding);
      glyph.Glyph.Codes.push_back(code);
      // Waits for the first glyph with a code so that the properties before it have been read. The
      // flag is separate from the result so that an unknown set is looked up only once too.
      if (!setLooked_) {
        characterSet_ = CharacterSet::OfXFont(registry_, encoding_);
        setLooked_ = true;
      }
      if (characterSet_) GiveCharacter(*characterSet_, code, font_.Kind.has_value(), glyph.Glyph);
    }
    // Counts glyphs read, whatever the font does with them, because the total is compared with
    // CHARS.
    ++glyphCount_;
    font_.AddGlyph(std::move(glyph.Glyph));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t lineNumber_ = 0;
  SourceFont font_;
  std::string registry_;
  std::string encoding_;
  std::optional<int> fontAscent_;
  std::optional<int> fontDescent_;
  std::optional<std::array<long, 4>> fontBox_;
  // The character set the properties name, looked up at the first glyph.
  std::optional<CharacterSet> characterSet_;
  bool setLooked_ = false;
  int ascent_ = 0;
  // Distance of the current glyph's lower edge from the baseline, negative below it; meaningful
  // only while hasBox_ is true.
  int bottom_ = 0;
  bool hasBox_ = false;
  int rowIndex_ = 0;
  std::size_t glyphCount_ = 0;
};

}  // namespace

std::string WriteBdf(ConstFontImageBytes image, FontKind kind, std::string_view fontName) {
  const CellShape shape = ShapeOf(kind);
  const XFontInfo info = XFontInfoOf(kind, fontName);
  // Shared by the font and all its glyphs, since each glyph fills the cell. The negative descent
  // puts the lower edge below the baseline: an 8 x 16 cell with a descent of 4 gives "8 16 0 -4".
  const std::string bbx = std::to_string(shape.Width) + " " + std::to_string(shape.Height) + " 0 " +
                          std::to_string(-info.Descent);

  std::string out;
  out += "STARTFONT 2.1\n";
  out += "COMMENT The " + std::string(KindTitle(kind)) +
         " font of a KALDIR font file, written by kaldir-font.\n";
  out += "FONT " + info.FontName + "\n";
  out += "SIZE " + std::to_string(info.PixelSize) + " 75 75\n";
  out += "FONTBOUNDINGBOX " + bbx + "\n";
  // Taken from the list itself, so the count agrees with the lines written by the loop below.
  out += "STARTPROPERTIES " + std::to_string(info.Properties.size()) + "\n";
  for (const XFontProperty& property : info.Properties) {
    if (const std::string* text = std::get_if<std::string>(&property.Value)) {
      out += property.Name + " \"" + *text + "\"\n";
    } else {
      out += property.Name + " " + std::to_string(std::get<int32_t>(property.Value)) + "\n";
    }
  }
  out += "ENDPROPERTIES\n";
  out += "CHARS 256\n";
  for (int code = 0; code < 256; ++code) {
    const auto cellCode = static_cast<uint8_t>(code);
    out += "STARTCHAR " + XGlyphName(cellCode) + "\n";
    out += "ENCODING " + std::to_string(static_cast<unsigned>(CodeToUnicode(cellCode))) + "\n";
    out += "SWIDTH " + std::to_string(info.ScalableWidth) + " 0\n";
    out += "DWIDTH " + std::to_string(shape.Width) + " 0\n";
    out += "BBX " + bbx + "\nBITMAP\n";
    const std::span<const uint8_t> bytes = GlyphBytes(image, kind, cellCode);
    const auto rowBytes = static_cast<std::size_t>(shape.RowBytes);
    for (std::size_t row = 0; row < static_cast<std::size_t>(shape.Height); ++row) {
      for (std::size_t k = 0; k < rowBytes; ++k) {
        // Rows lie one after another, rowBytes apart: with two bytes a row, row 3 starts at byte
        // 6.
        uint8_t byte = bytes[rowBytes * row + k];
        // The undrawn bits are no pixels of the glyph: BDF gets them clear.
        if (k == rowBytes - 1) byte &= 0xF0;
        out += HexByte(byte);
      }
      out += "\n";
    }
    out += "ENDCHAR\n";
  }
  out += "ENDFONT\n";
  return out;
}

Result<SourceFont, InputError> ReadBdf(std::string_view text, GlyphMatch match) {
  return BdfReader(text, match).Read();
}

}  // namespace kaldir
