/*
 * Passes the arguments, a console and standard input as a script stream to RunScriptRunner, whose
 * result is the exit code.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/console.hpp"
#include "frontend/script_stream.hpp"
#include "main/script_runner.hpp"

int main(int argc, char** argv) {
  kaldir::StdConsole console;
  kaldir::FdScriptStream standardInput(STDIN_FILENO);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kaldir::RunScriptRunner(args, console, standardInput);
}
