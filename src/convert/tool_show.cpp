/*
 * Prints glyphs as rows of text. Show loads the font file and walks the chosen kinds and, within
 * each, the codes; with --all it adds undrawn bits and the bytes past the fonts. Write faults are
 * not checked on the way but once at the end.
 */
#include <cstdio>
#include <vector>

#include "convert/glyph_text.hpp"
#include "convert/tool_commands.hpp"
#include "convert/tool_files.hpp"

namespace kaldir::tool {

namespace {

// Bytes of the tail a line of `show --all` holds.
constexpr std::size_t kTailBytesPerLine = 16;

void ShowGlyph(ConstFontImageBytes image, FontKind kind, uint8_t code, bool undrawn,
               std::ostream& out) {
  out << GlyphTitle(kind, code) << "\n";
  const CellShape shape = ShapeOf(kind);
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int y = 0; y < shape.Height; ++y) {
    out << GlyphRow(image, kind, code, y);
    const uint8_t bits = UndrawnBits(image, kind, code, y);
    // The mask keeps the index inside the sixteen digits, so one hex digit is printed per row.
    if (undrawn && bits != 0) out << "  undrawn 0x" << kDigits[bits & 0xF];
    out << "\n";
  }
}

// The bytes of a longer font file past its fonts, sixteen a line with their offsets.
void ShowTail(const FontFile& font, std::ostream& out) {
  if (font.Bytes.size() <= kFontImageSize) return;
  out << "\n" << font.Bytes.size() - kFontImageSize << " bytes past the fonts\n";
  for (std::size_t at = kFontImageSize; at < font.Bytes.size(); at += kTailBytesPerLine) {
    char line[32];
    // The first offset, 16,384, prints as 004000. Six digits are a minimum, and even sixteen with
    // the colon and the closing NUL take 18 of the 32 bytes.
    std::snprintf(line, sizeof line, "%06zx:", at);
    out << line;
    for (std::size_t k = at; k < at + kTailBytesPerLine && k < font.Bytes.size(); ++k) {
      std::snprintf(line, sizeof line, " %02x", font.Bytes[k]);
      out << line;
    }
    out << "\n";
  }
}

}  // namespace

int Show(const ToolArgs& args, const ToolContext& io) {
  const std::optional<FontFile> font = LoadFontFile(io.Host, args.FontFile, false, io.Err);
  if (!font) return 1;
  std::vector<uint8_t> codes = args.Codes;
  if (codes.empty()) {
    for (int code = 0; code < 256; ++code) codes.push_back(static_cast<uint8_t>(code));
  }
  bool first = true;
  for (FontKind kind : KindsOf(args.Font)) {
    for (uint8_t code : codes) {
      // The separator comes before each glyph but the first, also between kinds, so the glyphs do
      // not end in a blank line.
      if (!first) io.Out << "\n";
      first = false;
      ShowGlyph(font->Image(), kind, code, args.All, io.Out);
    }
  }
  if (args.All) ShowTail(*font, io.Out);
  // Flushed first, so that a fault in buffered output is seen by the check.
  io.Out.flush();
  if (!io.Out) {
    io.Err << kProgram << "cannot write to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace kaldir::tool
