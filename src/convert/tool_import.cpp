/*
 * Brings glyphs from another format into an existing font file. Import loads the font file and the
 * source, settles the source's format and then branches: a PNG sheet is copied pixel by pixel,
 * while the other formats are parsed into a SourceFont whose glyphs PlaceGlyphs sets into the
 * image. Both branches change the font in memory only and save it through an OutputBatch. The
 * summary is printed after the commit, and a failure on the way returns 1.
 */
#include <string_view>

#include "convert/bdf.hpp"
#include "convert/format_sniff.hpp"
#include "convert/import_report.hpp"
#include "convert/pcf.hpp"
#include "convert/png_sheet.hpp"
#include "convert/psf.hpp"
#include "convert/tool_commands.hpp"
#include "convert/tool_files.hpp"
#include "convert/yaff.hpp"

namespace kaldir::tool {

namespace {

// Replaces the drawn pixels of the fonts a sheet holds; the undrawn bits, which a sheet cannot
// show, stay as they are.
int ImportSheet(const ToolArgs& args, FontFile& font, std::span<const uint8_t> source,
                const ToolContext& io) {
  const Result<ReadBackSheet, InputError> read = ReadSheetPng(source);
  if (!read) {
    ReportInputError(args.From, read.Error(), io.Err);
    return 1;
  }
  const ReadBackSheet& sheet = *read;
  std::vector<FontKind> kinds;
  // Without a font choice both comparisons hold, so each font the sheet has is taken. A sheet with
  // both fonts and a choice of Text leaves only Text in the list.
  if (sheet.Options.Header && args.Font != FontChoice::Text) kinds.push_back(FontKind::Header);
  if (sheet.Options.Text && args.Font != FontChoice::Header) kinds.push_back(FontKind::Text);
  // Reached when the sheet has one font and the choice named the other.
  if (kinds.empty()) {
    io.Err << kProgram << SourceName(args.From) << ": the sheet holds only the "
           << (sheet.Options.Header ? "header" : "text") << " font\n";
    return 1;
  }
  // A view into font.Bytes, not a copy: the pixels set below land directly in the vector that is
  // saved, and bytes past the image stay as they were.
  const FontImageBytes image(font.Bytes.data(), kFontImageSize);
  const ConstFontImageBytes drawn(sheet.Image.data(), kFontImageSize);
  for (FontKind kind : kinds) {
    const CellShape shape = ShapeOf(kind);
    // Counted in an int, because a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<uint8_t>(code);
      if (!args.Chosen.test(c)) continue;
      for (int y = 0; y < shape.Height; ++y) {
        for (int x = 0; x < shape.Width; ++x)
          SetCellInk(image, kind, c, x, y, CellInk(drawn, kind, c, x, y));
      }
    }
  }
  OutputBatch batch(io.Host, io.Out, io.Err);
  if (!batch.Add(args.FontFile, font.Bytes) || !batch.CommitAll()) return 1;
  io.Out << "imported the "
         << (kinds.size() == 2 ? "Header and Text fonts"
                               : std::string(KindTitle(kinds[0])) + " font")
         << " of a sheet (scale " << sheet.Options.Scale << (sheet.Options.Grid ? ", grid" : "")
         << ", codes " << CodesText(args.Chosen) << ") into " << args.FontFile << "\n";
  return 0;
}

// Whether the start of a file is UTF-8 text without NUL bytes (a character cut at the end of
// the look is no fault of the file).
bool LooksLikeText(std::span<const uint8_t> bytes) {
  constexpr std::size_t kLook = 4096;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                              std::min(bytes.size(), kLook));
  // Only a text cut at 4096 bytes gets slack: a fault at offset 4092 or later is forgiven. A
  // three-byte character starting at 4094 loses its last byte to the cut and must not make the
  // file look binary. A file that fits whole is checked to its end.
  const std::size_t allowed = bytes.size() > kLook ? text.size() - 4 : text.size();
  return FindInvalidUtf8(text).value_or(text.size()) >= allowed &&
         text.find('\0') == std::string_view::npos;
}

// The format to read a source as: --format, else what its content says, else its name. A kind
// of file that is no format kaldir-font reads is named as what it is.
std::optional<FontFormat> SourceFormat(const ToolArgs& args, std::span<const uint8_t> source,
                                       std::ostream& err) {
  const std::optional<Sniffed> sniffed = SniffFormat(source);
  const std::string name = SourceName(args.From);
  // LoadSource has already unpacked one layer, so gzip here means a second one. This and the empty
  // check come before the user's format, which could not make such a source readable.
  if (sniffed == Sniffed::Gzip) {
    err << kProgram << name << ": compressed twice; kaldir-font uncompresses once\n";
    return std::nullopt;
  }
  if (source.empty()) {
    err << kProgram << name << " is empty; there is no font in it\n";
    return std::nullopt;
  }
  // The user's format outranks the content, so a source with misleading first bytes can still be
  // read.
  if (args.Format) return args.Format;
  if (sniffed && FormatOfSniffed(*sniffed)) return FormatOfSniffed(*sniffed);
  if (sniffed) {
    err << kProgram << name << " is " << SniffedName(*sniffed) << "; kaldir-font reads "
        << ReadableKinds() << "\n";
    return std::nullopt;
  }
  if (std::optional<FontFormat> named = FormatOfName(args.From)) return named;
  // Size is a weak sign, so it is tried only after content and name have said nothing. A source of
  // exactly 16,384 bytes whose name tells a format has already been settled above.
  if (source.size() == kFontImageSize) {
    err << kProgram << name << " looks like a font file, not a font to import ("
        << ReadableFormats() << ")\n";
    return std::nullopt;
  }
  if (!LooksLikeText(source)) {
    err << kProgram << name << " is no font kaldir-font knows; it reads " << ReadableKinds()
        << "\n";
    return std::nullopt;
  }
  // Text that nothing else identified is tried as yaff, and ReadYaff then decides whether it holds
  // a font.
  return FontFormat::Yaff;
}

Result<SourceFont, InputError> ReadSource(FontFormat format, std::span<const uint8_t> bytes,
                                          GlyphMatch match) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (format) {
    case FontFormat::Yaff:
      return ReadYaff(text, match);
    case FontFormat::Bdf:
      return ReadBdf(text, match);
    case FontFormat::Psf2:
      return ReadPsf(bytes, match);
    case FontFormat::Pcf:
      return ReadPcf(bytes, match);
    // Import hands sheets to ImportSheet before it calls this, so the case only completes the
    // switch.
    case FontFormat::Png:
      break;
  }
  return InputError{std::nullopt, 0, "not a font"};
}

ImportOptions OptionsFor(const ToolArgs& args, const SourceFont& source) {
  ImportOptions options;
  options.Kind = args.Font == FontChoice::Header ? FontKind::Header
                 : args.Font == FontChoice::Text ? FontKind::Text
                                                 : DefaultKindFor(source);
  // The result replaces the whole options value, so the order matters: the kind goes in first
  // because the defaults are built from it, and the user's settings follow so that they are not
  // overwritten.
  options = DefaultPlacement(options);
  // An offset moves the glyphs where the user wants them; a fit would undo it.
  if (args.OffsetX != 0 || args.OffsetY != 0) options.VAlign = VerticalAlign::Baseline;
  if (args.Align) options.Align = *args.Align;
  // Applied after the baseline rule above, so an explicit vertical alignment wins even when an
  // offset is given.
  if (args.VAlign) options.VAlign = *args.VAlign;
  options.Chosen = args.Chosen;
  options.OffsetX = args.OffsetX;
  options.OffsetY = args.OffsetY;
  return options;
}

}  // namespace

int Import(const ToolArgs& args, const ToolContext& io) {
  std::optional<FontFile> font = LoadFontFile(io.Host, args.FontFile, true, io.Err);
  if (!font) return 1;
  std::optional<std::vector<uint8_t>> source = LoadSource(args.From, io);
  if (!source) return 1;
  const std::optional<FontFormat> format = SourceFormat(args, *source, io.Err);
  if (!format) return 1;
  // Sheets leave here because they carry finished cells, with no glyphs to match or align.
  if (*format == FontFormat::Png) return ImportSheet(args, *font, *source, io);
  const Result<SourceFont, InputError> parsed =
      ReadSource(*format, *source, args.ByCode ? GlyphMatch::ByCode : GlyphMatch::ByCharacter);
  if (!parsed) {
    ReportInputError(args.From, parsed.Error(), io.Err);
    return 1;
  }
  // The source's bytes are no longer needed once its glyphs are read.
  source.reset();
  // Refers into parsed, which must therefore live until the report is written.
  const SourceFont& sourceFont = *parsed;
  const ImportOptions options = OptionsFor(args, sourceFont);
  // Bytes past the font in a longer file are kept as they are.
  const ImportSummary summary =
      PlaceGlyphs(sourceFont, options, FontImageBytes(font->Bytes.data(), kFontImageSize));
  OutputBatch batch(io.Host, io.Out, io.Err);
  // The whole vector is saved, not just the image, so a longer file keeps its length.
  if (!batch.Add(args.FontFile, font->Bytes) || !batch.CommitAll()) return 1;
  ImportReport report;
  report.FontFile = args.FontFile;
  report.Format =
      sourceFont.FormatLabel.empty() ? std::string(FormatName(*format)) : sourceFont.FormatLabel;
  report.SourceRows = sourceFont.CellHeight;
  io.Out << ReportImport(report, sourceFont, options, summary);
  return 0;
}

}  // namespace kaldir::tool
