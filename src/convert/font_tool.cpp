#include "convert/font_tool.hpp"

#include <algorithm>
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
#include "convert/tool_commands.hpp"
#include "convert/tool_files.hpp"
#include "convert/yaff.hpp"

namespace kaldir {

namespace fs = std::filesystem;

using tool::BytesOf;
using tool::kProgram;

namespace {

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

std::vector<uint8_t> Encode(const tool::FontFile& font, FontFormat format, FontKind kind,
                            const std::string& name) {
  switch (format) {
    case FontFormat::Yaff:
      return BytesOf(WriteYaff(font.Image(), kind, name));
    case FontFormat::Bdf:
      return BytesOf(WriteBdf(font.Image(), kind, name));
    case FontFormat::Psf2:
      return WritePsf2(font.Image(), kind);
    case FontFormat::Png:
    case FontFormat::Pcf:
      break;
  }
  return {};
}

int Export(HostFileSystem& host, const ToolArgs& args, std::ostream& out, std::ostream& err) {
  const std::optional<tool::FontFile> font = tool::LoadFontFile(host, args.FontFile, false, err);
  if (!font) return 1;
  const std::vector<FontKind> kinds = KindsOf(args.Font);
  // Every output and its report, before anything is written.
  std::vector<std::pair<std::string, std::string>> outputs;
  if (args.Format == FontFormat::Png) {
    outputs.emplace_back(args.Output, "wrote " + args.Output);
  } else {
    for (FontKind kind : kinds) {
      const std::string path = kinds.size() > 1 ? OutputFor(args.Output, kind) : args.Output;
      outputs.emplace_back(path, "wrote the " + std::string(KindTitle(kind)) + " font to " + path);
    }
  }
  for (const auto& [path, report] : outputs) {
    if (tool::SameFile(host, path, args.FontFile)) {
      err << kProgram << path << " is the font file " << args.FontFile
          << " itself; nothing is written\n";
      return 1;
    }
  }
  tool::OutputBatch batch(host, out, err);
  if (args.Format == FontFormat::Png) {
    SheetOptions options;
    options.Header = std::find(kinds.begin(), kinds.end(), FontKind::Header) != kinds.end();
    options.Text = std::find(kinds.begin(), kinds.end(), FontKind::Text) != kinds.end();
    options.Grid = args.Grid;
    options.Scale = args.Scale;
    std::optional<std::vector<uint8_t>> sheet = EncodeSheetPng(DrawSheet(font->Image(), options));
    if (!sheet) {
      err << kProgram << "the sheet cannot be written as PNG\n";
      return 1;
    }
    if (!batch.Add(args.Output, std::move(*sheet))) return 1;
  } else {
    const std::string name = FontNameOf(args.FontFile);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      if (!batch.Add(outputs[k].first, Encode(*font, *args.Format, kinds[k], name))) return 1;
    }
  }
  if (!batch.CommitAll()) return 1;
  if (!IsStandardOutput(args.Output)) {
    for (const auto& [path, report] : outputs) out << report << "\n";
  }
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

int Show(HostFileSystem& host, const ToolArgs& args, std::ostream& out, std::ostream& err) {
  const std::optional<tool::FontFile> font = tool::LoadFontFile(host, args.FontFile, false, err);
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

int New(HostFileSystem& host, const ToolArgs& args, std::ostream& out, std::ostream& err) {
  // Created exclusively: a file that appears meanwhile is never replaced.
  tool::OutputBatch batch(host, out, err);
  if (!batch.Add(args.FontFile, std::vector<uint8_t>(kFontImageSize, 0),
                 tool::Placement::Exclusive) ||
      !batch.CommitAll()) {
    return 1;
  }
  out << "wrote an empty font file " << args.FontFile << "\n";
  return 0;
}

}  // namespace

int RunFontTool(HostFileSystem& host, std::span<const std::string> args, std::ostream& out,
                std::ostream& err) {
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
    case ToolCommand::Version:
      out << "kaldir-font " << kVersion << "\n";
      return 0;
    case ToolCommand::Export:
      return Export(host, toolArgs, out, err);
    case ToolCommand::Import:
      return tool::Import(host, toolArgs, out, err);
    case ToolCommand::Show:
      return Show(host, toolArgs, out, err);
    case ToolCommand::Render:
      return tool::Render(host, toolArgs, out, err);
    case ToolCommand::New:
      return New(host, toolArgs, out, err);
  }
  return 2;
}

}  // namespace kaldir
