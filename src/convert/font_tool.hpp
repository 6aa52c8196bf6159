#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "host/host_file_system.hpp"

namespace kaldir {

// Where a run of kaldir-font reads and writes: the files of the host, standard input (for
// `--from -` and `render --file -`), results and reports, warnings and errors; and the width of
// the terminal standard output goes to, when it is one that says.
struct ToolContext {
  HostFileSystem& Host;
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
  std::optional<int> TerminalColumns;
};

// Runs kaldir-font with its arguments (without the program name). Returns the exit code: 0
// done, 1 bad input or a file that cannot be read or written, 2 bad usage; for `diff`, 0 the
// same, 1 different, 2 trouble.
int RunFontTool(std::span<const std::string> args, const ToolContext& streams);

// The same on the files of `host`, with an empty standard input and no terminal.
int RunFontTool(HostFileSystem& host, std::span<const std::string> args, std::ostream& out,
                std::ostream& err);

}  // namespace kaldir
