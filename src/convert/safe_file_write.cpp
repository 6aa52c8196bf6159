/*
 * Replaces a host file in two stages: PrepareFile puts the bytes and attributes into a temporary
 * file and flushes it, and Commit gives that file its final name. The shared state carries the
 * descriptor, the temporary name and the signal hold between the stages, and its Discard cleans up
 * after a failure. An unnamed temporary file stays open until Commit, while a named one is closed
 * by then and holds signals back instead. Character devices get no temporary file and take their
 * bytes at Commit.
 */
#include "convert/safe_file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "convert/host_input.hpp"
#include "convert/replace_file.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) { return std::strerror(error); }

sigset_t HeldSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// Clears errno first, so that a short count with errno still 0 can be told from a failed call; the
// callers then report EIO.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  errno = 0;
  return replace_file::WriteFully(fd, bytes) == bytes.size();
}

bool WriteInPlace(const fs::path& target, std::span<const uint8_t> bytes, std::string& error) {
  // Opening without O_NONBLOCK could wait for the device, as a serial line waits for its carrier.
  // The flag is taken off again below so that the writes themselves do wait.
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const bool written = WriteAll(fd, bytes);
  const int writeErrno = errno;
  if (close(fd) != 0 && written) {
    error = Reason(errno);
    return false;
  }
  if (!written) error = Reason(writeErrno != 0 ? writeErrno : EIO);
  return written;
}

// Gives an unnamed temporary file the name `name`.
int LinkUnnamed(int fd, const fs::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // The /proc entry is a symbolic link to the open file, so it must be followed. linkat never
  // replaces a name, so EEXIST is final: the second way would meet the same name.
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  // Without /proc, only a privileged process may link by descriptor.
  if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

// True for the answers of a file system (or kernel) that has no O_TMPFILE.
bool NoTmpFile(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

SignalHold::SignalHold() {
  const sigset_t held = HeldSignals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

// Restoring the saved mask, not unblocking the three signals, leaves them blocked when an
// enclosing hold or the caller had them so.
SignalHold::~SignalHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

struct PendingFile::State {
  fs::path Target;
  fs::path Folder;
  Placement How = Placement::Replace;
  int Fd = -1;
  bool Unnamed = false;
  // The temporary file's name while it has one.
  fs::path TempPath;
  uint32_t Serial = 0;
  // A character device takes its bytes at Commit, in place.
  bool InPlace = false;
  std::vector<uint8_t> InPlaceBytes;
  // Held from the moment a named temporary file exists until it is gone or renamed.
  std::unique_ptr<SignalHold> Hold;

  // Can be called again without harm, as each step leaves its field empty. The hold goes last: a
  // signal let through before the unlink could end the program with the file left behind.
  void Discard() {
    if (Fd >= 0) close(Fd);
    Fd = -1;
    if (!TempPath.empty()) unlink(TempPath.c_str());
    TempPath.clear();
    Hold.reset();
  }

  bool Fail(int failure, std::string& error) {
    error = Reason(failure);
    Discard();
    return false;
  }

  bool CommitUnnamed(std::string& error) {
    const SignalHold hold;
    if (How == Placement::Exclusive) {
      if (const int failure = LinkUnnamed(Fd, Target); failure != 0) {
        return Fail(failure, error);
      }
    } else {
      // A rename needs a name to start from, so the file first gets a temporary one. If serial 0
      // is taken, serial 1 is tried, and so on; after 100 taken names the failure is EEXIST.
      int failure = EEXIST;
      for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
        TempPath = replace_file::TemporaryName(Target, Serial++);
        failure = LinkUnnamed(Fd, TempPath);
      }
      if (failure != 0) {
        // The last name tried was not linked here and may belong to another file, so Discard must
        // not unlink it.
        TempPath.clear();
        return Fail(failure, error);
      }
      if (rename(TempPath.c_str(), Target.c_str()) != 0) return Fail(errno, error);
      TempPath.clear();
    }
    close(Fd);
    Fd = -1;
    replace_file::SyncFolder(Folder);
    return true;
  }

  bool CommitNamed(std::string& error) {
    if (How == Placement::Exclusive) {
      // link fails with EEXIST when the target has appeared since PrepareFile looked, where rename
      // would overwrite it.
      if (link(TempPath.c_str(), Target.c_str()) != 0) return Fail(errno, error);
      unlink(TempPath.c_str());
    } else if (rename(TempPath.c_str(), Target.c_str()) != 0) {
      return Fail(errno, error);
    }
    TempPath.clear();
    Discard();
    replace_file::SyncFolder(Folder);
    return true;
  }
};

PendingFile::PendingFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&&) noexcept = default;

PendingFile::~PendingFile() {
  if (state_) state_->Discard();
}

const fs::path& PendingFile::Target() const { return state_->Target; }

bool PendingFile::Renames() const { return !state_->InPlace; }

bool PendingFile::Commit(std::string& error) {
  if (state_->InPlace) return WriteInPlace(state_->Target, state_->InPlaceBytes, error);
  return state_->Unnamed ? state_->CommitUnnamed(error) : state_->CommitNamed(error);
}

std::unique_ptr<PendingFile> PrepareFile(const fs::path& path, std::span<const uint8_t> bytes,
                                         Placement placement, std::string& error,
                                         bool allowTmpFile) {
  auto state = std::make_unique<PendingFile::State>();
  state->Target = path;
  state->How = placement;
  if (const int failure = replace_file::FollowLinks(state->Target); failure != 0) {
    error = Reason(failure);
    return nullptr;
  }
  const fs::path& target = state->Target;
  state->Folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) {
    error = Reason(errno);
    return nullptr;
  }
  if (exists && placement == Placement::Exclusive) {
    error = "already exists; it is not replaced";
    return nullptr;
  }
  if (exists) {
    if (const std::string refused = RefusedKindText(HostKindOf(target)); !refused.empty()) {
      error = "is " + refused + ", not a file";
      return nullptr;
    }
    if (S_ISCHR(info.st_mode)) {
      state->InPlace = true;
      state->InPlaceBytes.assign(bytes.begin(), bytes.end());
      return std::make_unique<PendingFile>(std::move(state));
    }
    if (!S_ISREG(info.st_mode)) {
      error = "is not a regular file";
      return nullptr;
    }
    if (replace_file::RefusesWrites(target, info.st_mode)) {
      // Renaming over a file that may not be written would succeed where writing it would not;
      // a file nobody may write stays as it is even for root.
      error = Reason(EACCES);
      return nullptr;
    }
  }
  const replace_file::Attributes attributes{info.st_mode & 07777u, info.st_uid, info.st_gid};

  int fd = -1;
  if (allowTmpFile) {
    // Until the mode is set, only the owner may reach a replacement's contents.
    fd = open(state->Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
              exists ? S_IRUSR | S_IWUSR : 0666);
    if (fd < 0 && !NoTmpFile(errno)) {
      error = Reason(errno);
      return nullptr;
    }
    if (fd >= 0 && exists) {
      // Owner before mode, since changing the owner can clear the set-user-ID and set-group-ID
      // bits. A refused owner change is accepted, a refused mode change is not.
      const bool ownerKept = fchown(fd, attributes.Owner, attributes.Group) == 0;
      static_cast<void>(ownerKept);
      if (fchmod(fd, attributes.Mode) != 0) {
        error = Reason(errno);
        close(fd);
        return nullptr;
      }
    }
    state->Unnamed = fd >= 0;
  }
  if (fd < 0) {
    // Taken before the file has a name, so that no signal falls between its creation and the
    // record of it.
    state->Hold = std::make_unique<SignalHold>();
    if (const int failure = replace_file::CreateReplacement(target, exists ? &attributes : nullptr,
                                                            state->Serial, fd, state->TempPath);
        failure != 0) {
      error = Reason(failure);
      return nullptr;
    }
  }
  state->Fd = fd;
  if (!WriteAll(fd, bytes)) {
    state->Fail(errno != 0 ? errno : EIO, error);
    return nullptr;
  }
  // Must come before the rename: otherwise a crash could leave the target name on contents that
  // never reached the disk.
  if (fsync(fd) != 0) {
    state->Fail(errno, error);
    return nullptr;
  }
  // An unnamed file vanishes when its last descriptor closes, so only a named one is closed here,
  // where a late write error can still stop the replacement.
  if (!state->Unnamed) {
    const int closing = close(fd);
    state->Fd = -1;
    if (closing != 0) {
      state->Fail(errno, error);
      return nullptr;
    }
  }
  return std::make_unique<PendingFile>(std::move(state));
}

bool WriteFileSafely(const fs::path& path, std::span<const uint8_t> bytes, std::string& error,
                     Placement placement) {
  // Declared before the pending file, so it is destroyed after it and covers the clean-up.
  const SignalHold hold;
  std::unique_ptr<PendingFile> pending = PrepareFile(path, bytes, placement, error);
  return pending != nullptr && pending->Commit(error);
}

}  // namespace kaldir
