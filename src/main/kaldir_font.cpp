#include <iostream>
#include <string>
#include <vector>

#include "convert/font_tool.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kaldir::RunFontTool(args, std::cout, std::cerr);
}
