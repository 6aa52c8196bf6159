/*
 * Turns the arguments of a run into a ToolArgs, or into one line saying what is wrong, and
 * composes the help text from the same tables the parser reads. Help and a lone --version are
 * settled first; then args[0] names the command, which must be known before an option is read
 * because options are tested against it. TakeOption applies options as they come and may consume
 * the argument after one, while the other arguments gather as operands that TakeOperands hands out
 * once the loop is over. Rules that need the whole line are left to CheckToolArgs.
 */
#include "convert/command_line.hpp"

#include <algorithm>

#include "convert/code_page.hpp"
#include "convert/command_options.hpp"

namespace kaldir {

using options::CommandRule;
using options::OptionRule;

const std::string_view kVersion = KALDIR_VERSION;

const std::string_view kShortUsage =
    "usage: kaldir-font export|import|show|render|diff|new FONTFILE [OPTIONS]  "
    "(kaldir-font --help)";

namespace {

constexpr std::string_view kIntro =
    R"(usage: kaldir-font COMMAND FONTFILE [OPTIONS]

Converts between KALDIR's font file (16,384 bytes: the Header font, 12 x 8 pixels, and the
Text font, 20 x 16 pixels, 256 characters each) and the bitmap font formats yaff, BDF 2.1,
PCF, PSF and PNG sheets. Codes are labelled with their code page 865 characters. Names of
formats and choices may be written in any case; OUT or FILE named - is standard output or
input. Short options take their value glued or apart (-oOUT, -o OUT), long ones with = or
apart (--font=text, --font text); -- ends the options.
)";

constexpr std::string_view kOutro =
    R"(
FONTFILE must be a font file: one shorter than 16,384 bytes, or a file of another format
(BDF, PCF, PSF, yaff, PNG, gzip), is refused and left as it is; of a longer one the first
16,384 bytes are used, with a warning. A FIFO, socket or folder is refused wherever a file is
named. Exit status: 0 done, 1 bad input or a file that cannot be read or written (nothing is
written then), 2 usage error; diff: 0 same, 1 different, 2 trouble.
)";

// Limits the synopses and the command descriptions; kIntro and kOutro keep their own line breaks,
// and the lines of the option list are not wrapped.
constexpr std::size_t kUsageColumns = 96;

UsageError Usage(std::string message) { return UsageError{std::move(message)}; }

std::string KnownCommands() {
  std::string list;
  for (const CommandRule& command : options::CommandTable()) {
    if (!list.empty()) list += ", ";
    list += command.Name;
  }
  return list;
}

const OptionRule* FindLong(std::string_view name) {
  for (const OptionRule& option : options::OptionTable()) {
    // The whole name has to match, dashes and case included, so an abbreviation such as --form
    // finds nothing.
    if (option.Long == name) return &option;
  }
  return nullptr;
}

const OptionRule* FindShort(char letter) {
  for (const OptionRule& option : options::OptionTable()) {
    // Short is 0 for an option without a short form; the first test keeps a NUL letter from
    // matching such a row.
    if (option.Short != 0 && option.Short == letter) return &option;
  }
  return nullptr;
}

std::string UnknownOption(std::string_view arg, ToolCommand command) {
  const std::string takes = options::OptionsOf(command);
  const std::string_view name = options::RuleOf(command).Name;
  return "unknown option '" + std::string(arg) + "' (" + std::string(name) +
         (takes.empty() ? " takes no options)" : " takes " + takes + ")");
}

// One option of the command line and the value it was given, if any; `next` is the argument
// after it, which a value may come from.
struct OptionUse {
  const OptionRule* Rule = nullptr;
  std::string Written;  // as the user wrote its name
  std::optional<std::string> Value;
};

// Only splits and looks up; whether the command accepts the option is tested by TakeOption.
// `--font=text` gives Written `--font` and Value `text`, `-oOUT` gives `-o` and `OUT`. The
// argument must have at least two characters, because arg[1] is read; ParseToolArgs sees to that.
Result<OptionUse, UsageError> SplitOption(const std::string& arg, ToolCommand command) {
  OptionUse use;
  if (arg.starts_with("--")) {
    const std::size_t equals = arg.find('=');
    // Without a = the position is npos and substr keeps the whole argument. Only the first =
    // splits, so `--from=a=b` has the value `a=b`, and `--font=` has an empty value, which still
    // keeps the next argument from being taken.
    use.Written = arg.substr(0, equals);
    if (equals != std::string::npos) use.Value = arg.substr(equals + 1);
    use.Rule = FindLong(use.Written);
  } else {
    use.Written = arg.substr(0, 2);
    use.Rule = FindShort(arg[1]);
    // As getopt reads them: a short option's value may follow it in the same argument.
    if (use.Rule != nullptr && arg.size() > 2) {
      // Short options do not bundle: letters glued to one that takes no value make the whole
      // argument unknown.
      if (!use.Rule->TakesValue()) return Usage(UnknownOption(arg, command));
      use.Value = arg.substr(2);
    }
  }
  if (use.Rule == nullptr) return Usage(UnknownOption(use.Written, command));
  return use;
}

// Reads the option at args[i] and moves i on by one when its value is the next argument, so that
// the caller's loop skips it. Acceptance is tested before the value, so an option of another
// command is reported as such and not as lacking a value.
Result<Done, UsageError> TakeOption(ToolArgs& parsed, std::span<const std::string> args,
                                    std::size_t& i) {
  Result<OptionUse, UsageError> split = SplitOption(args[i], parsed.Command);
  if (!split) return split.Error();
  OptionUse& use = *split;
  const OptionRule& rule = *use.Rule;
  const std::string_view command = options::RuleOf(parsed.Command).Name;
  if (!rule.AcceptedBy(parsed.Command)) {
    const std::string takes = options::OptionsOf(parsed.Command);
    return Usage(std::string(command) + " does not take " + use.Written + " (" +
                 (takes.empty() ? "it takes no options" : "it takes " + takes) + ")");
  }
  if (!rule.TakesValue() && use.Value) return Usage(use.Written + " takes no value");
  if (rule.TakesValue() && !use.Value) {
    if (i + 1 >= args.size()) return Usage(use.Written + " needs a value");
    // The next argument is taken whatever it looks like, which lets `--offset -2,3` and `-o -`
    // work.
    use.Value = args[++i];
  }
  // A repeated option is applied again, and its last value stands.
  if (auto applied = rule.Apply(parsed, use.Value.value_or("")); !applied) return applied;
  // Set only after the value was accepted. It lets the checks tell `--scale 1` from no --scale,
  // which leaves the same number in Scale.
  parsed.Given.set(static_cast<std::size_t>(rule.Id));
  return Done{};
}

// Runs after the last option, so operands and options may be mixed on the line. The first operand
// is the font file for each command; the command decides whether more are a second file, codes,
// words or a mistake.
Result<Done, UsageError> TakeOperands(ToolArgs& parsed, const std::vector<std::string>& operands) {
  const ToolCommand command = parsed.Command;
  const bool diff = command == ToolCommand::Diff;
  if (operands.empty()) return Usage(diff ? "diff needs two font files" : "no FONTFILE given");
  parsed.FontFile = operands[0];
  if (diff) {
    if (operands.size() < 2) return Usage("diff needs two font files");
    parsed.OtherFile = operands[1];
    if (operands.size() > 2) return Usage("unexpected '" + operands[2] + "'");
  } else if (command == ToolCommand::Show) {
    for (std::size_t k = 1; k < operands.size(); ++k) {
      const std::optional<std::vector<uint8_t>> codes = ParseCodeList(operands[k]);
      if (!codes) {
        return Usage("'" + operands[k] + "' is not a code, a range of codes or a character");
      }
      // The codes of several operands are joined in order and repeats are kept: `A-C B` shows B
      // twice.
      parsed.Codes.insert(parsed.Codes.end(), codes->begin(), codes->end());
    }
  } else if (command == ToolCommand::Render) {
    parsed.Words.assign(operands.begin() + 1, operands.end());
  } else if (operands.size() > 1) {
    return Usage("unexpected '" + operands[1] + "'");
  }
  return Done{};
}

bool WantsHelp(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    // Arguments after -- are operands, so `render` can set the text `--help`.
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// One code: a number (65, 0x41) or a single character of code page 865, from `pos` on.
std::optional<uint8_t> ParseOneCode(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  // A leading digit means a number, so `5` is code 5, and the character 5 has to be asked for as
  // 53 or 0x35. The number runs to the next - or the end: in `0x41-0x5A` it stops at position 4,
  // where ParseCodeItem expects the -.
  if (text[pos] >= '0' && text[pos] <= '9') {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '-') ++end;
    const std::optional<long> value = options::ParseInteger(text.substr(pos, end - pos));
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    pos = end;
    return static_cast<uint8_t>(*value);
  }
  const std::optional<char32_t> ch = DecodeUtf8At(text, pos);
  if (!ch) return std::nullopt;
  const std::optional<CodeMatch> match = UnicodeToCode(*ch);
  if (!match) return std::nullopt;
  // Exact is not looked at: a second choice will do here, so » names 0xAF as ¤ does.
  return match->Code;
}

// A code or a range FIRST-LAST of them.
bool ParseCodeItem(std::string_view text, std::vector<uint8_t>& codes) {
  std::size_t pos = 0;
  // The first code is read before a - is looked for, so a - alone is the hyphen itself and not an
  // unfinished range.
  const std::optional<uint8_t> first = ParseOneCode(text, pos);
  if (!first) return false;
  uint8_t last = *first;
  if (pos < text.size()) {
    if (text[pos] != '-') return false;
    ++pos;
    const std::optional<uint8_t> to = ParseOneCode(text, pos);
    // Text after the range and a range running backwards are refused: `Z-A` gives nothing, `A-A`
    // one code.
    if (!to || pos != text.size() || *to < *first) return false;
    last = *to;
  }
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never pass a last code of
  // 255.
  for (int code = *first; code <= last; ++code) codes.push_back(static_cast<uint8_t>(code));
  return true;
}

// The words of a synopsis, a bracketed group counting as one word: "[--font header|text]".
std::vector<std::string> SynopsisWords(const std::string& text) {
  // Starts with one empty word so that back() is valid from the first character on.
  std::vector<std::string> words(1);
  int depth = 0;
  for (char ch : text) {
    // A blank inside brackets stays in the word, so `(TEXT... | --file)` is never broken across
    // lines. Several blanks in a row start only one new word.
    if (ch == ' ' && depth == 0) {
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    if (ch == '[' || ch == '(') ++depth;
    if (ch == ']' || ch == ')') --depth;
    words.back().push_back(ch);
  }
  return words;
}

// Breaks a synopsis into lines of at most kUsageColumns, continued lines indented by `indent`.
std::string WrapSynopsis(const std::string& synopsis, std::size_t indent) {
  std::string out;
  // Counts the two blanks that FullUsage writes before the synopsis.
  std::size_t column = 2;
  for (const std::string& word : SynopsisWords(synopsis)) {
    // The 1 is the blank before the word. A word too long for a line is kept whole and runs past
    // the limit.
    if (!out.empty() && column + 1 + word.size() > kUsageColumns) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (!out.empty()) {
      out += " ";
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

// The words of `text` (line breaks are blanks) in lines of at most kUsageColumns, each
// indented by `indent`.
std::string WrapText(std::string_view text, std::size_t indent) {
  std::string out;
  std::string line;
  std::size_t columns = 0;
  auto flush = [&] {
    // An empty line writes nothing, so the flush after the loop adds no blank line for an empty
    // text.
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    line.clear();
    columns = 0;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(" \n", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // Columns, not bytes: a character of several UTF-8 bytes takes one.
    const auto wordColumns =
        static_cast<std::size_t>(std::count_if(word.begin(), word.end(), [](char ch) {
          // The later bytes of a UTF-8 character have the form 10xxxxxx and are left out: Å is
          // 0xC3 0x85 and counts as one.
          return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        }));
    // With an indent of 6 a line has room for 90 columns of words and blanks.
    if (!line.empty() && indent + columns + 1 + wordColumns > kUsageColumns) flush();
    if (!line.empty()) {
      line += " ";
      ++columns;
    }
    line += word;
    columns += wordColumns;
    pos = end;
  }
  flush();
  return out;
}

// A command's synopsis with each option name followed by the value it takes.
std::string Synopsis(const CommandRule& command) {
  std::string out = "kaldir-font " + std::string(command.Name) + " ";
  const std::string_view text = command.Synopsis;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A - starts an option name only at the beginning or after a blank or an opening bracket;
    // elsewhere it is copied like other characters.
    const bool startsName = text[pos] == '-' && (pos == 0 || text[pos - 1] == ' ' ||
                                                 text[pos - 1] == '[' || text[pos - 1] == '(');
    if (!startsName) {
      out.push_back(text[pos++]);
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && (text[end] == '-' || (text[end] >= 'a' && text[end] <= 'z'))) {
      ++end;
    }
    const std::string_view name = text.substr(pos, end - pos);
    // Two characters are a short name such as -o, anything else is looked up as a long one. A name
    // in neither form is copied as it stands; a known one gets its value, so `[--scale]` becomes
    // `[--scale N]`.
    const OptionRule* rule = name.size() == 2 ? FindShort(name[1]) : FindLong(name);
    out += rule != nullptr ? rule->Shown(command.Command) : std::string(name);
    pos = end;
  }
  // 15 is the two blanks before the synopsis, the 12 characters of `kaldir-font ` and the blank
  // after the command's name. For export that makes 21, the column where FONTFILE starts, so
  // continued lines stand under it.
  return WrapSynopsis(out, 15 + command.Name.size());
}

}  // namespace

bool IsStandardOutput(std::string_view output) {
  // Only the spelling counts: another path that leads to the same stream is not recognised.
  return output == "-" || output == "/dev/stdout" || output == "/dev/fd/1" ||
         output == "/proc/self/fd/1";
}

bool IsStandardInput(std::string_view input) {
  return input == "-" || input == "/dev/stdin" || input == "/dev/fd/0" ||
         input == "/proc/self/fd/0";
}

std::optional<std::vector<uint8_t>> ParseCodeList(std::string_view text) {
  // A comma alone is the comma's code; otherwise commas separate the items.
  if (text == ",") return std::vector<uint8_t>{','};
  std::vector<uint8_t> codes;
  std::size_t start = 0;
  // The = lets an empty item at the end be tried and refused, so an empty text and `A,` give
  // nothing. After the last item start is size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    // One bad item voids the whole list, including the codes already read.
    if (!ParseCodeItem(text.substr(start, comma - start), codes)) return std::nullopt;
    start = comma + 1;
  }
  return codes;
}

std::string FullUsage() {
  std::string usage(kIntro);
  for (const CommandRule& command : options::CommandTable()) {
    usage += "\n  ";
    usage += Synopsis(command);
    usage += '\n';
    usage += WrapText(command.About, 6);
  }
  usage +=
      "\n  kaldir-font --help | --version\n      Prints this text, or the version.\n\nOptions:\n";
  for (const OptionRule& option : options::OptionTable()) {
    // These two were covered by the line just above the option list.
    if (option.Id == OptionId::Help || option.Id == OptionId::Version) continue;
    std::string names = option.Names();
    if (option.TakesValue()) {
      names += ' ';
      names += option.Value;
    }
    std::string commands;
    for (const CommandRule& command : options::CommandTable()) {
      // The same test decides in TakeOption, so the commands listed here are the ones that accept
      // the option.
      if (option.AcceptedBy(command.Command)) {
        commands += (commands.empty() ? "" : ", ") + std::string(command.Name);
      }
    }
    usage += "  " + names + "\n      " + std::string(option.Help) + " (" + commands + ")\n";
  }
  usage += kOutro;
  return usage;
}

Result<ToolArgs, UsageError> ParseToolArgs(std::span<const std::string> args) {
  // A default ToolArgs has the command Help. Testing this first lets --help win over a mistake
  // elsewhere on the line.
  if (WantsHelp(args)) return ToolArgs{};
  // Only a lone --version asks for the version; in `export --version` it is read as an option of
  // export.
  if (args.size() == 1 && args[0] == "--version") {
    ToolArgs version;
    version.Command = ToolCommand::Version;
    return version;
  }
  if (args.empty()) return Usage("no command given");
  const CommandRule* command = options::CommandNamed(args[0]);
  if (command == nullptr) {
    return Usage("unknown command '" + args[0] + "' (known: " + KnownCommands() + ")");
  }
  ToolArgs parsed;
  parsed.Command = command->Command;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone - has one character and so becomes an operand.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (auto taken = TakeOption(parsed, args, i); !taken) {
      return taken.Error();
    }
  }
  if (auto taken = TakeOperands(parsed, operands); !taken) return taken.Error();
  return parsed;
}

}  // namespace kaldir
