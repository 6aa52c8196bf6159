#pragma once

#include <ostream>

#include "convert/command_line.hpp"

namespace kaldir::tool {

// `import` and `render`; exit codes as RunFontTool's.
int Import(const ToolArgs& args, std::ostream& out, std::ostream& err);
int Render(const ToolArgs& args, std::ostream& out, std::ostream& err);

}  // namespace kaldir::tool
