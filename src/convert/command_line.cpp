#include "convert/command_line.hpp"

#include <charconv>

#include "convert/code_page.hpp"

namespace kaldir {

const std::string_view kVersion = KALDIR_VERSION;

const std::string_view kShortUsage =
    "usage: kaldir-font export|import|show|render|new FONTFILE [OPTIONS]  (kaldir-font --help)";

const std::string_view kFullUsage =
    R"(usage: kaldir-font COMMAND FONTFILE [OPTIONS]

Converts between KALDIR's font file (16,384 bytes: the Header font, 12 x 8 pixels, and the
Text font, 20 x 16 pixels, 256 characters each) and the bitmap font formats yaff, BDF 2.1,
PCF, PSF 2 and PNG sheets. Codes are labelled with their code page 865 characters. Format
names may be written in any case; OUT or FILE named - is standard output.

  kaldir-font export FONTFILE [--format bdf|psf2|yaff|png] [--font header|text|both] -o OUT
                     [--grid] [--scale N]
      Writes the chosen fonts (both by default); the format comes from OUT's extension when
      --format is not given. bdf, psf2 and yaff hold one font a file: for both fonts two
      files are written, with -header and -text inserted before the extension of OUT (both
      or neither). png writes one sheet, black on white, laid out as the editor's full-font
      view; --grid puts the cells in a 1-pixel grey grid, --scale N (1 to 8) draws every
      pixel as N x N. -o - writes one font, or the sheet, to standard output.

  kaldir-font import FONTFILE --from FILE [--format bdf|pcf|psf2|yaff|png]
                     [--font header|text] [--codes FIRST-LAST] [--offset X,Y]
                     [--align left|center|right] [--valign top|baseline|center|fit]
      Replaces glyphs of one font of FONTFILE with the glyphs of FILE, matched by their
      Unicode characters through code page 865 (by their codes when FILE has none). The
      format is recognised from the content, else from the name; psf2 also reads PSF 1, and
      any of them may be gzip-compressed. A png sheet laid out as export writes it (any
      --grid and --scale) replaces the glyphs of the fonts it holds: ink is a dark pixel.
      --font: the font to change (default: the font a file written by kaldir-font came
      from; else header for 12 x 8 cells, otherwise text). --codes: only codes FIRST to
      LAST (default 0-255). --align: where a narrower source cell stands (default center).
      --valign: top puts the source cell's top on the cell's top; baseline makes the
      baselines meet (top for a source without a baseline); center centres the source
      cell; fit (the default; baseline with --offset) starts from the baseline and moves
      each glyph by the fewest rows that keep its ink in the cell. --offset: moves every
      glyph X pixels right and Y down (each -64 to 64) as well. What falls outside the cell
      is cropped and counted. Glyphs larger than 64 x 64 pixels and sources larger than
      16 MiB are refused. Only the chosen codes of the chosen font change; FONTFILE is replaced
      safely, and left as it was when anything fails.

  kaldir-font show FONTFILE [--font header|text|both] [CODE...]
      Prints glyphs with block characters. A CODE is a number (65, 0x41), a range (65-90)
      or a single character (A, æ); none means all 256.

  kaldir-font render FONTFILE --font header|text [--scale N] [--grid]
                     (-o OUT.png | --terminal) (TEXT... | --file TEXTFILE)
      Sets text in the font as the fax module prints a line: character by character through
      code page 865, cells edge to edge, one line of the picture for each line of TEXTFILE
      (the words of TEXT joined by spaces make one line). A character outside the code page
      shows the glyph of 0x3F (?), with a warning naming it.

  kaldir-font new FONTFILE
      Writes an all-zero font file; an existing file is not replaced.

  kaldir-font --help | --version
      Prints this text, or the version.

FONTFILE must be a font file: one shorter than 16,384 bytes, or a file of another format
(BDF, PCF, PSF, yaff, PNG, gzip), is refused and left as it is; of a longer one the first
16,384 bytes are used, with a warning. A FIFO, socket or folder is refused wherever a file is
named. Exit status: 0 done, 1 bad input or a file that cannot be read or written (nothing is
written then), 2 usage error.
)";

namespace {

std::optional<long> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<uint8_t> ParseCode(std::string_view text) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  const std::optional<long> value = ParseInteger(text);
  if (!value || *value < 0 || *value > 255) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

// FIRST-LAST, or one code for a range of one.
bool ParseCodeRange(std::string_view text, uint8_t& first, uint8_t& last) {
  const std::size_t dash = text.find('-', 1);
  const std::optional<uint8_t> from = ParseCode(text.substr(0, dash));
  const std::optional<uint8_t> to =
      dash == std::string_view::npos ? from : ParseCode(text.substr(dash + 1));
  if (!from || !to || *from > *to) return false;
  first = *from;
  last = *to;
  return true;
}

bool ParseShowCode(std::string_view text, std::vector<uint8_t>& codes) {
  uint8_t first = 0;
  uint8_t last = 0;
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    if (!ParseCodeRange(text, first, last)) return false;
    for (int code = first; code <= last; ++code) codes.push_back(static_cast<uint8_t>(code));
    return true;
  }
  std::size_t pos = 0;
  const std::optional<char32_t> ch = DecodeUtf8At(text, pos);
  if (!ch || pos != text.size()) return false;
  const std::optional<CodeMatch> match = UnicodeToCode(*ch);
  if (!match) return false;
  codes.push_back(match->Code);
  return true;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

std::optional<FontFormat> FormatNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "bdf") return FontFormat::Bdf;
  if (lower == "psf2" || lower == "psf") return FontFormat::Psf2;
  if (lower == "yaff") return FontFormat::Yaff;
  if (lower == "png") return FontFormat::Png;
  if (lower == "pcf") return FontFormat::Pcf;
  return std::nullopt;
}

std::optional<FontChoice> ChoiceNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "header") return FontChoice::Header;
  if (lower == "text") return FontChoice::Text;
  if (lower == "both") return FontChoice::Both;
  return std::nullopt;
}

std::optional<HorizontalAlign> AlignNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "left") return HorizontalAlign::Left;
  if (lower == "center" || lower == "centre") return HorizontalAlign::Center;
  if (lower == "right") return HorizontalAlign::Right;
  return std::nullopt;
}

std::optional<VerticalAlign> VAlignNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "top") return VerticalAlign::Top;
  if (lower == "baseline") return VerticalAlign::Baseline;
  if (lower == "center" || lower == "centre") return VerticalAlign::Center;
  if (lower == "fit") return VerticalAlign::Fit;
  return std::nullopt;
}

UsageError Usage(std::string message) { return UsageError{std::move(message)}; }

constexpr std::string_view kKnownCommands = "export, import, show, render, new";
constexpr std::string_view kKnownFormats = "bdf, pcf, psf2, yaff, png";
constexpr std::string_view kKnownOptions =
    "--format, --font, -o, --output, --from, --codes, --offset, --align, --valign, --grid, "
    "--scale, --terminal, --file, --help, --version";

}  // namespace

std::string_view FormatName(FontFormat format) {
  switch (format) {
    case FontFormat::Bdf:
      return "bdf";
    case FontFormat::Psf2:
      return "psf2";
    case FontFormat::Yaff:
      return "yaff";
    case FontFormat::Png:
      return "png";
    case FontFormat::Pcf:
      return "pcf";
  }
  return "";
}

bool IsStandardOutput(std::string_view output) {
  return output == "-" || output == "/dev/stdout" || output == "/dev/fd/1" ||
         output == "/proc/self/fd/1";
}

std::optional<FontFormat> FormatOfName(std::string_view name) {
  std::string lower = Lower(name);
  if (lower.ends_with(".gz")) lower.resize(lower.size() - 3);
  const std::size_t dot = lower.rfind('.');
  const std::size_t slash = lower.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  const std::string extension = lower.substr(dot + 1);
  if (extension == "psfu") return FontFormat::Psf2;
  return FormatNamed(extension);
}

std::variant<ToolArgs, UsageError> ParseToolArgs(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return ToolArgs{};
  }
  if (args.size() == 1 && args[0] == "--version") {
    ToolArgs version;
    version.Command = ToolCommand::Version;
    return version;
  }
  if (args.empty()) return Usage("no command given");
  ToolArgs parsed;
  const std::string& command = args[0];
  if (command == "export") {
    parsed.Command = ToolCommand::Export;
  } else if (command == "import") {
    parsed.Command = ToolCommand::Import;
  } else if (command == "show") {
    parsed.Command = ToolCommand::Show;
  } else if (command == "new") {
    parsed.Command = ToolCommand::New;
  } else if (command == "render") {
    parsed.Command = ToolCommand::Render;
  } else {
    return Usage("unknown command '" + command + "' (known: " + std::string(kKnownCommands) + ")");
  }

  std::vector<std::string> operands;
  bool seenGrid = false;
  bool seenScale = false;
  bool seenCodes = false;
  bool seenOffset = false;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasInlineValue = true;
    }
    if (arg == "--grid" || arg == "--terminal") {
      if (hasInlineValue) return Usage(arg + " takes no value");
      if (arg == "--grid") {
        parsed.Grid = true;
        seenGrid = true;
      } else {
        parsed.Terminal = true;
      }
      continue;
    }
    const bool takesValue = arg == "--format" || arg == "--font" || arg == "-o" ||
                            arg == "--output" || arg == "--from" || arg == "--codes" ||
                            arg == "--offset" || arg == "--scale" || arg == "--align" ||
                            arg == "--valign" || arg == "--file";
    if (!takesValue) {
      return Usage("unknown option '" + arg + "' (known: " + std::string(kKnownOptions) + ")");
    }
    if (!hasInlineValue) {
      if (i + 1 >= args.size()) return Usage(arg + " needs a value");
      value = args[++i];
    }
    if (arg == "--format") {
      parsed.Format = FormatNamed(value);
      if (!parsed.Format) {
        return Usage("unknown format '" + value + "' (known: " + std::string(kKnownFormats) + ")");
      }
    } else if (arg == "--font") {
      parsed.Font = ChoiceNamed(value);
      if (!parsed.Font) return Usage("--font must be header, text or both");
    } else if (arg == "-o" || arg == "--output") {
      parsed.Output = value;
    } else if (arg == "--from") {
      parsed.From = value;
    } else if (arg == "--file") {
      parsed.TextFile = value;
    } else if (arg == "--align") {
      parsed.Align = AlignNamed(value);
      if (!parsed.Align) return Usage("--align must be left, center or right");
    } else if (arg == "--valign") {
      parsed.VAlign = VAlignNamed(value);
      if (!parsed.VAlign) return Usage("--valign must be top, baseline, center or fit");
    } else if (arg == "--codes") {
      if (!ParseCodeRange(value, parsed.FirstCode, parsed.LastCode)) {
        return Usage("--codes needs FIRST-LAST, two codes from 0 to 255 in order");
      }
      seenCodes = true;
    } else if (arg == "--offset") {
      const std::size_t comma = value.find(',');
      const std::optional<long> x = ParseInteger(value.substr(0, comma));
      const std::optional<long> y =
          comma == std::string::npos ? std::nullopt : ParseInteger(value.substr(comma + 1));
      if (!x || !y || *x < -kMaxOffset || *x > kMaxOffset || *y < -kMaxOffset || *y > kMaxOffset) {
        return Usage("--offset needs X,Y, each from -64 to 64");
      }
      parsed.OffsetX = static_cast<int>(*x);
      parsed.OffsetY = static_cast<int>(*y);
      seenOffset = true;
    } else if (arg == "--scale") {
      const std::optional<long> scale = ParseInteger(value);
      if (!scale || *scale < 1 || *scale > kMaxScale) {
        return Usage("--scale needs a whole number from 1 to 8");
      }
      parsed.Scale = static_cast<int>(*scale);
      seenScale = true;
    }
  }

  if (operands.empty()) return Usage("no FONTFILE given");
  parsed.FontFile = operands[0];
  const ToolCommand cmd = parsed.Command;
  const bool exporting = cmd == ToolCommand::Export;
  const bool importing = cmd == ToolCommand::Import;
  const bool rendering = cmd == ToolCommand::Render;
  if (cmd == ToolCommand::Show) {
    for (std::size_t k = 1; k < operands.size(); ++k) {
      if (!ParseShowCode(operands[k], parsed.Codes)) {
        return Usage("'" + operands[k] + "' is not a code, a range of codes or a character");
      }
    }
  } else if (rendering) {
    parsed.Words.assign(operands.begin() + 1, operands.end());
  } else if (operands.size() > 1) {
    return Usage("unexpected '" + operands[1] + "'");
  }
  const bool placing = seenCodes || seenOffset || parsed.Align || parsed.VAlign;
  if ((parsed.Format && !exporting && !importing) ||
      (!parsed.Output.empty() && !exporting && !rendering) ||
      (!parsed.From.empty() && !importing) || (parsed.Font && cmd == ToolCommand::New) ||
      (placing && !importing) || ((seenGrid || seenScale) && !exporting && !rendering) ||
      ((parsed.Terminal || !parsed.TextFile.empty()) && !rendering)) {
    return Usage("an option that '" + command + "' does not take");
  }
  if (exporting) {
    if (parsed.Output.empty()) return Usage("export needs -o OUT");
    if (!parsed.Format) parsed.Format = FormatOfName(parsed.Output);
    if (!parsed.Format) {
      return Usage("export needs --format (" + std::string(kKnownFormats) +
                   "): the name of OUT does not say");
    }
    if (parsed.Format == FontFormat::Pcf) return Usage("pcf is read only: export writes bdf");
    if ((seenGrid || seenScale) && parsed.Format != FontFormat::Png) {
      return Usage("--grid and --scale are for png");
    }
    if (IsStandardOutput(parsed.Output) && parsed.Format != FontFormat::Png &&
        parsed.Font.value_or(FontChoice::Both) == FontChoice::Both) {
      return Usage("standard output takes one font: add --font header or --font text");
    }
  }
  if (importing) {
    if (parsed.From.empty()) return Usage("import needs --from FILE");
    if (parsed.Font == FontChoice::Both) return Usage("import fills one font: header or text");
  }
  if (rendering) {
    if (!parsed.Font || parsed.Font == FontChoice::Both) {
      return Usage("render needs --font header or --font text");
    }
    if (parsed.Terminal == !parsed.Output.empty()) {
      return Usage("render needs either -o OUT.png or --terminal");
    }
    if (parsed.Terminal && (seenGrid || seenScale)) {
      return Usage("--grid and --scale are for a png");
    }
    if (parsed.Words.empty() == parsed.TextFile.empty()) {
      return Usage("render needs either TEXT or --file TEXTFILE");
    }
  }
  return parsed;
}

}  // namespace kaldir
