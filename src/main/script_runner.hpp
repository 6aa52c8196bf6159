#pragma once

#include <istream>
#include <string>
#include <vector>

#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "frontend/script_stream.hpp"

namespace kaldir {

// The DOS form of the running program's path by the drives of `fileSystem`; when no drive
// shows it, its bare file name in the root of the current drive (the program then takes that
// root as its folder).
std::string DefaultProgramPath(const DosFileSystem& fileSystem);
// Makes the process's working directory current in `fileSystem` when a drive shows it, and
// leaves the current drive's root current otherwise.
void EnterWorkingDir(DosFileSystem& fileSystem);

// Exit codes of the runner itself; otherwise it ends with the program's own exit code.
inline constexpr int kRunnerUsageExit = 2;      // bad usage or a script error
inline constexpr int kRunnerOutOfKeysExit = 3;  // the script ran out while the program waited
inline constexpr int kRunnerPictureFailExit =
    4;  // a picture (shot:, dump:, record:) could not be written

// The headless front-end:
//   kaldir-script [--drive LETTER=HOSTDIR]... [--program DOSPATH] [--cwd DOSPATH]
//                 [--adapter vga|ega|none] SCRIPT
// `args` are the arguments after the program name; a SCRIPT of "-" is read from `standardInput`.
// The script is read as the program consumes its keys; one that can be read twice (a regular
// file) is checked whole first, so that a fault in it stops the runner before the program
// starts.
// The program's console text goes to `console`'s output, the runner's own messages to its error
// stream. Relative picture file names are taken from the working directory at the call. Pictures
// that the script asks for after the program has ended are saved at the end and show the last
// graphics screen. The process's working directory, which the program changes while it runs, is
// restored.
int RunScriptRunner(const std::vector<std::string>& args, Console& console,
                    ScriptStream& standardInput);
// The same with standard input from a stream (in-process runs).
int RunScriptRunner(const std::vector<std::string>& args, Console& console,
                    std::istream& standardInput);

}  // namespace kaldir
