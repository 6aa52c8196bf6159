#pragma once

#include <ostream>

#include "convert/command_line.hpp"
#include "host/host_file_system.hpp"

namespace kaldir::tool {

// `import` and `render` on the files of `host`; exit codes as RunFontTool's.
int Import(HostFileSystem& host, const ToolArgs& args, std::ostream& out, std::ostream& err);
int Render(HostFileSystem& host, const ToolArgs& args, std::ostream& out, std::ostream& err);

}  // namespace kaldir::tool
