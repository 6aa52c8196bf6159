/*
 * Judges a parsed command line as a whole and answers with the first mistake found, or Done.
 * CheckToolArgs sends a command to its own function, which reads the stored values together with
 * ToolArgs::Has, since a default such as Scale 1 does not show whether the option was given. It
 * has to run after ParseToolArgs, and it writes one field: export's Format, when --format left it
 * open. Names are judged by their text alone; no file is opened here.
 */
#include "convert/command_line.hpp"

// The checks of a whole command line, after each option has been read: what each command
// needs, which options only work together, and the format an output's name gives.
namespace kaldir {

namespace {

UsageError Usage(std::string message) { return UsageError{std::move(message)}; }

bool IsPngName(std::string_view name) {
  // A name such as a.png.gz is refused whatever extension ExtensionOf finds in it.
  return ExtensionOf(name) == "png" && !std::string_view(name).ends_with(".gz");
}

// Why an output's name gives export no format.
std::string NoFormatFor(const std::string& output) {
  const std::string writes = WritableFormats();
  // The cases go from special to general: standard output has no name to read a format from, .fnt
  // and the foreign extensions get a reason of their own, and the last message serves the rest.
  if (IsStandardOutput(output)) {
    return "export to standard output needs --format (" + writes + ")";
  }
  const std::string extension = ExtensionOf(output);
  if (extension == "fnt") {
    return output + " would be a font file; export writes " + writes +
           " (copy the font file to make another)";
  }
  const std::string_view foreign = ForeignTypeOfExtension(extension);
  if (!foreign.empty()) {
    return "." + extension + " is " + std::string(foreign) +
           ", which kaldir-font does not write; export writes " + writes;
  }
  return "export needs --format (" + writes + "): the name of OUT does not say";
}

Result<Done, UsageError> CheckExport(ToolArgs& args) {
  if (args.Output.empty()) return Usage("export needs -o OUT");
  // Has to come before the tests below, which compare Format. A given --format wins over the name:
  // `--format bdf -o a.png` stays bdf.
  if (!args.Format) args.Format = FormatOfName(args.Output);
  if (!args.Format) return Usage(NoFormatFor(args.Output));
  if ((args.Has(OptionId::Grid) || args.Has(OptionId::Scale)) && args.Format != FontFormat::Png) {
    return Usage("--grid and --scale are for png");
  }
  // An absent --font counts as both fonts, which take two files in each format but png, where one
  // sheet holds them.
  if (IsStandardOutput(args.Output) && args.Format != FontFormat::Png &&
      args.Font.value_or(FontChoice::Both) == FontChoice::Both) {
    return Usage("standard output takes one font: add --font header or --font text");
  }
  return Done{};
}

Result<Done, UsageError> CheckImport(const ToolArgs& args) {
  if (args.From.empty()) return Usage("import needs --from FILE");
  return Done{};
}

Result<Done, UsageError> CheckRender(const ToolArgs& args) {
  if (!args.Font) return Usage("render needs --font header or --font text");
  // Two bools are compared: they are equal when -o and --terminal are both given or both left out.
  if (args.Terminal == !args.Output.empty()) {
    return Usage("render needs either -o OUT.png or --terminal");
  }
  if (!args.Output.empty() && !IsStandardOutput(args.Output) && !IsPngName(args.Output)) {
    return Usage(
        "render writes PNG pictures: -o takes a name ending in .png, or - for "
        "standard output, not '" +
        args.Output + "'");
  }
  if (args.Terminal && (args.Has(OptionId::Grid) || args.Has(OptionId::Scale))) {
    return Usage("--grid and --scale are for a png");
  }
  if (!args.Terminal && (args.Has(OptionId::Width) || args.Has(OptionId::Blocks))) {
    return Usage("--width and --blocks are for --terminal");
  }
  // Equal again means both or neither: words on the command line and --file exclude each other.
  if (args.Words.empty() == args.TextFile.empty()) {
    return Usage("render needs either TEXT or --file TEXTFILE");
  }
  return Done{};
}

Result<Done, UsageError> CheckDiff(const ToolArgs& args) {
  if (!args.Output.empty() && !IsStandardOutput(args.Output) && !IsPngName(args.Output)) {
    return Usage(
        "diff writes a PNG picture: -o takes a name ending in .png, or - for standard "
        "output, not '" +
        args.Output + "'");
  }
  if (args.Output.empty() && args.Has(OptionId::Scale)) {
    return Usage("--scale is for the picture of -o DIFF.png");
  }
  return Done{};
}

}  // namespace

Result<Done, UsageError> CheckToolArgs(ToolArgs& args) {
  switch (args.Command) {
    case ToolCommand::Export:
      return CheckExport(args);
    case ToolCommand::Import:
      return CheckImport(args);
    case ToolCommand::Render:
      return CheckRender(args);
    case ToolCommand::Diff:
      return CheckDiff(args);
    case ToolCommand::Show:
      if (args.All && !args.Codes.empty()) {
        return Usage("show --all prints every code: give CODES or --all");
      }
      return Done{};
    case ToolCommand::New:
    case ToolCommand::Help:
    case ToolCommand::Version:
      return Done{};
  }
  return Done{};
}

}  // namespace kaldir
