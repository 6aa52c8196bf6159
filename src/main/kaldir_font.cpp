#include <iostream>
#include <string>
#include <vector>

#include "convert/font_tool.hpp"
#include "host/posix_file_system.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  kaldir::PosixFileSystem host;
  return kaldir::RunFontTool(host, args, std::cout, std::cerr);
}
