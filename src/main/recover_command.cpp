/*
 * Finds the kept copy for a folder, checks that it has the size of a font and writes it to a new
 * file. The steps run in that order and a failure ends the command with one line and an exit code,
 * so nothing is written before a whole font is in memory. The kept copies are only listed and read
 * here.
 */
#include "main/recover_command.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include "font/font_image.hpp"
#include "frontend/recovery_store.hpp"
#include "host/safe_save.hpp"
#include "host/whole_transfer.hpp"
#include "main/window_command_line.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

// Writes `bytes` to the new file `output` with the safe replacement of a save.
HostStatus WriteNewFile(HostFileSystem& host, const fs::path& output,
                        std::span<const uint8_t> bytes) {
  // Links are followed first, so the save works on the file the path leads to; Exclusive makes an
  // existing file there a failure.
  const HostResult<fs::path> target = FollowLinks(host, output);
  if (!target) return target.Error();
  uint32_t serial = 0;
  return SaveWhole(host, *target, bytes, serial,
                   SaveRules{.Exclusive = true, .InPlace = false, .LockedFolders = false});
}

}  // namespace

int RecoverCopy(HostFileSystem& host, const fs::path& folder, const fs::path& output,
                const std::optional<fs::path>& recoveryFolder, Console& console) {
  const auto say = [&console](const std::string& line) {
    console.WriteError("kaldir: " + line + "\n");
  };
  const HostResult<HostFileInfo> info = host.Stat(folder);
  if (!info || info->Type != HostFileType::Folder) {
    say(folder.string() + ": " +
        (info                    ? std::string("not a folder")
         : info.Code() == ENOENT ? std::string("no such folder")
                                 : info.Error().Message()));
    return kWindowUsageExit;
  }
  // The store is asked by the real path, as the window program does when it keeps copies, so a
  // link to the folder finds the same ones.
  const HostResult<fs::path> real = host.RealPath(folder);
  if (!real) {
    say(folder.string() + ": " + real.Error().Message());
    return kWindowUsageExit;
  }
  if (!recoveryFolder) {
    say("no copy can be found: neither XDG_STATE_HOME nor HOME is an absolute path");
    return kRecoverFailedExit;
  }
  RecoveryStore store(host, *recoveryFolder, *real);
  const std::vector<RecoveryStore::Listed> copies = store.List();
  if (copies.empty()) {
    say("no copy of changes not saved in " + real->string() + " is kept in " +
        recoveryFolder->string());
    return kRecoverFailedExit;
  }
  const RecoveryStore::Listed* chosen = &copies.front();
  for (const RecoveryStore::Listed& copy : copies) {
    if (!copy.Owned) {
      chosen = &copy;
      break;
    }
  }
  // One byte over the font size is let through, so a file of 16385 bytes is read and then turned
  // down by the size check; a longer one already fails in ReadWholeFile with EFBIG.
  const HostResult<std::vector<uint8_t>> font =
      ReadWholeFile(host, chosen->Path, kFontImageSize + 1);
  if (!font || font->size() != kFontImageSize) {
    say(chosen->Path.string() + ": " +
        (!font ? font.Error().Message() : std::string("not a font file of 16384 bytes")));
    return kRecoverFailedExit;
  }
  if (const HostStatus written = WriteNewFile(host, output, *font); !written) {
    say(output.string() + ": " + written.Error().Message());
    return kRecoverFailedExit;
  }
  std::string note;
  if (chosen->Owned) note = "; a kaldir running there still keeps it up to date";
  std::size_t others = 0;
  std::size_t running = 0;
  // With one owned copy and two free ones, a free one is chosen, which leaves others at 1 and
  // running at 1. When the chosen copy is owned, all of them are, so others stays 0.
  for (const RecoveryStore::Listed& copy : copies) {
    if (&copy == chosen) continue;
    ++(copy.Owned ? running : others);
  }
  if (others > 0) {
    note += "; " + std::to_string(others) + " more kept, which kaldir " + real->string() +
            " offers at its start";
  }
  if (running > 0) {
    note += "; " + std::to_string(running) + " more kept by a kaldir running there";
  }
  say("the changes not saved in " + real->string() + " are written to " + output.string() +
      " (the copy " + chosen->Path.string() + " stays)" + note);
  return 0;
}

}  // namespace kaldir
