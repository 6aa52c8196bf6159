#pragma once

#include <ostream>
#include <span>
#include <string>

#include "host/host_file_system.hpp"

namespace kaldir {

// Runs kaldir-font with its arguments (without the program name) on the files of `host`:
// results and reports go to `out`, warnings and errors to `err`. Returns the exit code: 0 done,
// 1 bad input or a file that cannot be read or written, 2 bad usage.
int RunFontTool(HostFileSystem& host, std::span<const std::string> args, std::ostream& out,
                std::ostream& err);

}  // namespace kaldir
