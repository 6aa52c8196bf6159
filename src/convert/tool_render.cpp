#include <array>
#include <set>
#include <string_view>

#include "convert/code_page.hpp"
#include "convert/font_cells.hpp"
#include "convert/tool_commands.hpp"
#include "convert/tool_files.hpp"
#include "host/png_writer.hpp"

namespace kaldir::tool {

namespace {

constexpr uint8_t kWhite = 0;
constexpr uint8_t kInk = 1;
constexpr uint8_t kGridLine = 2;
constexpr std::array<uint32_t, 3> kPalette = {0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA};
constexpr uint8_t kStandIn = 0x3F;  // '?'
// A picture larger than this is no preview; it would only fill the memory.
constexpr std::size_t kMaxPicturePixels = 16u << 20;
// Text beyond this makes no picture that size allows.
constexpr std::size_t kMaxTextBytes = 1u << 20;

std::string CharacterName(char32_t ch) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint32_t value = ch; value != 0 || hex.size() < 4; value >>= 4) {
    hex.insert(hex.begin(), kDigits[value & 0xF]);
  }
  return "U+" + hex + (ch >= 0x20 ? " '" + Utf8Of(ch) + "'" : "");
}

// The text as lines of codes; characters outside code page 865 become the stand-in, each
// named once in a warning.
std::optional<std::vector<std::vector<uint8_t>>> Encode(std::string_view text,
                                                        const std::string& where,
                                                        std::ostream& err) {
  std::vector<std::vector<uint8_t>> lines(1);
  std::set<char32_t> warned;
  std::size_t lineNumber = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\r' || text[pos] == '\n') {
      if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
      ++pos;
      ++lineNumber;
      lines.emplace_back();
      continue;
    }
    const std::optional<char32_t> ch = DecodeUtf8At(text, pos);
    if (!ch) {
      err << kProgram << where << ":" << lineNumber << ": invalid UTF-8\n";
      return std::nullopt;
    }
    const std::optional<CodeMatch> match = UnicodeToCode(*ch);
    if (!match && warned.insert(*ch).second) {
      err << kProgram << "warning: " << CharacterName(*ch)
          << " is not in code page 865; it is shown as ?\n";
    }
    lines.back().push_back(match ? match->Code : kStandIn);
  }
  // A file's last line ends in a line break that starts no new line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

void Terminal(ConstFontImageBytes image, FontKind kind,
              const std::vector<std::vector<uint8_t>>& lines, std::ostream& out) {
  const CellShape shape = ShapeOf(kind);
  auto ink = [&](const std::vector<uint8_t>& line, int x, int y) {
    if (y >= shape.Height) return false;
    const std::size_t cell = static_cast<std::size_t>(x / shape.Width);
    return cell < line.size() && CellInk(image, kind, line[cell], x % shape.Width, y);
  };
  // Two pixel rows to a terminal line: upper half, lower half, both, neither. Blanks are held
  // back until ink follows them, so no line ends in blanks and no line is built whole.
  for (const std::vector<uint8_t>& line : lines) {
    const int width = static_cast<int>(line.size()) * shape.Width;
    for (int y = 0; y < shape.Height; y += 2) {
      std::size_t blanks = 0;
      for (int x = 0; x < width; ++x) {
        const bool top = ink(line, x, y);
        const bool bottom = ink(line, x, y + 1);
        if (!top && !bottom) {
          ++blanks;
          continue;
        }
        for (; blanks > 0; --blanks) out.put(' ');
        out << (top && bottom ? "\u2588" : top ? "\u2580" : "\u2584");
      }
      out << "\n";
    }
  }
}

std::optional<std::vector<uint8_t>> Picture(ConstFontImageBytes image, FontKind kind,
                                            const std::vector<std::vector<uint8_t>>& lines,
                                            int scale, bool grid, std::ostream& err) {
  const CellShape shape = ShapeOf(kind);
  std::size_t columns = 1;
  for (const auto& line : lines) columns = std::max(columns, line.size());
  const std::size_t pitchX = static_cast<std::size_t>(shape.Width * scale + (grid ? 1 : 0));
  const std::size_t pitchY = static_cast<std::size_t>(shape.Height * scale + (grid ? 1 : 0));
  const std::size_t width = columns * pitchX + (grid ? 1 : 0);
  const std::size_t height = lines.size() * pitchY + (grid ? 1 : 0);
  if (width > kMaxPicturePixels / height) {
    err << kProgram << "a picture of " << width << " x " << height
        << " pixels is too large for a preview\n";
    return std::nullopt;
  }
  std::vector<uint8_t> pixels(width * height, kWhite);
  if (grid) {
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        if (x % pitchX == 0 || y % pitchY == 0) pixels[y * width + x] = kGridLine;
      }
    }
  }
  const std::size_t border = grid ? 1 : 0;
  for (std::size_t row = 0; row < lines.size(); ++row) {
    for (std::size_t cell = 0; cell < lines[row].size(); ++cell) {
      for (int y = 0; y < shape.Height; ++y) {
        for (int x = 0; x < shape.Width; ++x) {
          if (!CellInk(image, kind, lines[row][cell], x, y)) continue;
          for (int dy = 0; dy < scale; ++dy) {
            const std::size_t py = row * pitchY + border + static_cast<std::size_t>(y * scale + dy);
            const std::size_t px = cell * pitchX + border + static_cast<std::size_t>(x * scale);
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(py * width + px), scale, kInk);
          }
        }
      }
    }
  }
  std::optional<std::vector<uint8_t>> png = EncodeIndexedPng(
      static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels, kPalette);
  if (!png) {
    err << kProgram << "a picture of " << width << " x " << height
        << " pixels cannot be written as PNG\n";
  }
  return png;
}

}  // namespace

int Render(HostFileSystem& host, const ToolArgs& args, std::ostream& out, std::ostream& err) {
  const std::optional<FontFile> font = LoadFontFile(host, args.FontFile, false, err);
  if (!font) return 1;
  std::string text;
  std::string where = "TEXT";
  if (!args.TextFile.empty()) {
    std::optional<std::vector<uint8_t>> bytes = LoadSource(host, args.TextFile, err);
    if (!bytes) return 1;
    if (bytes->size() > kMaxTextBytes) {
      err << kProgram << args.TextFile << ": " << bytes->size()
          << " bytes; render sets at most 1 MiB of text\n";
      return 1;
    }
    text.assign(bytes->begin(), bytes->end());
    bytes.reset();
    where = args.TextFile;
  } else {
    for (const std::string& word : args.Words) text += (text.empty() ? "" : " ") + word;
  }
  const std::optional<std::vector<std::vector<uint8_t>>> lines = Encode(text, where, err);
  if (!lines) return 1;
  const FontKind kind = args.Font == FontChoice::Header ? FontKind::Header : FontKind::Text;
  if (args.Terminal) {
    Terminal(font->Image(), kind, *lines, out);
    return 0;
  }
  if (SameFile(host, args.Output, args.FontFile)) {
    err << kProgram << args.Output << " is the font file " << args.FontFile
        << " itself; nothing is written\n";
    return 1;
  }
  std::optional<std::vector<uint8_t>> png =
      Picture(font->Image(), kind, *lines, args.Scale, args.Grid, err);
  if (!png) return 1;
  OutputBatch batch(host, out, err);
  if (!batch.Add(args.Output, std::move(*png)) || !batch.CommitAll()) return 1;
  if (!IsStandardOutput(args.Output)) out << "wrote " << args.Output << "\n";
  return 0;
}

}  // namespace kaldir::tool
