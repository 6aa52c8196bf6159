#include <iostream>
#include <string>
#include <vector>

#include "main/script_runner.hpp"
#include "dos/console.hpp"

int main(int argc, char** argv) {
  kaldir::StdConsole console;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kaldir::RunScriptRunner(args, console, std::cin);
}
