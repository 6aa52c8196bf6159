#include "convert/font_tool.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/bdf.hpp"
#include "convert/code_page.hpp"
#include "convert/command_line.hpp"
#include "convert/font_cells.hpp"
#include "convert/png_sheet.hpp"
#include "convert/psf.hpp"
#include "convert/safe_file_write.hpp"
#include "convert/source_font.hpp"
#include "convert/yaff.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProgram = "kaldir-font: ";
// No font file or source font comes near this; it keeps a wrong file from filling the memory.
constexpr std::size_t kMaxInputBytes = 64u << 20;

constexpr std::array<uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};

struct FontFile {
  std::vector<uint8_t> Bytes;  // the whole file, at least kFontImageSize bytes
  ConstFontImageBytes Image() const { return ConstFontImageBytes(Bytes.data(), kFontImageSize); }
};

std::optional<FontFile> LoadFontFile(const std::string& path, std::ostream& err) {
  std::string reason;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxInputBytes, reason);
  if (!bytes) {
    err << kProgram << path << ": cannot read: " << reason << "\n";
    return std::nullopt;
  }
  if (bytes->size() < kFontImageSize) {
    err << kProgram << path << ": " << bytes->size()
        << " bytes, shorter than a font file of 16,384 bytes\n";
    return std::nullopt;
  }
  if (bytes->size() > kFontImageSize) {
    err << kProgram << "warning: " << path << ": " << bytes->size()
        << " bytes; only the first 16,384 are the font\n";
  }
  return FontFile{std::move(*bytes)};
}

bool WriteOut(const std::string& path, std::span<const uint8_t> bytes, std::ostream& err) {
  std::string reason;
  if (WriteFileSafely(path, bytes, reason)) return true;
  err << kProgram << path << ": cannot write: " << reason << "\n";
  return false;
}

std::span<const uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The font file's name without folder and extension, as the exported font's name.
std::string FontNameOf(const std::string& path) {
  std::string stem = fs::path(path).stem().string();
  return stem.empty() ? "KALDIR" : stem;
}

// OUT with "-header" or "-text" before its extension.
std::string OutputFor(const std::string& output, FontKind kind) {
  const fs::path path(output);
  fs::path named = path.parent_path() / (path.stem().string() + "-" + std::string(KindName(kind)) +
                                         path.extension().string());
  return named.string();
}

std::vector<FontKind> KindsOf(std::optional<FontChoice> choice) {
  if (choice == FontChoice::Header) return {FontKind::Header};
  if (choice == FontChoice::Text) return {FontKind::Text};
  return {FontKind::Header, FontKind::Text};
}

int Export(const ToolArgs& args, std::ostream& out, std::ostream& err) {
  const std::optional<FontFile> font = LoadFontFile(args.FontFile, err);
  if (!font) return 1;
  const std::vector<FontKind> kinds = KindsOf(args.Font);
  if (args.Format == FontFormat::Png) {
    SheetOptions options;
    options.Header = std::find(kinds.begin(), kinds.end(), FontKind::Header) != kinds.end();
    options.Text = std::find(kinds.begin(), kinds.end(), FontKind::Text) != kinds.end();
    options.Grid = args.Grid;
    options.Scale = args.Scale;
    const Sheet sheet = DrawSheet(font->Image(), options);
    if (!WriteOut(args.Output, EncodeSheetPng(sheet), err)) return 1;
    out << "wrote " << args.Output << "\n";
    return 0;
  }
  const std::string name = FontNameOf(args.FontFile);
  for (FontKind kind : kinds) {
    const std::string path = kinds.size() > 1 ? OutputFor(args.Output, kind) : args.Output;
    bool written = false;
    switch (*args.Format) {
      case FontFormat::Yaff:
        written = WriteOut(path, BytesOf(WriteYaff(font->Image(), kind, name)), err);
        break;
      case FontFormat::Bdf:
        written = WriteOut(path, BytesOf(WriteBdf(font->Image(), kind, name)), err);
        break;
      case FontFormat::Psf2:
        written = WriteOut(path, WritePsf2(font->Image(), kind), err);
        break;
      case FontFormat::Png:
        break;
    }
    if (!written) return 1;
    out << "wrote the " << KindTitle(kind) << " font to " << path << "\n";
  }
  return 0;
}

// The format of a source: from its first bytes where they say, else from its name.
FontFormat DetectFormat(std::span<const uint8_t> bytes, const std::string& name) {
  if (bytes.size() >= 2 && ((bytes[0] == 0x36 && bytes[1] == 0x04))) return FontFormat::Psf2;
  if (bytes.size() >= 4 && std::equal(kPsf2Magic.begin(), kPsf2Magic.end(), bytes.begin())) {
    return FontFormat::Psf2;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && text.substr(start).starts_with("STARTFONT")) {
    return FontFormat::Bdf;
  }
  fs::path path(name);
  if (path.extension() == ".gz") path = path.stem();
  const std::string extension = path.extension().string();
  if (extension == ".psf" || extension == ".psfu") return FontFormat::Psf2;
  if (extension == ".bdf") return FontFormat::Bdf;
  return FontFormat::Yaff;
}

void ReportInputError(const std::string& path, const InputError& error, std::ostream& err) {
  err << kProgram << path;
  if (error.Line) {
    err << ":" << *error.Line << ": ";
  } else if (error.ByteOffset) {
    err << ": byte " << *error.ByteOffset << ": ";
  } else {
    err << ": ";
  }
  err << error.Message << "\n";
}

int Import(const ToolArgs& args, std::ostream& out, std::ostream& err) {
  std::optional<FontFile> font = LoadFontFile(args.FontFile, err);
  if (!font) return 1;
  std::string reason;
  std::optional<std::vector<uint8_t>> source = ReadWholeFile(args.From, kMaxInputBytes, reason);
  if (!source) {
    err << kProgram << args.From << ": cannot read: " << reason << "\n";
    return 1;
  }
  if (IsGzip(*source)) {
    auto unpacked = Gunzip(*source, kMaxInputBytes);
    if (const InputError* error = std::get_if<InputError>(&unpacked)) {
      ReportInputError(args.From, *error, err);
      return 1;
    }
    source = std::move(std::get<std::vector<uint8_t>>(unpacked));
  }
  const FontFormat format = args.Format ? *args.Format : DetectFormat(*source, args.From);
  const std::string_view text(reinterpret_cast<const char*>(source->data()), source->size());
  std::variant<SourceFont, InputError> parsed;
  switch (format) {
    case FontFormat::Yaff:
      parsed = ReadYaff(text);
      break;
    case FontFormat::Bdf:
      parsed = ReadBdf(text);
      break;
    case FontFormat::Psf2:
      parsed = ReadPsf(*source);
      break;
    case FontFormat::Png:
      break;
  }
  if (const InputError* error = std::get_if<InputError>(&parsed)) {
    ReportInputError(args.From, *error, err);
    return 1;
  }
  const SourceFont& sourceFont = std::get<SourceFont>(parsed);
  ImportOptions options;
  options.Kind = args.Font == FontChoice::Header ? FontKind::Header
                 : args.Font == FontChoice::Text ? FontKind::Text
                                                 : DefaultKindFor(sourceFont);
  options.FirstCode = args.FirstCode;
  options.LastCode = args.LastCode;
  options.OffsetX = args.OffsetX;
  options.OffsetY = args.OffsetY;
  // Bytes past the font in a longer file are kept as they are.
  const ImportSummary summary =
      PlaceGlyphs(sourceFont, options, FontImageBytes(font->Bytes.data(), kFontImageSize));
  if (!WriteOut(args.FontFile, font->Bytes, err)) return 1;
  out << "imported " << summary.Placed << " glyphs into the " << KindTitle(options.Kind)
      << " font of " << args.FontFile << " (" << FormatName(format) << ", codes "
      << int(options.FirstCode) << "-" << int(options.LastCode) << ")";
  if (summary.Cropped > 0) out << "; " << summary.Cropped << " cropped to the cell";
  if (summary.WithoutCode > 0) {
    out << "; " << summary.WithoutCode << " without a code page 865 code left out";
  }
  out << "\n";
  return 0;
}

void ShowGlyph(ConstFontImageBytes image, FontKind kind, uint8_t code, std::ostream& out) {
  const CellShape shape = ShapeOf(kind);
  out << KindTitle(kind) << " " << int(code) << " (0x" << std::hex << (code < 16 ? "0" : "")
      << int(code) << std::dec << ")";
  if (code != 0) out << " " << Utf8Of(CodeToUnicode(code));
  out << "\n";
  for (int y = 0; y < shape.Height; ++y) {
    std::string row;
    for (int x = 0; x < shape.Width; ++x) {
      row += CellInk(image, kind, code, x, y) ? "\u2588\u2588" : "\u00b7 ";
    }
    out << row << "\n";
  }
}

int Show(const ToolArgs& args, std::ostream& out, std::ostream& err) {
  const std::optional<FontFile> font = LoadFontFile(args.FontFile, err);
  if (!font) return 1;
  std::vector<uint8_t> codes = args.Codes;
  if (codes.empty()) {
    for (int code = 0; code < 256; ++code) codes.push_back(static_cast<uint8_t>(code));
  }
  bool first = true;
  for (FontKind kind : KindsOf(args.Font)) {
    for (uint8_t code : codes) {
      if (!first) out << "\n";
      first = false;
      ShowGlyph(font->Image(), kind, code, out);
    }
  }
  return 0;
}

int New(const ToolArgs& args, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(args.FontFile, ec)) || fs::exists(args.FontFile, ec)) {
    err << kProgram << args.FontFile << ": already exists; it is not replaced\n";
    return 1;
  }
  const std::vector<uint8_t> blank(kFontImageSize, 0);
  if (!WriteOut(args.FontFile, blank, err)) return 1;
  out << "wrote an empty font file " << args.FontFile << "\n";
  return 0;
}

}  // namespace

int RunFontTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::variant<ToolArgs, UsageError> parsed = ParseToolArgs(args);
  if (const UsageError* usage = std::get_if<UsageError>(&parsed)) {
    err << kProgram << usage->Message << "\n" << kShortUsage << "\n";
    return 2;
  }
  const ToolArgs& toolArgs = std::get<ToolArgs>(parsed);
  switch (toolArgs.Command) {
    case ToolCommand::Help:
      out << kFullUsage;
      return 0;
    case ToolCommand::Export:
      return Export(toolArgs, out, err);
    case ToolCommand::Import:
      return Import(toolArgs, out, err);
    case ToolCommand::Show:
      return Show(toolArgs, out, err);
    case ToolCommand::New:
      return New(toolArgs, out, err);
  }
  return 2;
}

}  // namespace kaldir
