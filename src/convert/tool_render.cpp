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
// The terminal's width when it does not say.
constexpr int kDefaultColumns = 80;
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

// The quadrant blocks by their four pixels: bit 0 upper left, 1 upper right, 2 lower left, 3
// lower right.
constexpr std::array<std::string_view, 16> kQuadrants = {
    " ",      "\u2598", "\u259d", "\u2580", "\u2596", "\u258c", "\u259e", "\u259b",
    "\u2597", "\u259a", "\u2590", "\u259c", "\u2584", "\u2599", "\u259f", "\u2588"};
// The half blocks by their two pixels: bit 0 upper, 1 lower.
constexpr std::array<std::string_view, 4> kHalves = {" ", "\u2580", "\u2584", "\u2588"};

// The terminal's columns a character takes, and its pixels across and down a text cell.
struct TerminalCell {
  int Across = 1;
  int Down = 2;
};

// One band of the picture: the characters `first` to `end` of a line, a text cell for
// Across x Down pixels. Blanks are held back until ink follows them, so no line ends in
// blanks.
void TerminalBand(ConstFontImageBytes image, FontKind kind, const std::vector<uint8_t>& line,
                  std::size_t first, std::size_t end, TerminalCell cell, std::ostream& out) {
  const CellShape shape = ShapeOf(kind);
  auto ink = [&](int x, int y) {
    const std::size_t at = first + static_cast<std::size_t>(x / shape.Width);
    return y < shape.Height && at < end && CellInk(image, kind, line[at], x % shape.Width, y);
  };
  const int width = static_cast<int>(end - first) * shape.Width;
  for (int y = 0; y < shape.Height; y += 2) {
    std::size_t blanks = 0;
    for (int x = 0; x < width; x += cell.Across) {
      int bits = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < cell.Across; ++dx) {
          if (ink(x + dx, y + dy)) bits |= 1 << (dy * cell.Across + dx);
        }
      }
      if (bits == 0) {
        ++blanks;
        continue;
      }
      for (; blanks > 0; --blanks) out.put(' ');
      out << (cell.Across == 2 ? kQuadrants[static_cast<std::size_t>(bits)]
                               : kHalves[static_cast<std::size_t>(bits)]);
    }
    out << "\n";
  }
}

// The lines on the terminal, each wrapped into bands of as many characters as `columns` hold.
void Terminal(ConstFontImageBytes image, FontKind kind,
              const std::vector<std::vector<uint8_t>>& lines, TerminalBlocks blocks, int columns,
              std::ostream& out) {
  const TerminalCell cell{blocks == TerminalBlocks::Quadrant ? 2 : 1, 2};
  const int charColumns = (ShapeOf(kind).Width + cell.Across - 1) / cell.Across;
  const auto perBand = static_cast<std::size_t>(std::max(1, columns / charColumns));
  for (const std::vector<uint8_t>& line : lines) {
    std::size_t first = 0;
    do {
      const std::size_t end = std::min(line.size(), first + perBand);
      TerminalBand(image, kind, line, first, end, cell, out);
      first = end;
    } while (first < line.size());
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

int Render(const ToolArgs& args, const ToolContext& io) {
  const std::optional<FontFile> font = LoadFontFile(io.Host, args.FontFile, false, io.Err);
  if (!font) return 1;
  std::string text;
  std::string where = "TEXT";
  if (!args.TextFile.empty()) {
    std::optional<std::vector<uint8_t>> bytes = LoadSource(args.TextFile, io);
    if (!bytes) return 1;
    if (bytes->size() > kMaxTextBytes) {
      io.Err << kProgram << SourceName(args.TextFile) << ": " << bytes->size()
             << " bytes; render sets at most 1 MiB of text\n";
      return 1;
    }
    text.assign(bytes->begin(), bytes->end());
    bytes.reset();
    where = SourceName(args.TextFile);
  } else {
    for (const std::string& word : args.Words) text += (text.empty() ? "" : " ") + word;
  }
  const std::optional<std::vector<std::vector<uint8_t>>> lines = Encode(text, where, io.Err);
  if (!lines) return 1;
  const FontKind kind = args.Font == FontChoice::Header ? FontKind::Header : FontKind::Text;
  if (args.Terminal) {
    const int columns = args.Width.value_or(io.TerminalColumns.value_or(kDefaultColumns));
    Terminal(font->Image(), kind, *lines, args.Blocks, columns, io.Out);
    return 0;
  }
  std::optional<std::vector<uint8_t>> png =
      Picture(font->Image(), kind, *lines, args.Scale, args.Grid, io.Err);
  if (!png) return 1;
  OutputBatch batch(io.Host, io.Out, io.Err);
  if (!batch.Add(args.Output, std::move(*png)) || !batch.CommitAll()) return 1;
  if (!IsStandardOutput(args.Output)) io.Out << "wrote " << args.Output << "\n";
  return 0;
}

}  // namespace kaldir::tool
