#include "convert/command_line.hpp"

#include <charconv>

#include "convert/code_page.hpp"

namespace kaldir {

const std::string_view kShortUsage =
    "usage: kaldir-font export|import|show|new FONTFILE [OPTIONS]  (kaldir-font --help)";

const std::string_view kFullUsage =
    R"(usage: kaldir-font COMMAND FONTFILE [OPTIONS]

Converts between KALDIR's font file (16,384 bytes: the Header font, 12 x 8 pixels, and the
Text font, 20 x 16 pixels, 256 characters each) and the bitmap font formats yaff, BDF 2.1,
PSF 2 and PNG sheets. Codes are labelled with their code page 865 characters.

  kaldir-font export FONTFILE --format bdf|psf2|yaff|png [--font header|text|both] -o OUT
                     [--grid] [--scale N]
      Writes the chosen fonts (both by default). bdf, psf2 and yaff hold one font a file:
      for both fonts two files are written, with -header and -text inserted before the
      extension of OUT. png writes one sheet, black on white, laid out as the editor's
      full-font view; --grid puts the cells in a 1-pixel grey grid, --scale N (1 to 8) draws
      every pixel as N x N.

  kaldir-font import FONTFILE --from FILE [--format bdf|psf2|yaff] [--font header|text]
                     [--codes FIRST-LAST] [--offset X,Y]
      Replaces glyphs of one font of FONTFILE with the glyphs of FILE, matched by their
      Unicode characters through code page 865 (by their codes when FILE has none). The
      format is recognised from the content unless given; psf2 also reads PSF 1, and either
      may be gzip-compressed. --font: the font to change (default: the font a file written
      by kaldir-font came from; else header for 12 x 8 cells, otherwise text). --codes: only
      codes FIRST to LAST (default 0-255).
      --offset: moves every glyph X pixels right and Y down (each -64 to 64). Glyphs are
      placed from the top left of the cell (BDF: by bounding box and baseline); what falls
      outside the cell is cropped and counted. Only the chosen codes of the chosen font
      change; FONTFILE is replaced safely, and left as it was when anything fails.

  kaldir-font show FONTFILE [--font header|text|both] [CODE...]
      Prints glyphs with block characters. A CODE is a number (65, 0x41), a range (65-90)
      or a single character (A, æ); none means all 256.

  kaldir-font new FONTFILE
      Writes an all-zero font file; an existing file is not replaced.

  kaldir-font --help
      Prints this text.

A font file shorter than 16,384 bytes is refused; of a longer one the first 16,384 bytes
are used, with a warning. Exit status: 0 done, 1 bad input or a file that cannot be read or
written (nothing is written then), 2 usage error.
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

std::optional<FontFormat> FormatNamed(std::string_view name) {
  if (name == "bdf") return FontFormat::Bdf;
  if (name == "psf2" || name == "psf") return FontFormat::Psf2;
  if (name == "yaff") return FontFormat::Yaff;
  if (name == "png") return FontFormat::Png;
  return std::nullopt;
}

std::optional<FontChoice> ChoiceNamed(std::string_view name) {
  if (name == "header") return FontChoice::Header;
  if (name == "text") return FontChoice::Text;
  if (name == "both") return FontChoice::Both;
  return std::nullopt;
}

UsageError Usage(std::string message) { return UsageError{std::move(message)}; }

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
  }
  return "";
}

std::variant<ToolArgs, UsageError> ParseToolArgs(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return ToolArgs{};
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
  } else {
    return Usage("unknown command '" + command + "'");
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
    if (arg == "--grid") {
      if (hasInlineValue) return Usage("--grid takes no value");
      parsed.Grid = true;
      seenGrid = true;
      continue;
    }
    const bool takesValue = arg == "--format" || arg == "--font" || arg == "-o" ||
                            arg == "--output" || arg == "--from" || arg == "--codes" ||
                            arg == "--offset" || arg == "--scale";
    if (!takesValue) return Usage("unknown option '" + arg + "'");
    if (!hasInlineValue) {
      if (i + 1 >= args.size()) return Usage(arg + " needs a value");
      value = args[++i];
    }
    if (arg == "--format") {
      parsed.Format = FormatNamed(value);
      if (!parsed.Format) return Usage("unknown format '" + value + "'");
    } else if (arg == "--font") {
      parsed.Font = ChoiceNamed(value);
      if (!parsed.Font) return Usage("--font must be header, text or both");
    } else if (arg == "-o" || arg == "--output") {
      parsed.Output = value;
    } else if (arg == "--from") {
      parsed.From = value;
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
  const bool exporting = parsed.Command == ToolCommand::Export;
  const bool importing = parsed.Command == ToolCommand::Import;
  const bool showing = parsed.Command == ToolCommand::Show;
  if (showing) {
    for (std::size_t k = 1; k < operands.size(); ++k) {
      if (!ParseShowCode(operands[k], parsed.Codes)) {
        return Usage("'" + operands[k] + "' is not a code, a range of codes or a character");
      }
    }
  } else if (operands.size() > 1) {
    return Usage("unexpected '" + operands[1] + "'");
  }
  if ((parsed.Format && !exporting && !importing) || (!parsed.Output.empty() && !exporting) ||
      (!parsed.From.empty() && !importing) || (parsed.Font && parsed.Command == ToolCommand::New) ||
      ((seenCodes || seenOffset) && !importing) || ((seenGrid || seenScale) && !exporting)) {
    return Usage("an option that '" + command + "' does not take");
  }
  if (exporting) {
    if (!parsed.Format) return Usage("export needs --format");
    if (parsed.Output.empty()) return Usage("export needs -o OUT");
    if ((seenGrid || seenScale) && parsed.Format != FontFormat::Png) {
      return Usage("--grid and --scale are for png");
    }
  }
  if (importing) {
    if (parsed.From.empty()) return Usage("import needs --from FILE");
    if (parsed.Format == FontFormat::Png) return Usage("png cannot be imported");
    if (parsed.Font == FontChoice::Both) return Usage("import fills one font: header or text");
  }
  return parsed;
}

}  // namespace kaldir
