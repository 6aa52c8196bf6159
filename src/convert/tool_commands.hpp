#pragma once

#include "convert/command_line.hpp"
#include "convert/font_tool.hpp"

// The commands of kaldir-font; exit codes as RunFontTool's.
namespace kaldir::tool {

int Export(const ToolArgs& args, const ToolContext& io);
int Import(const ToolArgs& args, const ToolContext& io);
int Show(const ToolArgs& args, const ToolContext& io);
int Render(const ToolArgs& args, const ToolContext& io);
int Diff(const ToolArgs& args, const ToolContext& io);
int New(const ToolArgs& args, const ToolContext& io);

}  // namespace kaldir::tool
