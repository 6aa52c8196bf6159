#include <string_view>
#include <variant>

#include "convert/bdf.hpp"
#include "convert/format_sniff.hpp"
#include "convert/pcf.hpp"
#include "convert/png_sheet.hpp"
#include "convert/psf.hpp"
#include "convert/tool_commands.hpp"
#include "convert/tool_files.hpp"
#include "convert/yaff.hpp"

namespace kaldir::tool {

namespace {

std::optional<FontFormat> FormatOfSniffed(std::optional<Sniffed> kind) {
  if (!kind) return std::nullopt;
  switch (*kind) {
    case Sniffed::Bdf:
      return FontFormat::Bdf;
    case Sniffed::Psf:
      return FontFormat::Psf2;
    case Sniffed::Yaff:
      return FontFormat::Yaff;
    case Sniffed::Pcf:
      return FontFormat::Pcf;
    case Sniffed::Png:
      return FontFormat::Png;
    case Sniffed::Gzip:
      break;
  }
  return std::nullopt;
}

std::string Rows(int rows) { return std::to_string(rows) + (rows == 1 ? " row" : " rows"); }

// Replaces the drawn pixels of the fonts a sheet holds; the undrawn bits, which a sheet cannot
// show, stay as they are.
int ImportSheet(HostFileSystem& host, const ToolArgs& args, FontFile& font,
                std::span<const uint8_t> source, std::ostream& out, std::ostream& err) {
  auto read = ReadSheetPng(source);
  if (const InputError* error = std::get_if<InputError>(&read)) {
    ReportInputError(args.From, *error, err);
    return 1;
  }
  const ReadBackSheet& sheet = std::get<ReadBackSheet>(read);
  std::vector<FontKind> kinds;
  if (sheet.Options.Header && args.Font != FontChoice::Text) kinds.push_back(FontKind::Header);
  if (sheet.Options.Text && args.Font != FontChoice::Header) kinds.push_back(FontKind::Text);
  if (kinds.empty()) {
    err << kProgram << args.From << ": the sheet holds only the "
        << (sheet.Options.Header ? "header" : "text") << " font\n";
    return 1;
  }
  const FontImageBytes image(font.Bytes.data(), kFontImageSize);
  const ConstFontImageBytes drawn(sheet.Image.data(), kFontImageSize);
  for (FontKind kind : kinds) {
    const CellShape shape = ShapeOf(kind);
    for (int code = args.FirstCode; code <= args.LastCode; ++code) {
      const auto c = static_cast<uint8_t>(code);
      for (int y = 0; y < shape.Height; ++y) {
        for (int x = 0; x < shape.Width; ++x)
          SetCellInk(image, kind, c, x, y, CellInk(drawn, kind, c, x, y));
      }
    }
  }
  OutputBatch batch(host, out, err);
  if (!batch.Add(args.FontFile, font.Bytes) || !batch.CommitAll()) return 1;
  out << "imported the "
      << (kinds.size() == 2 ? "Header and Text fonts" : std::string(KindTitle(kinds[0])) + " font")
      << " of a sheet (scale " << sheet.Options.Scale << (sheet.Options.Grid ? ", grid" : "")
      << ", codes " << int(args.FirstCode) << "-" << int(args.LastCode) << ") into "
      << args.FontFile << "\n";
  return 0;
}

}  // namespace

int Import(HostFileSystem& host, const ToolArgs& args, std::ostream& out, std::ostream& err) {
  std::optional<FontFile> font = LoadFontFile(host, args.FontFile, true, err);
  if (!font) return 1;
  if (SameFile(host, args.From, args.FontFile)) {
    err << kProgram << args.From << " is the font file itself; --from names the font to import\n";
    return 1;
  }
  std::optional<std::vector<uint8_t>> source = LoadSource(host, args.From, err);
  if (!source) return 1;
  const std::optional<Sniffed> sniffed = SniffFormat(*source);
  if (sniffed == Sniffed::Gzip) {
    err << kProgram << args.From << ": compressed twice; kaldir-font uncompresses once\n";
    return 1;
  }
  std::optional<FontFormat> format = args.Format;
  if (!format) format = FormatOfSniffed(sniffed);
  if (!format) format = FormatOfName(args.From);
  if (!format && source->size() == kFontImageSize) {
    err << kProgram << args.From
        << " looks like a font file, not a font to import (bdf, pcf, psf2, yaff or png)\n";
    return 1;
  }
  if (!format) format = FontFormat::Yaff;
  if (*format == FontFormat::Png) return ImportSheet(host, args, *font, *source, out, err);

  const std::string_view text(reinterpret_cast<const char*>(source->data()), source->size());
  std::variant<SourceFont, InputError> parsed;
  switch (*format) {
    case FontFormat::Yaff:
      parsed = ReadYaff(text);
      break;
    case FontFormat::Bdf:
      parsed = ReadBdf(text);
      break;
    case FontFormat::Psf2:
      parsed = ReadPsf(*source);
      break;
    case FontFormat::Pcf:
      parsed = ReadPcf(*source);
      break;
    case FontFormat::Png:
      break;
  }
  if (const InputError* error = std::get_if<InputError>(&parsed)) {
    ReportInputError(args.From, *error, err);
    return 1;
  }
  // The source's bytes are no longer needed once its glyphs are read.
  source.reset();
  const SourceFont& sourceFont = std::get<SourceFont>(parsed);
  ImportOptions options;
  options.Kind = args.Font == FontChoice::Header ? FontKind::Header
                 : args.Font == FontChoice::Text ? FontKind::Text
                                                 : DefaultKindFor(sourceFont);
  options = DefaultPlacement(options);
  // An offset moves the glyphs where the user wants them; a fit would undo it.
  if (args.OffsetX != 0 || args.OffsetY != 0) options.VAlign = VerticalAlign::Baseline;
  if (args.Align) options.Align = *args.Align;
  if (args.VAlign) options.VAlign = *args.VAlign;
  options.FirstCode = args.FirstCode;
  options.LastCode = args.LastCode;
  options.OffsetX = args.OffsetX;
  options.OffsetY = args.OffsetY;
  // Bytes past the font in a longer file are kept as they are.
  const ImportSummary summary =
      PlaceGlyphs(sourceFont, options, FontImageBytes(font->Bytes.data(), kFontImageSize));
  OutputBatch batch(host, out, err);
  if (!batch.Add(args.FontFile, font->Bytes) || !batch.CommitAll()) return 1;
  out << "imported " << summary.Placed << " glyphs into the " << KindTitle(options.Kind)
      << " font of " << args.FontFile << " (" << FormatName(*format) << ", codes "
      << int(options.FirstCode) << "-" << int(options.LastCode) << ")";
  if (summary.Fitted > 0) {
    out << "; " << summary.Fitted << " fitted to keep their ink in the cell (moved up to "
        << Rows(summary.MostFitRows) << ")";
  }
  if (summary.TallerThanCell > 0) {
    out << "; " << summary.TallerThanCell << " with ink taller than the cell";
  }
  if (summary.Cropped > 0) out << "; " << summary.Cropped << " cropped to the cell";
  if (summary.WithoutCode > 0) {
    out << "; " << summary.WithoutCode << " without a code page 865 code left out";
  }
  if (summary.ByPosition > 0) {
    out << "; " << summary.ByPosition << " placed by code position, not by character";
    if (!sourceFont.CharacterSet.empty()) {
      out << " (the source's character set: " << sourceFont.CharacterSet << ")";
    }
  }
  out << "\n";
  return 0;
}

}  // namespace kaldir::tool
