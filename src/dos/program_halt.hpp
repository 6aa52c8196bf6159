#pragma once

namespace kaldir {

// Thrown by `Halt` to end a run of the program: it unwinds to the program entry, which returns
// the exit code to whoever started the run (the process's main, a test, the script runner).
struct ProgramHalt {
  int ExitCode = 0;
};

}  // namespace kaldir
