/*
 * Sends console text either to the process's standard streams or into strings in memory; in both
 * cases error text passes through EscapeControls first, while ordinary output is written
 * unchanged.
 */
#include "dos/console.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "util/control_escapes.hpp"

namespace kaldir {

bool StdConsole::Write(std::string_view utf8) {
  const std::size_t written = std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  // fwrite may leave text in the buffer, so a failed write can show up only at the flush.
  return written == utf8.size() && std::fflush(stdout) == 0;
}

void StdConsole::WriteError(std::string_view utf8) {
  const std::string shown = EscapeControls(utf8);
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
}

bool StdConsole::IsTerminal() const { return isatty(STDOUT_FILENO) == 1; }

bool MemoryConsole::Write(std::string_view utf8) {
  if (FailWrites) return false;
  Output.append(utf8);
  return true;
}

void MemoryConsole::WriteError(std::string_view utf8) { Errors.append(EscapeControls(utf8)); }

}  // namespace kaldir
