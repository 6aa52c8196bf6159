/*
 * Holds the two tables that the parser and the help text share: a row for each option, with the
 * commands that accept it and the function that stores its value, and a row for each command, with
 * its synopsis and description. The parser finds an option's row and calls its Apply function,
 * which turns the text into a typed value in ToolArgs or answers with a message for the user.
 * ToolArgs::Command must be set before that, since the format and font functions read it. The
 * functions after the tables look rows up and spell option names for messages and help.
 */
#include "convert/command_options.hpp"

#include <array>
#include <charconv>

#include "convert/code_page.hpp"

namespace kaldir::options {

namespace {

constexpr CommandSet kExport = Bit(ToolCommand::Export);
constexpr CommandSet kImport = Bit(ToolCommand::Import);
constexpr CommandSet kShow = Bit(ToolCommand::Show);
constexpr CommandSet kRender = Bit(ToolCommand::Render);
constexpr CommandSet kDiff = Bit(ToolCommand::Diff);
constexpr CommandSet kNew = Bit(ToolCommand::New);
// The commands a user can name. Help and Version are left out: ToolArgs knows them as commands,
// but they have no row in the command table.
constexpr CommandSet kEvery = kExport | kImport | kShow | kRender | kDiff | kNew;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) {
    // Only ASCII letters change, whatever the locale; the bytes of a longer UTF-8 character stay
    // as they are.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

// The choice a value names among `names` (in any case); its index.
template <std::size_t N>
std::optional<std::size_t> Choice(std::string_view value,
                                  const std::array<std::string_view, N>& names) {
  // Only the value is lowered, so the names have to be written in small letters. Callers cast the
  // index to an enum, which ties the order of the names to that of the enumerators.
  const std::string lower = Lower(value);
  for (std::size_t i = 0; i < N; ++i) {
    if (lower == names[i]) return i;
  }
  return std::nullopt;
}

using Applied = Result<Done, UsageError>;

Applied ApplyFormat(ToolArgs& args, std::string_view value) {
  args.Format = FormatNamed(value);
  if (args.Format) return Done{};
  // The message lists what the command can use: formats to read for import, formats to write for
  // export.
  const bool importing = args.Command == ToolCommand::Import;
  return UsageError{"unknown format '" + std::string(value) +
                    "' (known: " + (importing ? ReadableFormats() : WritableFormats()) + ")"};
}

Applied ApplyFont(ToolArgs& args, std::string_view value) {
  constexpr std::array<std::string_view, 3> kNames = {"header", "text", "both"};
  const std::optional<std::size_t> choice = Choice(value, kNames);
  // Index 2 is `both`. An empty choice never equals 2, so an unknown name passes these two tests
  // and gets the general message below.
  if (args.Command == ToolCommand::Import && choice == 2) {
    return UsageError{"import fills one font: --font header or --font text"};
  }
  if (args.Command == ToolCommand::Render && choice == 2) {
    return UsageError{"render sets text in one font: --font header or --font text"};
  }
  if (!choice) return UsageError{"--font must be header, text or both"};
  args.Font = static_cast<FontChoice>(*choice);
  return Done{};
}

// The name is only stored; whether it suits the command depends on other options and is tested by
// CheckToolArgs.
Applied ApplyOutput(ToolArgs& args, std::string_view value) {
  args.Output = value;
  return Done{};
}

Applied ApplyFrom(ToolArgs& args, std::string_view value) {
  args.From = value;
  return Done{};
}

Applied ApplyFile(ToolArgs& args, std::string_view value) {
  args.TextFile = value;
  return Done{};
}

Applied ApplyCodes(ToolArgs& args, std::string_view value) {
  const std::optional<std::vector<uint8_t>> codes = ParseCodeList(value);
  if (!codes) {
    return UsageError{
        "--codes takes codes, ranges or characters (A-Z, 0x41-0x5A, 65-90, \u00c5), "
        "separated by commas, not '" +
        std::string(value) + "'"};
  }
  // Chosen starts with all 256 bits set and must be cleared, or --codes would narrow nothing. A
  // repeated --codes therefore replaces the earlier choice, and repeats within a list do no harm:
  // `A-C,B` leaves three bits set.
  args.Chosen.reset();
  for (uint8_t code : *codes) args.Chosen.set(code);
  return Done{};
}

Applied ApplyByCode(ToolArgs& args, std::string_view) {
  args.ByCode = true;
  return Done{};
}

Applied ApplyOffset(ToolArgs& args, std::string_view value) {
  const std::size_t comma = value.find(',');
  const std::optional<long> x = ParseInteger(value.substr(0, comma));
  // Without a comma substr above takes the whole text for x and y stays empty, so `3` alone is
  // refused. `-2,3` gives -2 and 3; `1,2,3` leaves `2,3` for y, which is no number.
  const std::optional<long> y =
      comma == std::string_view::npos ? std::nullopt : ParseInteger(value.substr(comma + 1));
  // The limits are tested while the values are still long, so the casts to int below cannot change
  // them.
  if (!x || !y || *x < -kMaxOffset || *x > kMaxOffset || *y < -kMaxOffset || *y > kMaxOffset) {
    return UsageError{"--offset needs X,Y, each from -64 to 64"};
  }
  args.OffsetX = static_cast<int>(*x);
  args.OffsetY = static_cast<int>(*y);
  return Done{};
}

Applied ApplyAlign(ToolArgs& args, std::string_view value) {
  constexpr std::array<std::string_view, 4> kNames = {"left", "center", "right", "centre"};
  const std::optional<std::size_t> choice = Choice(value, kNames);
  if (!choice) return UsageError{"--align must be left, center or right"};
  // Index 3 is the second spelling of center and has no enumerator of its own, so it must not
  // reach the cast. The first three names have to follow the order of HorizontalAlign.
  args.Align = *choice == 3 ? HorizontalAlign::Center : static_cast<HorizontalAlign>(*choice);
  return Done{};
}

Applied ApplyVAlign(ToolArgs& args, std::string_view value) {
  constexpr std::array<std::string_view, 5> kNames = {"top", "baseline", "center", "fit", "centre"};
  const std::optional<std::size_t> choice = Choice(value, kNames);
  if (!choice) return UsageError{"--valign must be top, baseline, center or fit"};
  // Index 4 is the second spelling of center, as in ApplyAlign. A new enumerator's name belongs
  // before it, and the 4 then moves too.
  args.VAlign = *choice == 4 ? VerticalAlign::Center : static_cast<VerticalAlign>(*choice);
  return Done{};
}

Applied ApplyGrid(ToolArgs& args, std::string_view) {
  args.Grid = true;
  return Done{};
}

Applied ApplyScale(ToolArgs& args, std::string_view value) {
  const std::optional<long> scale = ParseInteger(value);
  // The 8 in the message repeats kMaxScale and has to change with it, as does the range in the
  // option's help text.
  if (!scale || *scale < 1 || *scale > kMaxScale)
    return UsageError{"--scale needs a whole number from 1 to 8"};
  args.Scale = static_cast<int>(*scale);
  return Done{};
}

Applied ApplyTerminal(ToolArgs& args, std::string_view) {
  args.Terminal = true;
  return Done{};
}

Applied ApplyWidth(ToolArgs& args, std::string_view value) {
  const std::optional<long> width = ParseInteger(value);
  if (!width || *width < 1 || *width > kMaxWidth) {
    return UsageError{"--width needs a number of columns from 1 to " + std::to_string(kMaxWidth)};
  }
  args.Width = static_cast<int>(*width);
  return Done{};
}

Applied ApplyBlocks(ToolArgs& args, std::string_view value) {
  // In the order of TerminalBlocks, for the cast below.
  constexpr std::array<std::string_view, 2> kNames = {"quadrant", "full"};
  const std::optional<std::size_t> choice = Choice(value, kNames);
  if (!choice) return UsageError{"--blocks must be quadrant or full"};
  args.Blocks = static_cast<TerminalBlocks>(*choice);
  return Done{};
}

Applied ApplyAll(ToolArgs& args, std::string_view) {
  args.All = true;
  return Done{};
}

Applied ApplyAllBits(ToolArgs& args, std::string_view) {
  args.AllBits = true;
  return Done{};
}

// Gives the rows of --help and --version a function; ParseToolArgs settles both requests before it
// applies options.
Applied ApplyNothing(ToolArgs&, std::string_view) { return Done{}; }

// This and the next two functions give the value as one command takes it, for that command's
// synopsis. The option list shows the row's general word instead, such as FORMAT.
std::string FormatValue(ToolCommand command) {
  return command == ToolCommand::Import ? ReadableFormats("|") : WritableFormats("|");
}

std::string FontValue(ToolCommand command) {
  // The same two commands for which ApplyFont refuses `both`; the two places have to change
  // together.
  const bool oneFont = command == ToolCommand::Import || command == ToolCommand::Render;
  return oneFont ? "header|text" : "header|text|both";
}

std::string OutputValue(ToolCommand command) {
  return command == ToolCommand::Render ? "OUT.png"
         : command == ToolCommand::Diff ? "DIFF.png"
                                        : "OUT";
}

// The rows must stand in the order of OptionId, because RuleOf uses the id as an index. It is also
// the order of the help text. A 0 stands for no short name, an empty value word marks a flag, and
// a command set of 0 belongs to --version, which is no option of a command.
const std::array<OptionRule, kOptionCount> kOptions = {{
    {OptionId::Format, "--format", 0, "FORMAT", kExport | kImport,
     "the format; export takes it from OUT's name, import from FILE's content", ApplyFormat,
     FormatValue},
    {OptionId::Font, "--font", 0, "FONT", kExport | kImport | kShow | kRender | kDiff,
     "the font: header (12 x 8), text (20 x 16) or both", ApplyFont, FontValue},
    {OptionId::Output, "--output", 'o', "OUT", kExport | kRender | kDiff,
     "the file to write; - is standard output", ApplyOutput, OutputValue},
    {OptionId::From, "--from", 0, "FILE", kImport, "the font to import; - is standard input",
     ApplyFrom},
    {OptionId::Codes, "--codes", 0, "CODES", kImport,
     "only these codes: A-Z, 0x41-0x5A, 65-90, \u00c5, and lists of them "
     "(A-Z,\u00c6,\u00d8,\u00c5)",
     ApplyCodes},
    {OptionId::ByCode, "--by-code", 0, "", kImport,
     "place glyphs by their position in FILE, not by their characters", ApplyByCode},
    {OptionId::Offset, "--offset", 0, "X,Y", kImport,
     "move every glyph X pixels right and Y down (-64 to 64)", ApplyOffset},
    {OptionId::Align, "--align", 0, "left|center|right", kImport,
     "where a narrower or wider source cell stands across (default center)", ApplyAlign},
    {OptionId::VAlign, "--valign", 0, "top|baseline|center|fit", kImport,
     "how the source's rows meet the cell's (default fit)", ApplyVAlign},
    {OptionId::Grid, "--grid", 0, "", kExport | kRender,
     "a grey 1-pixel grid around every cell of a PNG", ApplyGrid},
    {OptionId::Scale, "--scale", 0, "N", kExport | kRender | kDiff,
     "every pixel of a PNG as N x N (1 to 8; default 1, for diff 4)", ApplyScale},
    {OptionId::Terminal, "--terminal", 0, "", kRender, "draw on the terminal with block characters",
     ApplyTerminal},
    {OptionId::Width, "--width", 0, "N", kRender,
     "wrap the terminal picture at N columns (default: the terminal's width, else 80)", ApplyWidth},
    {OptionId::Blocks, "--blocks", 0, "quadrant|full", kRender,
     "quadrant: 2 x 2 pixels a character cell (default); full: one column a pixel", ApplyBlocks},
    {OptionId::File, "--file", 0, "TEXTFILE", kRender,
     "the text to set, line by line (UTF-8); - is standard input", ApplyFile},
    {OptionId::All, "--all", 0, "", kShow,
     "every glyph of both fonts with its undrawn bits, and any bytes past the fonts", ApplyAll},
    {OptionId::AllBits, "--all-bits", 0, "", kDiff, "the undrawn bits count as a difference too",
     ApplyAllBits},
    {OptionId::Help, "--help", 'h', "", kEvery, "print this text", ApplyNothing},
    {OptionId::Version, "--version", 0, "", 0, "print the version", ApplyNothing},
}};

// A synopsis names its options without their values, which the help text adds from the option
// table; a value written here would appear twice. The line breaks in a description do not matter,
// since it is wrapped anew. The order is that of the help text and of the list of known commands,
// and the first row is what RuleOf falls back on.
const std::array<CommandRule, 6> kCommands = {{
    {ToolCommand::Export, "export", "FONTFILE -o [--format] [--font] [--grid] [--scale]",
     R"(Writes the chosen fonts (both by default). bdf, pcf, psf2 and yaff hold one font a file:
for both fonts two files are written, with -header and -text inserted before the extension of
OUT (both or neither). png writes one sheet, black on white, laid out as the editor's full-font
view. -o - writes one font, or the sheet, to standard output.)"},
    {ToolCommand::Import, "import",
     "FONTFILE --from [--format] [--font] [--codes] [--by-code] [--offset] [--align] [--valign]",
     R"(Replaces glyphs of one font of FONTFILE with the glyphs of FILE, matched by their
characters through code page 865 where FILE says what its glyphs are (a Unicode table or label,
an ISO 8859, ISO 10646, KOI8 or other named character set), by their position otherwise or with
--by-code. A glyph at a control code of a named character set is skipped, and codes FILE has no
character for keep their glyphs. FILE is bdf, pcf, psf (1 or 2), yaff (any of them may be
gzip-compressed) or a png sheet as export writes it. --font: default the font a file written
by kaldir-font came from, else header for 12 x 8 cells, else text. --valign fit (the default;
baseline with --offset) starts from the baseline that moves the fewest glyphs and moves each
other glyph by the fewest rows that keep its ink in the cell; the report names every glyph moved
or cropped. Only the chosen codes of the chosen font change; FONTFILE is replaced safely.)"},
    {ToolCommand::Show, "show", "FONTFILE [--font] [--all] [CODES...]",
     R"(Prints glyphs with block characters. CODES as for --codes; none means all 256. --all
prints every glyph of the chosen fonts in a stable form with its undrawn bits, and the bytes
past the fonts, for git's textconv: `git config diff.kaldir.textconv "kaldir-font show --all"`.)"},
    {ToolCommand::Render, "render",
     "FONTFILE --font (-o | --terminal) [--scale] [--grid] [--width] [--blocks] "
     "(TEXT... | --file)",
     R"(Sets text in the font as the fax module prints a line: character by character through
code page 865, cells edge to edge, one line of the picture for each line of TEXTFILE (the words
of TEXT joined by spaces make one line), to a PNG (-o, a .png name or -) or the terminal. A
character outside the code page shows the glyph of 0x3F (?), with a warning naming it.)"},
    {ToolCommand::Diff, "diff", "A.FNT B.FNT [--font] [--all-bits] [-o] [--scale]",
     R"(Lists the codes whose glyphs differ, each with the glyphs of A and B side by side and
the changed pixels marked (+ ink added, - ink removed); -o writes them as a PNG, kept ink black,
added green, removed red. Exit status 0 when the fonts are the same, 1 when they differ, 2 on
trouble.)"},
    {ToolCommand::New, "new", "FONTFILE",
     "Writes an all-zero font file; an existing file is not replaced."},
}};

}  // namespace

std::string OptionRule::Shown(ToolCommand command) const {
  // The braces make a string of two characters; with parentheses the '-' would be read as a count
  // of 45. The short name is preferred to keep the synopsis short.
  std::string shown = Short != 0 ? std::string{'-', Short} : std::string(Long);
  if (TakesValue()) {
    shown += ' ';
    // The value may depend on the command: --output is shown as `-o OUT.png` for render and `-o
    // DIFF.png` for diff. Options without such a function show their general word.
    shown += ValueFor != nullptr ? ValueFor(command) : std::string(Value);
  }
  return shown;
}

std::string OptionRule::Names() const {
  // Both names for the option list, such as `-o, --output`.
  return Short != 0 ? std::string{'-', Short} + ", " + std::string(Long) : std::string(Long);
}

std::span<const OptionRule> OptionTable() { return kOptions; }

// Right only while the rows of kOptions keep the order of the enumerators.
const OptionRule& RuleOf(OptionId id) { return kOptions[static_cast<std::size_t>(id)]; }

std::span<const CommandRule> CommandTable() { return kCommands; }

const CommandRule* CommandNamed(std::string_view name) {
  for (const CommandRule& command : kCommands) {
    // Compared as written, so `Export` is unknown although the values of --font may be in any
    // case. The pointer leads into the constant table and needs no owner.
    if (command.Name == name) return &command;
  }
  return nullptr;
}

const CommandRule& RuleOf(ToolCommand command) {
  for (const CommandRule& rule : kCommands) {
    if (rule.Command == command) return rule;
  }
  // Reached for Help and Version, which have no row: they get export's, so a caller should pass a
  // command from the table.
  return kCommands[0];
}

std::string OptionsOf(ToolCommand command) {
  std::string list;
  for (const OptionRule& option : kOptions) {
    // --help is left out because each command accepts it. For new nothing else remains, and the
    // empty list makes the callers say that it takes no options.
    if (!option.AcceptedBy(command) || option.Id == OptionId::Help) continue;
    if (!list.empty()) list += ", ";
    list += option.Short != 0 ? std::string{'-', option.Short} : std::string(option.Long);
  }
  return list;
}

// Reads a whole number, decimal or with 0x, and gives nothing unless the entire text belongs to
// it. A leading zero does not mean octal: `010` is 10.
std::optional<long> ParseInteger(std::string_view text) {
  bool negative = false;
  // The sign comes off first because std::from_chars accepts no +, and because it stands before
  // the prefix: `-0x10` is -16.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // std::from_chars does not skip a 0x, so it is removed here. At least one character must follow:
  // `0x` alone is read in base 10, stops at the x and is refused below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The error covers text without digits and numbers too large for a long; the end test refuses
  // anything left over, as in `12x`.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace kaldir::options
