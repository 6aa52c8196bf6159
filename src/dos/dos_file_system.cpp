#include "dos/dos_file_system.hpp"

#include <algorithm>

#include "host/posix_file_system.hpp"
#include "util/pc_charset.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace fs = std::filesystem;

namespace {

constexpr int kNoDrive = -1;

int DriveIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return kNoDrive;
}

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

// The PC form of a host name, when it has one that turns back into the same host name and can
// stand as one name of a DOS path.
std::optional<std::string> HostNameToPc(const std::string& hostName) {
  std::optional<std::string> pc = Utf8ToPc(hostName);
  // The round trip rejects names whose conversion loses something, since the PC form would then
  // lead to another host name.
  if (!pc || PcToUtf8(*pc) != hostName) return std::nullopt;
  if (pc->find_first_of("\\/") != std::string::npos) return std::nullopt;
  if (pc->find('\0') != std::string::npos) return std::nullopt;
  return pc;
}

// The names of a path, without the empty ones between doubled separators.
std::vector<std::string_view> SplitNames(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The host name in `folder` that a typed PC name stands for: the name exactly as typed when it
// exists, else the first name in byte order that equals it after upper-casing.
std::optional<std::string> MatchName(HostFileSystem& host, const fs::path& folder,
                                     std::string_view pcName) {
  const std::string exact = PcToUtf8(pcName);
  if (host.LinkStat(folder / exact).Ok()) return exact;

  HostResult<std::vector<std::string>> hostNames = host.ListFolder(folder);
  if (!hostNames) return std::nullopt;
  // Sorting makes the choice independent of the order the host lists names in. With "Readme" and
  // "readme" present, a typed "README" gives "Readme", as R sorts before r.
  std::sort(hostNames->begin(), hostNames->end());
  const std::string wanted = UpCaseBytes(std::string(pcName));
  for (const std::string& hostName : *hostNames) {
    const std::optional<std::string> pc = HostNameToPc(hostName);
    if (pc && UpCaseBytes(*pc) == wanted) return hostName;
  }
  return std::nullopt;
}

bool IsFolder(HostFileSystem& host, const fs::path& path) {
  const HostResult<HostFileInfo> info = host.Stat(path);
  return info && info->Type == HostFileType::Folder;
}

// The path made absolute from the host's current directory, without "." and "..".
std::optional<fs::path> AbsoluteOnHost(HostFileSystem& host, const fs::path& path) {
  if (path.is_absolute()) return path.lexically_normal();
  const HostResult<fs::path> current = host.CurrentDir();
  if (!current) return std::nullopt;
  // This works on the text alone: symbolic links are not resolved here.
  return (*current / path).lexically_normal();
}

// The path with the links of its longest existing beginning resolved, the rest kept as written.
std::optional<fs::path> WeaklyCanonical(HostFileSystem& host, const fs::path& absolute) {
  fs::path rest;
  // Moves names from the end of `head` to the front of `rest` until the host can resolve `head`.
  // For /a/b/c with only /a existing, `rest` becomes "c", then "b/c", and is joined to the real
  // path of /a. The root test ends the loop, because the parent of the root is the root again.
  for (fs::path head = absolute;; head = head.parent_path()) {
    if (const HostResult<fs::path> real = host.RealPath(head)) {
      return rest.empty() ? *real : (*real / rest).lexically_normal();
    }
    if (head == head.root_path() || head.empty()) return std::nullopt;
    rest = rest.empty() ? head.filename() : head.filename() / rest;
  }
}

// The root counts as a part, so /a/b gives 3. An empty part from a trailing slash does not count.
// The result serves to compare depths.
std::size_t CountNames(const fs::path& path) {
  std::size_t count = 0;
  for (const fs::path& part : path) count += part.empty() ? 0 : 1;
  return count;
}

// The names of an absolute path below `root`, when `root` holds it.
std::optional<std::vector<std::string>> NamesBelow(const fs::path& root, const fs::path& path) {
  std::vector<std::string> rootParts;
  std::vector<std::string> pathParts;
  for (const fs::path& part : root) {
    if (!part.empty()) rootParts.push_back(part.string());
  }
  for (const fs::path& part : path) {
    if (!part.empty()) pathParts.push_back(part.string());
  }
  // Whole names are compared, not characters, so /a/b holds /a/b/c but not /a/bc. A path equal to
  // the root gives an empty list.
  if (pathParts.size() < rootParts.size() ||
      !std::equal(rootParts.begin(), rootParts.end(), pathParts.begin())) {
    return std::nullopt;
  }
  return std::vector<std::string>(pathParts.begin() + static_cast<std::ptrdiff_t>(rootParts.size()),
                                  pathParts.end());
}

}  // namespace

// host_ points into ownHost_, so ownHost_ has to be declared ahead of host_: members are
// initialised in declaration order.
DosFileSystem::DosFileSystem()
    : ownHost_(std::make_shared<PosixFileSystem>()), host_(ownHost_.get()) {
  MapDrive('C', "/");
}

// The host is borrowed here and must outlive this object.
DosFileSystem::DosFileSystem(HostFileSystem& host) : host_(&host) { MapDrive('C', "/"); }

// Leaves no current drive, so paths without a drive letter fail with kInvalidDrive until MapDrive
// is called again.
void DosFileSystem::ClearDrives() {
  drives_ = {};
  currentDrive_ = kNoDrive;
}

void DosFileSystem::MapDrive(char letter, const fs::path& hostFolder) {
  const int index = DriveIndex(letter);
  if (index == kNoDrive) return;
  const fs::path root = AbsoluteOnHost(*host_, hostFolder).value_or(hostFolder);
  // Mapping a letter again replaces its folder and puts its current directory back at the root.
  // The folder is not checked for existence here.
  drives_[index] = Drive{true, root.lexically_normal(), {}};
  // The first drive mapped becomes the current one; later ones leave it alone.
  if (currentDrive_ == kNoDrive) currentDrive_ = index;
}

bool DosFileSystem::HasDrive(char letter) const {
  const int index = DriveIndex(letter);
  return index != kNoDrive && drives_[index].Mapped;
}

char DosFileSystem::CurrentDrive() const {
  return currentDrive_ == kNoDrive ? '\0' : static_cast<char>('A' + currentDrive_);
}

// `drive` must be a valid index. The names are host names as Locate matched them, not PC names.
fs::path DosFileSystem::HostPathOf(int drive, const std::vector<std::string>& names) const {
  fs::path path = drives_[drive].HostRoot;
  for (const std::string& name : names) path /= name;
  return path;
}

// Resolves `dosPath` into `location`, which is written only on success. `want` governs the last
// name: it must be a folder, must exist, or may be new. All names before it must be existing
// folders, even when a ".." follows, so "NOPE\.." fails if NOPE is missing.
uint16_t DosFileSystem::Locate(std::string_view dosPath, Want want, Location& location) const {
  int drive = currentDrive_;
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' && DriveIndex(rest[0]) != kNoDrive) {
    drive = DriveIndex(rest[0]);
    rest.remove_prefix(2);
  }
  if (drive == kNoDrive || !drives_[drive].Mapped) return dos_error::kInvalidDrive;
  // A DOS path ends at its first NUL; a host call would quietly cut the name there.
  if (rest.find('\0') != std::string_view::npos) return dos_error::kPathNotFound;

  std::vector<std::string> names;
  // "C:DOS" starts at the current directory of C, "C:\DOS" at its root.
  if (rest.empty() || !IsSeparator(rest.front())) names = drives_[drive].CurrentDir;
  const std::vector<std::string_view> typed = SplitNames(rest);
  const bool endsInSeparator = !rest.empty() && IsSeparator(rest.back());

  for (std::size_t i = 0; i < typed.size(); ++i) {
    const std::string_view name = typed[i];
    if (name == ".") continue;
    if (name == "..") {
      // The parent is taken from the path itself, never from the host, so `..` cannot climb
      // out of the drive's folder even through a symbolic link.
      if (names.empty()) return dos_error::kPathNotFound;
      names.pop_back();
      continue;
    }
    const bool last = i + 1 == typed.size();
    const fs::path folder = HostPathOf(drive, names);
    const std::optional<std::string> match = MatchName(*host_, folder, name);
    // A trailing separator asks for a folder, so "FILE.TXT\" fails when FILE.TXT is an ordinary
    // file.
    if (!last || want == Want::Folder || endsInSeparator) {
      if (!match || !IsFolder(*host_, folder / *match)) return dos_error::kPathNotFound;
      names.push_back(*match);
    } else if (want == Want::Existing) {
      if (!match) return dos_error::kFileNotFound;
      names.push_back(*match);
    } else {
      // An existing match is reused, so creating "README" where "Readme" exists refers to that
      // file instead of adding a second name that differs only in case.
      names.push_back(match ? *match : PcToUtf8(name));
    }
  }
  location.Drive = drive;
  location.Names = std::move(names);
  return dos_error::kNone;
}

uint16_t DosFileSystem::ChangeDir(std::string_view dosPath) {
  if (dosPath.empty()) return dos_error::kPathNotFound;
  // A bare "D:" changes the current drive and keeps the directory that drive was in.
  if (dosPath.size() == 2 && dosPath[1] == ':' && DriveIndex(dosPath[0]) != kNoDrive) {
    const int drive = DriveIndex(dosPath[0]);
    if (!drives_[drive].Mapped) return dos_error::kInvalidDrive;
    currentDrive_ = drive;
    return dos_error::kNone;
  }
  Location location;
  const uint16_t code = Locate(dosPath, Want::Folder, location);
  if (code != dos_error::kNone) return code;
  // Locate checks only the names it matches. For "\" or ".." it may have matched none, so the
  // resulting folder is tested here.
  if (!IsFolder(*host_, HostPathOf(location.Drive, location.Names)))
    return dos_error::kPathNotFound;
  // A path with a drive letter also makes that drive current.
  drives_[location.Drive].CurrentDir = std::move(location.Names);
  currentDrive_ = location.Drive;
  return dos_error::kNone;
}

std::string DosFileSystem::GetCurrentDir(uint8_t drive) const {
  // 0 means the current drive and 1 means A, so 3 gives index 2, which is C.
  const int index = drive == 0 ? currentDrive_ : drive - 1;
  if (index == kNoDrive || index >= static_cast<int>(drives_.size())) return {};
  std::string dosPath{static_cast<char>('A' + index), ':', '\\'};
  if (!drives_[index].Mapped) return dosPath;
  const std::vector<std::string>& names = drives_[index].CurrentDir;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) dosPath.push_back('\\');
    // Every name here was matched by a typed name, so it has a PC form.
    dosPath += HostNameToPc(names[i]).value_or(names[i]);
  }
  return dosPath;
}

// `hostPath` is left untouched when an error code is returned.
uint16_t DosFileSystem::ResolveExisting(std::string_view dosPath, fs::path& hostPath) const {
  Location location;
  const uint16_t code = Locate(dosPath, Want::Existing, location);
  if (code == dos_error::kNone) hostPath = HostPathOf(location.Drive, location.Names);
  return code;
}

// The file itself may be missing, but its folder must exist. `hostPath` is set only on success.
uint16_t DosFileSystem::ResolveForCreate(std::string_view dosPath, fs::path& hostPath) const {
  if (dosPath.empty()) return dos_error::kPathNotFound;
  Location location;
  const uint16_t code = Locate(dosPath, Want::NewFile, location);
  if (code == dos_error::kNone) hostPath = HostPathOf(location.Drive, location.Names);
  return code;
}

fs::path DosFileSystem::CurrentHostDir() const {
  if (currentDrive_ == kNoDrive) return {};
  return HostPathOf(currentDrive_, drives_[currentDrive_].CurrentDir);
}

std::optional<std::string> DosFileSystem::ToDosPath(const fs::path& hostPath) const {
  const std::optional<fs::path> absolute = AbsoluteOnHost(*host_, hostPath);
  if (!absolute) return std::nullopt;

  // The innermost drive whose folder holds the path, first as written, then with symbolic
  // links resolved on both sides.
  for (const bool resolveLinks : {false, true}) {
    const std::optional<fs::path> path =
        resolveLinks ? WeaklyCanonical(*host_, *absolute) : absolute;
    if (!path) return std::nullopt;
    int bestDrive = kNoDrive;
    std::size_t bestDepth = 0;
    std::vector<std::string> bestNames;
    for (int drive = 0; drive < static_cast<int>(drives_.size()); ++drive) {
      if (!drives_[drive].Mapped) continue;
      fs::path root = drives_[drive].HostRoot;
      if (resolveLinks) {
        const std::optional<fs::path> real = WeaklyCanonical(*host_, root);
        // A drive whose folder cannot be resolved is passed over; the others can still match.
        if (!real) continue;
        root = *real;
      }
      std::optional<std::vector<std::string>> names = NamesBelow(root, *path);
      if (!names) continue;
      const std::size_t depth = CountNames(root);
      // The deepest folder wins. With C at / and D at /work/dos, the path /work/dos/a has depths 1
      // and 3 and becomes "D:\a". For equal depths the strict comparison keeps the earlier letter.
      if (bestDrive == kNoDrive || depth > bestDepth) {
        bestDrive = drive;
        bestDepth = depth;
        bestNames = std::move(*names);
      }
    }
    if (bestDrive == kNoDrive) continue;

    std::string dosPath{static_cast<char>('A' + bestDrive), ':', '\\'};
    for (std::size_t i = 0; i < bestNames.size(); ++i) {
      const std::optional<std::string> pc = HostNameToPc(bestNames[i]);
      // One name without a PC form makes the whole path inexpressible; no other drive is tried.
      if (!pc) return std::nullopt;
      if (i > 0) dosPath.push_back('\\');
      dosPath += *pc;
    }
    return dosPath;
  }
  return std::nullopt;
}

}  // namespace kaldir
