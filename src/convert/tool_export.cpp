/*
 * Turns a loaded font file into one PNG sheet or into one font per chosen kind, and also creates
 * blank font files. Export settles the kinds, then the output paths with their report lines,
 * compares those paths with the input, and only then encodes into an OutputBatch. The reports are
 * printed after the commit has succeeded, so they never announce a file that was not written. New
 * uses the same batch but reads no input.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "convert/bdf.hpp"
#include "convert/font_cells.hpp"
#include "convert/pcf.hpp"
#include "convert/png_sheet.hpp"
#include "convert/psf.hpp"
#include "convert/tool_commands.hpp"
#include "convert/tool_files.hpp"
#include "convert/yaff.hpp"

namespace kaldir::tool {

namespace fs = std::filesystem;

namespace {

// The font file's name without folder and extension, as the exported font's name.
std::string FontNameOf(const std::string& path) {
  std::string stem = fs::path(path).stem().string();
  return stem.empty() ? "KALDIR" : stem;
}

// OUT with "-header" or "-text" before its extension.
std::string OutputFor(const std::string& output, FontKind kind) {
  // Only the last extension moves behind the kind: out/my.font.bdf becomes out/my.font-header.bdf.
  const fs::path path(output);
  fs::path named = path.parent_path() / (path.stem().string() + "-" + std::string(KindName(kind)) +
                                         path.extension().string());
  return named.string();
}

std::vector<uint8_t> Encode(const FontFile& font, FontFormat format, FontKind kind,
                            const std::string& name) {
  switch (format) {
    case FontFormat::Yaff:
      return BytesOf(WriteYaff(font.Image(), kind, name));
    case FontFormat::Bdf:
      return BytesOf(WriteBdf(font.Image(), kind, name));
    case FontFormat::Psf2:
      return WritePsf2(font.Image(), kind);
    case FontFormat::Pcf:
      return WritePcf(font.Image(), kind, name);
    // A sheet holds its fonts in one picture, so Export takes PNG through Sheet and does not come
    // here with it.
    case FontFormat::Png:
      break;
  }
  return {};
}

std::optional<std::vector<uint8_t>> Sheet(const FontFile& font, const ToolArgs& args,
                                          const std::vector<FontKind>& kinds) {
  SheetOptions options;
  options.Header = std::find(kinds.begin(), kinds.end(), FontKind::Header) != kinds.end();
  options.Text = std::find(kinds.begin(), kinds.end(), FontKind::Text) != kinds.end();
  options.Grid = args.Grid;
  options.Scale = args.Scale;
  return EncodeSheetPng(DrawSheet(font.Image(), options));
}

}  // namespace

std::vector<FontKind> KindsOf(std::optional<FontChoice> choice) {
  // An empty choice equals neither value, so it falls through to both kinds.
  if (choice == FontChoice::Header) return {FontKind::Header};
  if (choice == FontChoice::Text) return {FontKind::Text};
  return {FontKind::Header, FontKind::Text};
}

int Export(const ToolArgs& args, const ToolContext& io) {
  const std::optional<FontFile> font = LoadFontFile(io.Host, args.FontFile, false, io.Err);
  if (!font) return 1;
  const std::vector<FontKind> kinds = KindsOf(args.Font);
  // Every output and its report, before anything is written.
  std::vector<std::pair<std::string, std::string>> outputs;
  if (args.Format == FontFormat::Png) {
    outputs.emplace_back(args.Output, "wrote " + args.Output);
  } else {
    for (FontKind kind : kinds) {
      // Two kinds need two names, or both would aim at the same target; a single kind keeps the
      // output path exactly as given.
      const std::string path = kinds.size() > 1 ? OutputFor(args.Output, kind) : args.Output;
      outputs.emplace_back(path, "wrote the " + std::string(KindTitle(kind)) + " font to " + path);
    }
  }
  for (const auto& [path, report] : outputs) {
    // With two kinds the derived names are compared, since those are what gets written: a font
    // file named x-text.bdf is caught even when the output was given as x.bdf.
    if (SameFile(io.Host, path, args.FontFile)) {
      io.Err << kProgram << path << " is the font file " << args.FontFile
             << " itself; nothing is written\n";
      return 1;
    }
  }
  OutputBatch batch(io.Host, io.Out, io.Err);
  if (args.Format == FontFormat::Png) {
    std::optional<std::vector<uint8_t>> sheet = Sheet(*font, args, kinds);
    if (!sheet) {
      io.Err << kProgram << "the sheet cannot be written as PNG\n";
      return 1;
    }
    if (!batch.Add(args.Output, std::move(*sheet))) return 1;
  } else {
    const std::string name = FontNameOf(args.FontFile);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      // outputs[k] was built from kinds[k], so one index serves both lists. args.Format must hold
      // a value here, as an empty one also lands in this branch. Returning early leaves the batch
      // uncommitted and the targets untouched.
      if (!batch.Add(outputs[k].first, Encode(*font, *args.Format, kinds[k], name))) return 1;
    }
  }
  if (!batch.CommitAll()) return 1;
  // The reports share io.Out with the batch, so they are left out when the font itself went there;
  // otherwise they would end up inside its bytes.
  if (!IsStandardOutput(args.Output)) {
    for (const auto& [path, report] : outputs) io.Out << report << "\n";
  }
  return 0;
}

int New(const ToolArgs& args, const ToolContext& io) {
  // Created exclusively: a file that appears meanwhile is never replaced.
  OutputBatch batch(io.Host, io.Out, io.Err);
  if (!batch.Add(args.FontFile, std::vector<uint8_t>(kFontImageSize, 0), Placement::Exclusive) ||
      !batch.CommitAll()) {
    return 1;
  }
  io.Out << "wrote an empty font file " << args.FontFile << "\n";
  return 0;
}

}  // namespace kaldir::tool
