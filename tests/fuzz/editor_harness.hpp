#pragma once

// A whole editor run under watch, for the fuzz targets and the soak test: keys go in through a
// key source that, at every key the program asks for, checks what the previous key did. The
// drives show a sandbox folder with a few folders and files; a bait font file lies next to it.
// Any breach of an invariant prints what was seen and aborts, so that libFuzzer (or ctest)
// reports it with the input that caused it.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/editor.hpp"
#include "font/font_image.hpp"
#include "main/machine.hpp"
#include "graphics/bitmap_text.hpp"
#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/keys.hpp"
#include "vga/vga_adapter.hpp"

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

// A host folder for one fuzz target or test: `Drive` is what the DOS drives show, `Bait` a
// font file beside it that no DOS path may reach. On a memory file system where there is one,
// so that the saves' syncs cost nothing.
class Sandbox {
 public:
  Sandbox() {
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
  ~Sandbox() {
    std::error_code ec;
    Unlock();
    fs::remove_all(Outer, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Puts the drive's folders and files back as they were at the start.
  void Reset() {
    std::error_code ec;
    Unlock();
    fs::remove_all(Drive, ec);
    fs::create_directories(Drive / "KALDIR");
    fs::create_directories(Drive / "FONTS" / "SUB");
    fs::create_directories(Drive / "FONTS" / "DIR.FNT");
    fs::create_directories(Drive / "LOCKED");
    WriteBytes(Drive / "KALDIR" / "ORBALON.FNT", Pattern(kFontImageSize, 1));
    WriteBytes(Drive / "KALDIR" / "SHORT.FNT", Pattern(kFontImageSize - 1, 2));
    WriteBytes(Drive / "FONTS" / "BIG.FNT", Pattern(kFontImageSize + 4000, 3));
    WriteBytes(Drive / "FONTS" / "SUB" / "A.FNT", Pattern(kFontImageSize, 4));
    WriteBytes(Drive / "FONTS" / "RO.FNT", Pattern(kFontImageSize, 5));
    chmod((Drive / "FONTS" / "RO.FNT").c_str(), 0444);
    WriteBytes(Drive / "LOCKED" / "IN.FNT", Pattern(kFontImageSize, 6));
    chmod((Drive / "LOCKED").c_str(), 0555);
    OuterListing = Listing(Outer);
  }

  // Maps C: to the drive folder and D: to its FONTS folder.
  void MapDrives(DosFileSystem& fileSystem) const {
    fileSystem.ClearDrives();
    fileSystem.MapDrive('C', Drive);
    fileSystem.MapDrive('D', Drive / "FONTS");
  }

  // Nothing beside the drive folder changed: the same names, the bait byte for byte.
  void CheckOutside() const {
    if (Listing(Outer) != OuterListing) Breach("a file appeared or went beside the sandbox");
    if (ReadBytes(Bait) != BaitBytes()) Breach("the bait file beside the sandbox changed");
  }

  static std::vector<uint8_t> BaitBytes() { return Pattern(kFontImageSize, 0xA5); }

  fs::path Outer;
  fs::path Drive;
  fs::path Bait;

 private:
  static std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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
};

// Where the program reads a key: the modal loop that owns the keyboard.
enum class Context { Main, Editor, LoadPrompt, SavePrompt, FullView, Ended };

inline const char* ContextName(Context context) {
  switch (context) {
    case Context::Main:
      return "main loop";
    case Context::Editor:
      return "glyph editor";
    case Context::LoadPrompt:
      return "load prompt";
    case Context::SavePrompt:
      return "save prompt";
    case Context::FullView:
      return "full-font view";
    default:
      return "after the end";
  }
}

// The keys of one run. `Next` is told the context the key will be read in; nothing ends the
// run as if the keyboard went away.
class KeyFeed {
 public:
  virtual ~KeyFeed() = default;
  virtual std::optional<KeyPress> Next(Context context) = 0;
};

// Keys from a list, in order.
class ListFeed final : public KeyFeed {
 public:
  std::optional<KeyPress> Next(Context) override {
    if (next_ >= Keys.size()) return std::nullopt;
    return Keys[next_++];
  }
  void Char(uint8_t character) { Keys.push_back(KeyPress{character, 0}); }
  void Type(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) Char(byte);
  }
  // The command letter, Backspaces over whatever the prompt offers, the name, Enter.
  void Command(char letter, const std::vector<uint8_t>& name) {
    Char(static_cast<uint8_t>(letter));
    for (int i = 0; i < 80; ++i) Char(key::kBackspace);
    Type(name);
    Char(key::kEnter);
  }
  std::vector<KeyPress> Keys;

 private:
  std::size_t next_ = 0;
};

inline constexpr int kRanOutExitCode = 3;
inline constexpr std::size_t kVisiblePlaneBytes = 640 * 480 / 8;

// The text `text` in built-in font cells from pixel column x on application row `row`, in
// `foreground` on black.
inline bool ScreenShows(const VgaAdapter& adapter, int x, int row, const std::string& text,
                        uint8_t foreground) {
  for (std::size_t cell = 0; cell < text.size(); ++cell) {
    const auto ch = static_cast<uint8_t>(text[cell]);
    for (int glyphRow = 0; glyphRow < 8; ++glyphRow) {
      for (int bit = 0; bit < 8; ++bit) {
        const bool ink = (BuiltinFont[8 * ch + glyphRow] & (0x80 >> bit)) != 0;
        const int column = x + 8 * static_cast<int>(cell) + bit;
        if (adapter.PixelColour(column, row - 1 + glyphRow) != (ink ? foreground : 0)) {
          return false;
        }
      }
    }
  }
  return true;
}

// One run of the program over a key feed, with every invariant checked at every key read:
// - the FontImage changes only through an accepted edit (exactly the EditBuffer), a Recall
//   (exactly the Clipboard) or a load that reports success (exactly the file's first record);
// - a save that reports success wrote exactly the FontImage and changed nothing else in the
//   sandbox; nothing else changes the sandbox at all;
// - the screen shows the context that the keys so far lead to (main loop, editor, prompt,
//   full view), and no drawing has touched the display memory beyond the visible screen;
// - only the font image is held as a block while the main loop waits;
// - the program ends only through Esc in the main loop (or when the keys run out), and nothing
//   beside the sandbox changes.
class CheckedRun final : public KeySource {
 public:
  CheckedRun(Sandbox& sandbox, KeyFeed& feed) : sandbox_(sandbox), feed_(feed) {}

  // Runs the program to its end and checks how it ended; returns the number of keys read.
  std::size_t Run() {
    const fs::path workingDir = fs::current_path();
    sandbox_.MapDrives(fileSystem_);
    expectedTree_ = TreeOf(sandbox_.Drive);
    machine_ = std::make_unique<Machine>(fileSystem_, *this, console_, "C:\\KALDIR\\KALDIR.EXE");
    const int exitCode = machine_->Run();
    fs::current_path(workingDir);

    if (ranOut_) {
      // The program stopped where it waited for a key, still in graphics mode.
      CheckPlanes();
      if (exitCode != kRanOutExitCode) Breach("the run ended with " + std::to_string(exitCode));
    } else if (context_ != Context::Ended || exitCode != 0) {
      Breach("the program ended with exit code " + std::to_string(exitCode) + " in the " +
             ContextName(context_) +
             ", not through Esc in the main loop; console: " + console_.Errors);
    }
    if (machine_->Dos.OutstandingBlocks() != 0) Breach("blocks were left allocated");
    if (TreeOf(sandbox_.Drive) != expectedTree_) Breach("the sandbox changed outside a save");
    sandbox_.CheckOutside();
    machine_.reset();
    return keysRead_;
  }

  std::optional<KeyPress> NextKey() override {
    if (context_ == Context::Ended) Breach("a key was read after Esc in the main loop");
    if (keysRead_ == 0) {
      shadow_.assign(kFontImageSize, 0);
    } else {
      CheckLastKey();
    }
    CheckScreen();
    std::optional<KeyPress> key = feed_.Next(context_);
    if (!key) {
      ranOut_ = true;
      return std::nullopt;
    }
    ++keysRead_;
    lastKey_ = *key;
    lastContext_ = context_;
    if (IsPromptEnd() && context_ == Context::SavePrompt) treeBefore_ = TreeOf(sandbox_.Drive);
    if (context_ == Context::Main && IsLetter('E')) editedCode_ = State().CurrentChar;
    context_ = NextContext();
    return key;
  }

  int EndOfKeys() override { return kRanOutExitCode; }

  // The machine of the run in progress, for tests of the checks themselves.
  Machine* MachineUnderTest() { return machine_.get(); }

 private:
  EditorState& State() { return machine_->Ed.State; }
  bool IsLetter(char upper) const {
    return lastKey_.Character == static_cast<uint8_t>(upper) ||
           lastKey_.Character == static_cast<uint8_t>(upper + ('a' - 'A'));
  }
  bool IsPromptEnd() const {
    return lastKey_.Character == key::kEnter || lastKey_.Character == key::kEsc;
  }

  Context NextContext() const {
    switch (context_) {
      case Context::Main:
        if (lastKey_.Character == key::kEsc) return Context::Ended;
        if (IsLetter('E')) return Context::Editor;
        if (IsLetter('L')) return Context::LoadPrompt;
        if (IsLetter('S')) return Context::SavePrompt;
        if (IsLetter('V')) return Context::FullView;
        return Context::Main;
      case Context::Editor:
        return IsPromptEnd() ? Context::Main : Context::Editor;
      case Context::LoadPrompt:
      case Context::SavePrompt:
        return IsPromptEnd() ? Context::Main : context_;
      default:
        return Context::Main;
    }
  }

  std::string Where() const {
    return " (key " + std::to_string(keysRead_) + ": character " +
           std::to_string(lastKey_.Character) + " scan " + std::to_string(lastKey_.Scan) +
           " in the " + ContextName(lastContext_) + ")";
  }

  // The image differs from the shadow at most in one character's glyphs, which hold `pair`.
  void ExpectOnlyGlyphsChanged(uint8_t code, const GlyphPair& pair, const char* what) {
    const uint8_t* image = State().FontImage.Data();
    std::vector<uint8_t> expected = shadow_;
    PutGlyphPair(FontImageBytes(expected.data(), kFontImageSize), code, pair);
    if (!std::equal(expected.begin(), expected.end(), image)) Breach(what + Where());
  }

  void CheckLastKey() {
    EditorState& state = State();
    const uint8_t* image = state.FontImage.Data();
    const bool accepted = lastKey_.Character == key::kEnter;
    if (lastContext_ == Context::Editor && accepted) {
      ExpectOnlyGlyphsChanged(editedCode_, state.EditBuffer,
                              "an accepted edit stored something else than the edit buffer");
    } else if (lastContext_ == Context::Main && IsLetter('R')) {
      ExpectOnlyGlyphsChanged(state.CurrentChar, state.Clipboard,
                              "a Recall stored something else than the clipboard");
    } else if (lastContext_ == Context::LoadPrompt && accepted) {
      CheckLoad();
    } else if (lastContext_ == Context::SavePrompt && accepted) {
      CheckSave();
    } else {
      if (std::memcmp(shadow_.data(), image, kFontImageSize) != 0) {
        Breach("the font image changed" + Where());
      }
      return;
    }
    shadow_.assign(image, image + kFontImageSize);
  }

  // The host file that the font path names now, when there is one.
  std::optional<fs::path> NamedFile() {
    fs::path hostPath;
    if (fileSystem_.ResolveExisting(State().FontPath.View(), hostPath) != 0) return std::nullopt;
    return hostPath;
  }

  void CheckLoad() {
    const VgaAdapter& screen = machine_->Adapter;
    const uint8_t* image = State().FontImage.Data();
    const bool loaded = ScreenShows(screen, 184, 45, "FontFile loaded", 3);
    const bool changed = !std::equal(shadow_.begin(), shadow_.end(), image);
    if (std::equal(image, image + kFontImageSize, Sandbox::BaitBytes().begin())) {
      Breach("the bait file beside the sandbox was loaded" + Where());
    }
    if (!loaded && !ScreenShows(screen, 184, 45, "FontFile not found", 12) &&
        !ScreenShows(screen, 184, 45, "Error reading FontFile", 12)) {
      Breach("a load ended without its message" + Where());
    }
    if (!loaded) {
      if (changed) Breach("a failed load changed the font image" + Where());
      // A regular file of a whole record that may be written must load.
      const std::optional<fs::path> file = NamedFile();
      struct stat info {};
      if (file && stat(file->c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          (info.st_mode & 0222) != 0 && info.st_size >= static_cast<off_t>(kFontImageSize) &&
          access(file->c_str(), R_OK | W_OK) == 0) {
        Breach("a whole font file did not load: " + file->string() + Where());
      }
      return;
    }
    const std::optional<fs::path> file = NamedFile();
    if (!file) Breach("a load reported success for a file that is not there" + Where());
    const std::vector<uint8_t> bytes = ReadBytes(*file);
    if (bytes.size() < kFontImageSize ||
        !std::equal(image, image + kFontImageSize, bytes.begin())) {
      Breach("a load reported success but the image is not the file's first record" + Where());
    }
  }

  void CheckSave() {
    const VgaAdapter& screen = machine_->Adapter;
    const uint8_t* image = State().FontImage.Data();
    if (!std::equal(shadow_.begin(), shadow_.end(), image)) {
      Breach("a save changed the font image" + Where());
    }
    Tree expected = treeBefore_;
    if (ScreenShows(screen, 184, 45, "FontFile saved", 3)) {
      const std::optional<fs::path> file = NamedFile();
      if (!file) Breach("a save reported success but the file is not there" + Where());
      const std::vector<uint8_t> bytes = ReadBytes(*file);
      if (!std::equal(bytes.begin(), bytes.end(), image, image + kFontImageSize)) {
        Breach("a save reported success but the file is not the font image" + Where());
      }
      expected[fs::relative(*file, sandbox_.Drive).string()] = TreeEntry(*file);
    } else if (!ScreenShows(screen, 184, 45, "Path not found", 12) &&
               !ScreenShows(screen, 184, 45, "Error writing FontFile", 12)) {
      Breach("a save ended without its message" + Where());
    }
    const Tree after = TreeOf(sandbox_.Drive);
    if (after != expected) {
      std::string differences;
      for (const auto& [path, entry] : after) {
        if (expected.count(path) == 0 || expected.at(path) != entry) differences += " " + path;
      }
      for (const auto& [path, entry] : expected) {
        if (after.count(path) == 0) differences += " -" + path;
      }
      Breach("a save changed the sandbox beyond its file:" + differences + Where());
    }
    expectedTree_ = after;
  }

  // The screen shows the context the program is expected to read the key in.
  void CheckScreen() {
    const VgaAdapter& screen = machine_->Adapter;
    const bool page = screen.PixelColour(639, 470) == 15;
    const bool tableActive = screen.PixelColour(320, 86) == 12;
    const bool headerGridActive = screen.PixelColour(190, 352) == 12;
    const bool textGridActive = screen.PixelColour(400, 288) == 12;
    bool shown = false;
    switch (context_) {
      case Context::Main:
        shown = !page && tableActive && !headerGridActive && !textGridActive;
        break;
      case Context::Editor:
        shown = !page && !tableActive &&
                (State().ActiveGrid == Grid::Header ? headerGridActive && !textGridActive
                                                   : textGridActive && !headerGridActive);
        break;
      case Context::LoadPrompt:
      case Context::SavePrompt:
        shown = !page && !tableActive && !headerGridActive && !textGridActive;
        break;
      default:
        shown = page;
        break;
    }
    if (!shown)
      Breach(std::string("the screen does not show the ") + ContextName(context_) + Where());

    if (context_ == Context::Main && machine_->Dos.OutstandingBlocks() != 1) {
      Breach("blocks besides the font image are held in the main loop" + Where());
    }
    // The planes beyond the visible screen are never drawn on; looked at now and then, as the
    // look costs more than most keys.
    if (keysRead_ % 256 == 0 || lastContext_ == Context::FullView) CheckPlanes();
  }

  void CheckPlanes() {
    const DisplayMemory& memory = machine_->Adapter.Memory();
    if (std::any_of(memory.begin() + kVisiblePlaneBytes, memory.end(),
                    [](uint32_t word) { return word != 0; })) {
      Breach("display memory beyond the screen was written" + Where());
    }
  }

  Sandbox& sandbox_;
  KeyFeed& feed_;
  DosFileSystem fileSystem_;
  MemoryConsole console_;
  std::unique_ptr<Machine> machine_;

  Context context_ = Context::Main;
  Context lastContext_ = Context::Main;
  KeyPress lastKey_{};
  std::size_t keysRead_ = 0;
  bool ranOut_ = false;
  uint8_t editedCode_ = 0;
  std::vector<uint8_t> shadow_;
  Tree treeBefore_;
  Tree expectedTree_;
};

}  // namespace kaldir::fuzz
