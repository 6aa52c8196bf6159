#pragma once

#include <filesystem>
#include <optional>

#include "dos/console.hpp"
#include "host/host_file_system.hpp"

namespace kaldir {

// Exit codes of `kaldir --recover` besides 0 (written) and kWindowUsageExit (a FOLDER that is
// not one): no copy is kept, or the copy cannot be read or FILE cannot be written.
inline constexpr int kRecoverFailedExit = 1;

// `kaldir --recover [FOLDER] -o FILE`: writes the kept copy of changes not saved in `folder` to
// `output`, a new file (an existing one is never replaced), with the safe replacement of a save;
// the copy itself stays. Of several copies it takes the first that no running program owns, else
// the first (a running program's, which it keeps up to date). `recoveryFolder` is where the
// copies are (RecoveryFolderOf), nothing when there is no such folder. What it did, or why not,
// goes to the console's error stream in one line, with the exit code as the answer.
int RecoverCopy(HostFileSystem& host, const std::filesystem::path& folder,
                const std::filesystem::path& output,
                const std::optional<std::filesystem::path>& recoveryFolder, Console& console);

}  // namespace kaldir
