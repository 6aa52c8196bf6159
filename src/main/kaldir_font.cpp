/*
 * Runs the font tool on the host's files and the standard streams, with the tool's result as the
 * exit code; the terminal width is looked up once and handed over with them.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "convert/font_tool.hpp"
#include "host/posix_file_system.hpp"

namespace {

// The width of the terminal standard output goes to, else what COLUMNS says, if anything.
std::optional<int> TerminalColumns() {
  winsize size{};
  if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0) {
    return size.ws_col;
  }
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long value = std::strtol(columns, &end, 10);
    // The whole text must be a number from 1 to 10000: "80" gives 80, while "", "80x", "0" and
    // "10001" give no width.
    if (end != columns && *end == '\0' && value > 0 && value <= 10000) {
      return static_cast<int>(value);
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  kaldir::PosixFileSystem host;
  return kaldir::RunFontTool(
      args, kaldir::ToolContext{host, std::cin, std::cout, std::cerr, TerminalColumns()});
}
