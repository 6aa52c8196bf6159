/*
 * Runs one command line from its arguments to an exit code. The arguments are parsed, compared for
 * files that would clash, checked, and then handed to the function for the command. Results go
 * straight to the caller's output, while error text is collected during the run and passed on,
 * escaped, once it ends.
 */
#include "convert/font_tool.hpp"

#include <sstream>

#include "convert/command_line.hpp"
#include "convert/tool_commands.hpp"
#include "convert/tool_files.hpp"
#include "util/control_escapes.hpp"

namespace kaldir {

using tool::kProgram;

namespace {

// An output that is one of the run's inputs would destroy it: named as such before anything
// else is said of the command line.
bool RefusesSameFiles(HostFileSystem& host, const ToolArgs& args, std::ostream& err) {
  const bool writesOutput = args.Command == ToolCommand::Export ||
                            args.Command == ToolCommand::Render ||
                            args.Command == ToolCommand::Diff;
  if (writesOutput && !args.Output.empty() && !IsStandardOutput(args.Output)) {
    // An empty name means the input was not given and is skipped; the first input that matches
    // decides the message.
    for (const std::string* input : {&args.FontFile, &args.OtherFile, &args.TextFile}) {
      if (input->empty() || !tool::SameFile(host, args.Output, *input)) continue;
      // Comparing addresses, not names, tells the text file's slot from the two font file slots,
      // even if they hold equal names.
      const bool fontFile = input != &args.TextFile;
      err << kProgram << args.Output << " is the " << (fontFile ? "font file " : "text file ")
          << *input << " itself; nothing is written\n";
      return true;
    }
  }
  if (args.Command == ToolCommand::Import && !IsStandardInput(args.From) &&
      tool::SameFile(host, args.From, args.FontFile)) {
    err << kProgram << args.From << " is the font file itself; --from names the font to import\n";
    return true;
  }
  return false;
}

int Run(const ToolArgs& args, const ToolContext& io) {
  switch (args.Command) {
    case ToolCommand::Help:
      io.Out << FullUsage();
      return 0;
    case ToolCommand::Version:
      io.Out << "kaldir-font " << kVersion << "\n";
      return 0;
    case ToolCommand::Export:
      return tool::Export(args, io);
    case ToolCommand::Import:
      return tool::Import(args, io);
    case ToolCommand::Show:
      return tool::Show(args, io);
    case ToolCommand::Render:
      return tool::Render(args, io);
    case ToolCommand::Diff:
      return tool::Diff(args, io);
    case ToolCommand::New:
      return tool::New(args, io);
  }
  // Reached only when the command matches none of the cases, and answered with the exit code for
  // bad usage.
  return 2;
}

// RefusesSameFiles runs on arguments that are parsed but not yet checked, so it must cope with
// operands that are still empty.
int RunChecked(std::span<const std::string> args, const ToolContext& io) {
  Result<ToolArgs, UsageError> parsed = ParseToolArgs(args);
  if (parsed) {
    if (RefusesSameFiles(io.Host, *parsed, io.Err))
      return parsed->Command == ToolCommand::Diff ? 2 : 1;
    // Storing the check's error in the parse result lets the block below report both kinds of
    // failure with the short usage.
    if (auto checked = CheckToolArgs(*parsed); !checked) parsed = checked.Error();
  }
  if (!parsed) {
    io.Err << kProgram << parsed.Error().Message << "\n" << kShortUsage << "\n";
    return 2;
  }
  return Run(*parsed, io);
}

}  // namespace

int RunFontTool(std::span<const std::string> args, const ToolContext& streams) {
  // The messages quote names and lines the user gave: what they hold that a terminal would act
  // on is shown escaped.
  std::ostringstream errors;
  // Only the error stream is replaced; the other members still refer to the caller's streams and
  // host. Messages therefore reach the caller after everything the command wrote to its output.
  const ToolContext io{streams.Host, streams.In, streams.Out, errors, streams.TerminalColumns};
  const int exitCode = RunChecked(args, io);
  streams.Err << EscapeControls(errors.str());
  return exitCode;
}

int RunFontTool(HostFileSystem& host, std::span<const std::string> args, std::ostream& out,
                std::ostream& err) {
  std::istringstream nothing;
  return RunFontTool(args, ToolContext{host, nothing, out, err, std::nullopt});
}

}  // namespace kaldir
