#pragma once

// The fuzz targets' and soak test's host side: a sandbox folder shown as the DOS drives, with a
// bait file beside it, and the file helpers the checks use. Any breach of an invariant prints
// what was seen and aborts, so that libFuzzer (or ctest) reports it with the input that caused
// it.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dos/dos_file_system.hpp"
#include "font/font_image.hpp"
#include "host/host_file_system.hpp"
#include "host/memory_file_system.hpp"
#include "host/posix_file_system.hpp"

namespace kaldir::fuzz {

namespace fs = std::filesystem;

[[noreturn]] inline void Breach(const std::string& what) {
  std::fprintf(stderr, "INVARIANT BREACHED: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
  }
  return bytes;
}

// Everything below a folder, by path relative to it: each folder with its mode, each file with
// its mode and bytes, each symbolic link with its target (not followed).
using Tree = std::map<std::string, std::string>;

inline std::string TreeEntry(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "gone";
  const std::string mode = std::to_string(info.st_mode & 07777) + " ";
  std::error_code ec;
  if (S_ISLNK(info.st_mode)) return "link " + fs::read_symlink(path, ec).string();
  if (S_ISDIR(info.st_mode)) return "folder " + mode;
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return "file " + mode + std::string(bytes.begin(), bytes.end());
}

inline Tree TreeOf(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    tree[fs::relative(it->path(), root).string()] = TreeEntry(it->path());
  }
  return tree;
}

// The same looks through a host file system, real or in memory.
inline std::vector<uint8_t> ReadBytes(HostFileSystem& host, const fs::path& path) {
  HostResult<int> fd = host.Open(path, HostOpen{});
  if (!fd) return {};
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 16384> block{};
  for (;;) {
    const HostResult<std::size_t> count = host.Read(*fd, block);
    if (!count || *count == 0) break;
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*count));
  }
  (void)host.Close(*fd);
  return bytes;
}

// A file's entry in memory: its mode, its length and a 64-bit hash of its bytes.
// One entry of a tree, from what a look at the host found: a link with its target, a folder
// with its mode, a file with its mode and what fileText() gives (asked only for a file).
template <typename FileText>
std::string EntryOf(HostFileType type, uint32_t mode, const fs::path& linkTarget,
                    FileText fileText) {
  if (type == HostFileType::Link) return "link " + linkTarget.string();
  const std::string modeText = std::to_string(mode & 07777) + " ";
  if (type == HostFileType::Folder) return "folder " + modeText;
  return "file " + modeText + fileText();
}

// In memory a file's bytes stand in its entry as their length and a 64-bit hash, so that a
// tree stays small to copy and compare (a fuzz target copies several for every input);
// putting a drive in memory back needs no bytes.
inline std::string MemoryFileText(std::string_view bytes) {
  return std::to_string(bytes.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string_view>{}(bytes));
}

inline std::string TreeEntry(HostFileSystem& host, const fs::path& path) {
  const HostResult<HostFileInfo> info = host.LinkStat(path);
  if (!info) return "gone";
  fs::path target;
  if (info->Type == HostFileType::Link) {
    if (const HostResult<fs::path> link = host.ReadLink(path)) target = *link;
  }
  // In memory the bytes are taken as they are stored, whatever the file's permissions; on a
  // real host they are read through the file, as the program reads it, and kept whole for
  // Restore.
  return EntryOf(info->Type, info->Mode, target, [&] {
    if (const auto* memory = dynamic_cast<const MemoryFileSystem*>(&host)) {
      return MemoryFileText(memory->FileView(path).value_or(std::string_view()));
    }
    const std::vector<uint8_t> bytes = ReadBytes(host, path);
    return std::string(bytes.begin(), bytes.end());
  });
}

inline void AddTree(HostFileSystem& host, const fs::path& folder, const std::string& prefix,
                    Tree& tree) {
  HostResult<std::vector<std::string>> names = host.ListFolder(folder);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    std::string entry = TreeEntry(host, folder / name);
    const bool isFolder = entry.rfind("folder ", 0) == 0;
    tree[relative] = std::move(entry);
    if (isFolder) AddTree(host, folder / name, relative, tree);
  }
}

inline Tree TreeOf(HostFileSystem& host, const fs::path& root) {
  Tree tree;
  // In memory the whole tree is taken in one walk, with the entries TreeEntry would make.
  if (const auto* memory = dynamic_cast<const MemoryFileSystem*>(&host)) {
    memory->ForEachBelow(root, [&tree](const MemoryFileSystem::EntryView& entry) {
      tree[entry.Path] = EntryOf(entry.Info.Type, entry.Info.Mode, entry.LinkTarget,
                                 [&entry] { return MemoryFileText(entry.Bytes); });
    });
    return tree;
  }
  AddTree(host, root, "", tree);
  return tree;
}

// A sandbox for one fuzz target or test: `Drive` is the folder the DOS drives show, `Bait` a
// font file beside it that no DOS path may reach. It lies on the real disk (on a memory file
// system where there is one, so that the saves' syncs cost nothing) or, made with kInMemory,
// in an in-memory host file system, where the program runs as an ordinary user.
class Sandbox {
 public:
  struct InMemory {};
  static constexpr InMemory kInMemory{};

  Sandbox() : host_(&posix_) {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "kaldir-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Breach("cannot make a sandbox folder");
    Outer = fs::canonical(pattern);
    Drive = Outer / "drive";
    Bait = Outer / "BAIT.FNT";
    WriteBytes(Bait, BaitBytes());
    Reset();
  }
  explicit Sandbox(InMemory)
      : memory_(std::make_unique<MemoryFileSystem>()),
        host_(memory_.get()),
        Outer("/sandbox"),
        Drive("/sandbox/drive"),
        Bait("/sandbox/BAIT.FNT") {
    const std::vector<uint8_t> bait = BaitBytes();
    memory_->AddFile(Bait, std::string(bait.begin(), bait.end()));
    Reset();
  }
  ~Sandbox() {
    if (memory_) return;
    std::error_code ec;
    Unlock();
    fs::remove_all(Outer, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The host file system the sandbox lies in; a DosFileSystem over it sees the drives.
  HostFileSystem& Host() const { return *host_; }

  // Puts the drive's folders and files back as they were at the start.
  void Reset() {
    const char* const folders[] = {"KALDIR", "FONTS", "FONTS/SUB", "FONTS/DIR.FNT", "LOCKED"};
    if (memory_) {
      memory_->Remove(Drive);
      memory_->AddFolder(Drive);
      for (const char* folder : folders) memory_->AddFolder(Drive / folder);
      for (const File& file : Files()) PutBack(file);
      memory_->SetMode(Drive / "LOCKED", 0555);
      // In memory nothing else writes, so the tree that Reset leaves is the same every time.
      if (pristine_.empty()) {
        OuterListing = Listing();
        pristine_ = TreeOf(*host_, Drive);
      }
      known_ = pristine_;
      return;
    }
    std::error_code ec;
    Unlock();
    fs::remove_all(Drive, ec);
    for (const char* folder : folders) fs::create_directories(Drive / folder);
    for (const File& file : Files()) {
      WriteBytes(Drive / file.Path, file.Bytes);
      chmod((Drive / file.Path).c_str(), file.Mode);
    }
    chmod((Drive / "LOCKED").c_str(), 0555);
    OuterListing = Listing();
    pristine_ = TreeOf(*host_, Drive);
    known_ = pristine_;
  }

  // Writes a file into the sandbox, wherever it lies.
  void PutFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    if (memory_) {
      memory_->AddFile(path, std::string(bytes.begin(), bytes.end()));
    } else {
      WriteBytes(path, bytes);
    }
    const fs::path relative = path.lexically_normal().lexically_relative(Drive);
    if (!relative.empty() && *relative.begin() != "..") {
      known_[relative.string()] = TreeEntry(*host_, path);
    }
  }

  // The drive's folders and files as the sandbox itself last made or read them: after Reset,
  // after a Restore and after each PutFile. In memory only the sandbox and the program under
  // watch write, so this is the drive's tree at the start of a run without reading it again;
  // on the real disk anything may write, so the drive is read.
  const Tree& StartTree() {
    if (memory_) return known_;
    diskStart_ = TreeOf(*host_, Drive);
    return diskStart_;
  }

  // The drive's folders and files as Reset leaves them.
  const Tree& Pristine() const { return pristine_; }

  // Puts back what differs from the state Reset leaves, given the drive's tree `now`, so that
  // a run that changed nothing costs nothing. On the real disk only what was added is removed
  // and what changed rewritten; in memory the drive is simply made again.
  void Restore(const Tree& now) {
    if (now == pristine_) {
      known_ = pristine_;
      return;
    }
    if (memory_) {
      RestoreInMemory(now);
      return;
    }
    Unlock();
    std::error_code ec;
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      if (pristine_.count(it->first) == 0) fs::remove_all(Drive / it->first, ec);
    }
    for (const auto& [path, entry] : pristine_) {
      const auto found = now.find(path);
      if (found != now.end() && found->second == entry) continue;
      const fs::path host = Drive / path;
      const std::size_t modeEnd = entry.find(' ', entry.find(' ') + 1);
      const auto mode = static_cast<mode_t>(std::stoul(entry.substr(entry.find(' ') + 1)));
      if (entry.rfind("folder ", 0) == 0) {
        if (found != now.end() && found->second.rfind("folder ", 0) != 0) fs::remove_all(host, ec);
        fs::create_directory(host, ec);
        if (path != "LOCKED") chmod(host.c_str(), mode);
      } else {
        fs::remove_all(host, ec);
        WriteBytes(host,
                   std::vector<uint8_t>(entry.begin() + static_cast<std::ptrdiff_t>(modeEnd) + 1,
                                        entry.end()));
        chmod(host.c_str(), mode);
      }
    }
    chmod((Drive / "LOCKED").c_str(), 0555);
    if (TreeOf(*host_, Drive) != pristine_) Breach("the sandbox could not be put back");
    known_ = pristine_;
  }

  // Maps C: to the drive folder and D: to its FONTS folder.
  void MapDrives(DosFileSystem& fileSystem) const {
    fileSystem.ClearDrives();
    fileSystem.MapDrive('C', Drive);
    fileSystem.MapDrive('D', Drive / "FONTS");
  }

  // Nothing beside the drive folder changed: the same names, the bait byte for byte.
  void CheckOutside() const {
    if (Listing() != OuterListing) Breach("a file appeared or went beside the sandbox");
    if (ReadBytes(*host_, Bait) != BaitBytes()) Breach("the bait file beside the sandbox changed");
  }

  static const std::vector<uint8_t>& BaitBytes() {
    static const std::vector<uint8_t> bait = Pattern(kFontImageSize, 0xA5);
    return bait;
  }

  // A mark of the sandbox's state, for UnchangedSince: in memory, the file system's count of
  // changes; on the real disk, where anything may write, a mark that no later look matches.
  uint64_t Mark() const { return memory_ ? memory_->Changes() : ++diskMarks_; }
  // Whether nothing in the sandbox, beside the drive included, can have changed since `mark`.
  bool UnchangedSince(uint64_t mark) const { return memory_ && memory_->Changes() == mark; }

 private:
  std::unique_ptr<MemoryFileSystem> memory_;
  PosixFileSystem posix_;
  HostFileSystem* host_;

 public:
  fs::path Outer;
  fs::path Drive;
  fs::path Bait;

 private:
  struct File {
    fs::path Path;  // below the drive
    std::vector<uint8_t> Bytes;
    uint32_t Mode;
  };
  // The drive's files as Reset makes them; made once, as every fuzz input that changed the
  // drive puts some back.
  static const std::vector<File>& Files() {
    static const std::vector<File> files = {
        {"KALDIR/ORBALON.FNT", Pattern(kFontImageSize, 1), 0644},
        {"KALDIR/SHORT.FNT", Pattern(kFontImageSize - 1, 2), 0644},
        {"FONTS/BIG.FNT", Pattern(kFontImageSize + 4000, 3), 0644},
        {"FONTS/SUB/A.FNT", Pattern(kFontImageSize, 4), 0644},
        {"FONTS/RO.FNT", Pattern(kFontImageSize, 5), 0444},
        {"LOCKED/IN.FNT", Pattern(kFontImageSize, 6), 0644},
    };
    return files;
  }
  void PutBack(const File& file) {
    memory_->AddFile(Drive / file.Path, std::string(file.Bytes.begin(), file.Bytes.end()),
                     file.Mode);
  }
  // In memory only what differs from the pristine tree is put back: what was added goes, and
  // the files that changed or went are made again. A folder that changed or went makes the
  // whole drive anew, as what lay below it may have gone with it.
  void RestoreInMemory(const Tree& now) {
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      if (pristine_.count(it->first) == 0) memory_->Remove(Drive / it->first);
    }
    for (const auto& [name, entry] : pristine_) {
      const auto found = now.find(name);
      if (found != now.end() && found->second == entry) continue;
      const fs::path path = name;
      const auto file = std::find_if(Files().begin(), Files().end(),
                                     [&path](const File& f) { return f.Path == path; });
      if (file == Files().end()) {
        Reset();
        return;
      }
      memory_->Remove(Drive / path);
      PutBack(*file);
    }
    known_ = pristine_;
  }

  std::vector<std::string> Listing() const {
    HostResult<std::vector<std::string>> names = host_->ListFolder(Outer);
    std::vector<std::string> sorted = names ? *names : std::vector<std::string>{};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  // Folders made read-only must be writable again to be emptied.
  void Unlock() const {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Drive, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
  }

  std::vector<std::string> OuterListing;
  mutable uint64_t diskMarks_ = 0;
  Tree pristine_;
  Tree known_;
  Tree diskStart_;
};

}  // namespace kaldir::fuzz
