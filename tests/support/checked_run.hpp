#pragma once

// A whole editor run under watch, for the fuzz targets and the soak test: keys go in through a
// key source that, at every key the program asks for, checks what the previous key did. The
// drives show a sandbox folder with a few folders and files; a bait font file lies next to it.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor.hpp"
#include "app/load_save.hpp"
#include "dos/console.hpp"
#include "dos/dos_file_system.hpp"
#include "dos/keys.hpp"
#include "font/font_image.hpp"
#include "graphics/bitmap_text.hpp"
#include "main/machine.hpp"
#include "support/key_feed.hpp"
#include "support/sandbox.hpp"
#include "support/started_machine.hpp"
#include "vga/vga_adapter.hpp"

namespace kaldir::fuzz {

inline constexpr int kRanOutExitCode = 3;
inline constexpr std::size_t kVisiblePlaneBytes = 640 * 480 / 8;

// Whether display memory beyond the visible screen is still blank. Compared in one call rather
// than word by word: the sanitizer checks a memcmp's range once.
inline bool BlankBeyondScreen(const DisplayMemory& memory) {
  static const std::array<uint32_t, kPlaneSize - kVisiblePlaneBytes> kBlank{};
  return std::memcmp(memory.data() + kVisiblePlaneBytes, kBlank.data(), sizeof(kBlank)) == 0;
}

// The text `text` in built-in font cells from pixel column x on application row `row`, in
// `foreground` on black.
inline bool ScreenShows(const VgaAdapter& adapter, int x, int row, const std::string& text,
                        uint8_t foreground) {
  // Cells on byte boundaries are compared a plane byte at a time: the glyph row where the
  // foreground has the plane's bit, nothing where it has not.
  if (x % 8 == 0 && row >= 1 && row + 6 < 480 && x / 8 + static_cast<int>(text.size()) <= 80) {
    for (std::size_t cell = 0; cell < text.size(); ++cell) {
      const auto ch = static_cast<uint8_t>(text[cell]);
      for (int glyphRow = 0; glyphRow < 8; ++glyphRow) {
        const auto offset =
            static_cast<uint16_t>((row - 1 + glyphRow) * 80 + x / 8 + static_cast<int>(cell));
        const uint8_t ink = BuiltinFont[8 * ch + glyphRow];
        for (int plane = 0; plane < 4; ++plane) {
          const uint8_t expected = (foreground >> plane) & 1 ? ink : 0;
          if (adapter.PlaneByte(plane, offset) != expected) return false;
        }
      }
    }
    return true;
  }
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

// The number of characters in the field of the load or save prompt before its first key: the
// name last entered, or, on load when there is none, the default name.
inline std::size_t OfferedNameLength(const EditorState& state, Context context) {
  if (context == Context::LoadPrompt && state.FontPath.Empty()) {
    return std::char_traits<char>::length(kDefaultFontFile);
  }
  return state.FontPath.Length();
}

// How often a run looks at the display memory beyond the visible screen, which only a stray
// drawing can write. EveryKey looks at every key read after which the planes may differ from
// the last look (the adapter's change count moved), so no key goes unchecked; the fuzz targets,
// where every execution counts, take Sampled: every 256 keys, after the full-font view, and
// where the keys run out.
enum class PlaneLooks { EveryKey, Sampled };

// The changes the keys so far have made, as the checks expect undo and redo to find them: each
// step with the bytes before and after it, whole (glyph pairs, or whole fonts for a load). The
// steps that can be undone come first, the newest last; the ones undone follow in the order
// redo takes them. The program may forget the oldest steps only when its history is full.
template <typename Content>
struct ModelHistory {
  struct Step {
    Content Before;
    Content After;
    bool WholeFont = false;
    uint8_t Code = 0;
  };
  std::deque<Step> Done;
  std::deque<Step> Undone;

  void Clear() {
    Done.clear();
    Undone.clear();
  }
  void Add(Step step) {
    Undone.clear();
    Done.push_back(std::move(step));
  }
};

// Room a history of the default bounds may still have when it forgets its oldest step: a
// whole-font step holds at most both copies of the font and its bookkeeping.
inline constexpr std::size_t kLargestStepBytes = 2 * kFontImageSize + 1024;

// One run of the program over a key feed, with every invariant checked at every key read:
// - the FontImage changes only through an accepted edit (exactly the EditBuffer), a Recall
//   (exactly the Clipboard), a load that reports success (exactly the file's first record), or
//   Ctrl+Z and Ctrl+Y on the main screen (exactly the last change taken back or made again, the
//   selection on its character); the program's history holds exactly the changes the keys made
//   that changed a byte, the oldest forgotten only when it is full;
// - in the glyph editor the EditBuffer changes by Ctrl+Z and Ctrl+Y exactly back to what it was
//   before the last change, or again to what it was after it;
// - a save that reports success wrote exactly the FontImage and changed nothing else in the
//   sandbox; nothing else changes the sandbox at all;
// - the screen shows the context that the keys so far lead to (main loop, editor, prompt,
//   full view), and no drawing has touched the display memory beyond the visible screen (at
//   the keys PlaneLooks names);
// - only the font image is held as a block while the main loop waits;
// - the program ends only through Esc in the main loop (or when the keys run out), and nothing
//   beside the sandbox changes.
class CheckedRun final : public KeySource {
 public:
  // The run takes place on `machine` when one is given (a fuzz target keeps one for all its
  // inputs), otherwise on a machine of its own that starts the program in full.
  CheckedRun(Sandbox& sandbox, KeyFeed& feed, StartedMachine* machine = nullptr,
             PlaneLooks planeLooks = PlaneLooks::EveryKey)
      : sandbox_(sandbox), feed_(feed), started_(machine), planeLooks_(planeLooks) {
    if (started_ == nullptr) {
      ownMachine_ = std::make_unique<StartedMachine>(sandbox, StartedMachine::Start::EveryRun);
      started_ = ownMachine_.get();
    }
  }

  // Runs the program to its end and checks how it ended; returns the number of keys read.
  std::size_t Run() {
    const fs::path workingDir = fs::current_path();
    startTree_ = &sandbox_.StartTree();
    savedTree_.reset();
    finalTree_.reset();
    const uint64_t startMark = sandbox_.Mark();
    machine_ = &started_->Current();
    const int exitCode = started_->Run(*this);
    fs::current_path(workingDir);

    if (ranOut_) {
      // The program stopped where it waited for a key, still in graphics mode.
      CheckPlanes();
      if (exitCode != kRanOutExitCode) Breach("the run ended with " + std::to_string(exitCode));
    } else if (context_ != Context::Ended || exitCode != 0) {
      Breach("the program ended with exit code " + std::to_string(exitCode) + " in the " +
             ContextName(context_) +
             ", not through Esc in the main loop; console: " + started_->Console().Errors);
    }
    if (machine_->Dos.OutstandingBlocks() != 0) Breach("blocks were left allocated");
    // A sandbox that saw no change at all still holds the tree the run started with (and no
    // save succeeded, so that is the tree expected).
    // Nor is the drive read again when nothing changed since the last save's check read it.
    if (!sandbox_.UnchangedSince(startMark)) {
      if (!savedTree_ || !sandbox_.UnchangedSince(savedMark_)) {
        finalTree_ = TreeOf(sandbox_.Host(), sandbox_.Drive);
        if (*finalTree_ != Expected()) Breach("the sandbox changed outside a save");
      }
      sandbox_.CheckOutside();
    }
    machine_ = nullptr;
    return keysRead_;
  }

  // The sandbox drive's folders and files as the run left them.
  const Tree& FinalTree() const { return finalTree_ ? *finalTree_ : Expected(); }

  std::optional<KeyPress> NextKey() override {
    if (context_ == Context::Ended) Breach("a key was read after Esc in the main loop");
    if (keysRead_ == 0) {
      shadow_.fill(0);
      fontModel_.Clear();
    } else {
      CheckLastKey();
    }
    CheckScreen();
    if (context_ == Context::Editor && !bufferShadowKnown_) {
      // The editor's first key: the buffer holds the glyphs the edit starts from.
      bufferShadow_ = State().EditBuffer;
      bufferShadowKnown_ = true;
    }
    std::optional<KeyPress> key = feed_.Next(context_);
    if (!key) {
      ranOut_ = true;
      return std::nullopt;
    }
    ++keysRead_;
    lastKey_ = *key;
    lastContext_ = context_;
    if (context_ == Context::Main && IsLetter('E')) editedCode_ = State().CurrentChar;
    context_ = NextContext();
    if (lastContext_ == Context::Main && context_ == Context::Editor) {
      bufferModel_.Clear();
      bufferShadowKnown_ = false;
    }
    selectedBefore_ = State().CurrentChar;
    return key;
  }

  int EndOfKeys() override { return kRanOutExitCode; }

  // The machine of the run in progress, for tests of the checks themselves.
  Machine* MachineUnderTest() { return machine_; }

 private:
  EditorState& State() { return machine_->Ed.State; }
  bool IsLetter(char upper) const { return fuzz::IsLetter(lastKey_.Character, upper); }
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
    std::array<uint8_t, kFontImageSize> expected = shadow_;
    PutGlyphPair(FontImageBytes(expected.data(), kFontImageSize), code, pair);
    if (!std::equal(expected.begin(), expected.end(), image)) Breach(what + Where());
  }

  void CheckLastKey() {
    EditorState& state = State();
    const uint8_t* image = state.FontImage.Data();
    const bool accepted = lastKey_.Character == key::kEnter;
    const bool undo = lastKey_.Character == key::kCtrlZ;
    const bool redo = lastKey_.Character == key::kCtrlY;
    if (lastContext_ == Context::Editor) CheckEditBuffer();
    if (lastContext_ == Context::Editor && accepted) {
      ExpectOnlyGlyphsChanged(editedCode_, state.EditBuffer,
                              "an accepted edit stored something else than the edit buffer");
      AddGlyphStep(editedCode_);
    } else if (lastContext_ == Context::Main && IsLetter('R')) {
      ExpectOnlyGlyphsChanged(state.CurrentChar, state.Clipboard,
                              "a Recall stored something else than the clipboard");
      AddGlyphStep(state.CurrentChar);
    } else if (lastContext_ == Context::Main && (undo || redo)) {
      CheckFontUndo(undo);
    } else if (lastContext_ == Context::LoadPrompt && accepted) {
      CheckLoad();
      AddWholeFontStep();
    } else if (lastContext_ == Context::SavePrompt && accepted) {
      CheckSave();
    } else {
      if (std::memcmp(shadow_.data(), image, kFontImageSize) != 0) {
        Breach("the font image changed" + Where());
      }
      CheckHistoryDepth();
      return;
    }
    std::copy_n(image, kFontImageSize, shadow_.begin());
    CheckHistoryDepth();
  }

  // A change of one character's glyphs (from the shadow to the image) is one step, unless it
  // changed nothing.
  void AddGlyphStep(uint8_t code) {
    const ConstFontImageBytes before(shadow_.data(), kFontImageSize);
    const GlyphPair after = GetGlyphPair(State().Image(), code);
    const GlyphPair old = GetGlyphPair(before, code);
    if (old == after) return;
    FontModel::Step step;
    step.Before.assign(old.Header.Bytes.begin(), old.Header.Bytes.end());
    step.Before.insert(step.Before.end(), old.Text.Bytes.begin(), old.Text.Bytes.end());
    step.After.assign(after.Header.Bytes.begin(), after.Header.Bytes.end());
    step.After.insert(step.After.end(), after.Text.Bytes.begin(), after.Text.Bytes.end());
    step.Code = code;
    fontModel_.Add(std::move(step));
  }

  void AddWholeFontStep() {
    const uint8_t* image = State().FontImage.Data();
    if (std::equal(shadow_.begin(), shadow_.end(), image)) return;
    FontModel::Step step;
    step.Before.assign(shadow_.begin(), shadow_.end());
    step.After.assign(image, image + kFontImageSize);
    step.WholeFont = true;
    fontModel_.Add(std::move(step));
  }

  // Ctrl+Z or Ctrl+Y on the main screen: the step the model takes back or makes again, or no
  // change at all when there is none.
  void CheckFontUndo(bool undo) {
    EditorState& state = State();
    const uint8_t* image = state.FontImage.Data();
    std::deque<FontModel::Step>& from = undo ? fontModel_.Done : fontModel_.Undone;
    std::deque<FontModel::Step>& to = undo ? fontModel_.Undone : fontModel_.Done;
    if (from.empty()) {
      if (std::memcmp(shadow_.data(), image, kFontImageSize) != 0) {
        Breach("an undo or redo with nothing to take changed the font image" + Where());
      }
      if (state.CurrentChar != selectedBefore_) {
        Breach("an undo or redo with nothing to take moved the selection" + Where());
      }
      return;
    }
    FontModel::Step step = undo ? std::move(from.back()) : std::move(from.front());
    if (undo) {
      from.pop_back();
    } else {
      from.pop_front();
    }
    const std::vector<uint8_t>& bytes = undo ? step.Before : step.After;
    std::array<uint8_t, kFontImageSize> expected = shadow_;
    if (step.WholeFont) {
      std::copy(bytes.begin(), bytes.end(), expected.begin());
    } else {
      GlyphPair pair;
      std::copy_n(bytes.begin(), kHeaderGlyphSize, pair.Header.Bytes.begin());
      std::copy_n(bytes.begin() + kHeaderGlyphSize, kTextGlyphSize, pair.Text.Bytes.begin());
      PutGlyphPair(FontImageBytes(expected.data(), kFontImageSize), step.Code, pair);
    }
    if (!std::equal(expected.begin(), expected.end(), image)) {
      Breach(std::string(undo ? "an undo" : "a redo") + " did not put back the step's bytes" +
             Where());
    }
    const uint8_t selected = step.WholeFont ? selectedBefore_ : step.Code;
    if (state.CurrentChar != selected) {
      Breach("after an undo or redo the selection is not on the step's character" + Where());
    }
    if (undo) {
      to.push_front(std::move(step));
    } else {
      to.push_back(std::move(step));
    }
  }

  // The program's history holds as many steps as the model, but for the oldest ones it may
  // forget once it is full.
  void CheckHistoryDepth() {
    const EditHistory<FontStep>& history = State().FontHistory;
    using Bounds = EditHistory<FontStep>;
    while (fontModel_.Done.size() > history.UndoSteps()) {
      const bool full = history.UndoSteps() + history.RedoSteps() >= Bounds::kDefaultMaxSteps ||
                        history.HeldBytes() + kLargestStepBytes > Bounds::kDefaultMaxBytes;
      if (!full) Breach("the font's history forgot a step it had room for" + Where());
      fontModel_.Done.pop_front();
    }
    if (fontModel_.Done.size() != history.UndoSteps() ||
        fontModel_.Undone.size() != history.RedoSteps()) {
      Breach("the font's history holds " + std::to_string(history.UndoSteps()) + " and " +
             std::to_string(history.RedoSteps()) + " steps to undo and redo, the keys made " +
             std::to_string(fontModel_.Done.size()) + " and " +
             std::to_string(fontModel_.Undone.size()) + Where());
    }
  }

  // In the glyph editor: a change of the EditBuffer by any key but Ctrl+Z and Ctrl+Y is a step;
  // those two take the last one back or make it again, exactly, or change nothing.
  void CheckEditBuffer() {
    const GlyphPair& buffer = State().EditBuffer;
    const bool undo = lastKey_.Character == key::kCtrlZ;
    const bool redo = lastKey_.Character == key::kCtrlY;
    if (undo || redo) {
      std::deque<BufferModel::Step>& from = undo ? bufferModel_.Done : bufferModel_.Undone;
      std::deque<BufferModel::Step>& to = undo ? bufferModel_.Undone : bufferModel_.Done;
      if (from.empty()) {
        if (buffer != bufferShadow_) {
          Breach("an undo or redo with nothing to take changed the edit buffer" + Where());
        }
      } else {
        BufferModel::Step step = undo ? from.back() : from.front();
        if (undo) {
          from.pop_back();
          to.push_front(step);
        } else {
          from.pop_front();
          to.push_back(step);
        }
        if (buffer != (undo ? step.Before : step.After)) {
          Breach("an undo or redo in the glyph editor did not bring back the edit buffer" +
                 Where());
        }
      }
    } else if (buffer != bufferShadow_) {
      bufferModel_.Add(BufferModel::Step{bufferShadow_, buffer});
      if (bufferModel_.Done.size() > EditHistory<BufferStep>::kDefaultMaxSteps) {
        bufferModel_.Done.pop_front();
      }
    }
    bufferShadow_ = buffer;
  }

  // The host file that the font path names now, when there is one.
  std::optional<fs::path> NamedFile() {
    fs::path hostPath;
    if (machine_->Dos.FileSystem().ResolveExisting(State().FontPath.View(), hostPath) != 0) {
      return std::nullopt;
    }
    return hostPath;
  }

  // A regular file of a whole record with a write bit set that this process may read and write.
  bool MayReadAndWrite(const fs::path& file) {
    HostFileSystem& host = sandbox_.Host();
    const HostResult<HostFileInfo> info = host.Stat(file);
    if (!info || info->Type != HostFileType::Regular || (info->Mode & 0222) == 0 ||
        info->Size < kFontImageSize || !host.MayWrite(file)) {
      return false;
    }
    HostResult<int> fd = host.Open(file, HostOpen{});
    if (!fd) return false;
    (void)host.Close(*fd);
    return true;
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
      if (file && MayReadAndWrite(*file)) {
        Breach("a whole font file did not load: " + file->string() + Where());
      }
      return;
    }
    const std::optional<fs::path> file = NamedFile();
    if (!file) Breach("a load reported success for a file that is not there" + Where());
    const std::vector<uint8_t> bytes = ReadBytes(sandbox_.Host(), *file);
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
    // The tree before the save is the one every earlier key left, as checked so far; a change
    // made since by anything else shows in the comparison below.
    Tree expected = Expected();
    if (ScreenShows(screen, 184, 45, "FontFile saved", 3)) {
      const std::optional<fs::path> file = NamedFile();
      if (!file) Breach("a save reported success but the file is not there" + Where());
      const std::vector<uint8_t> bytes = ReadBytes(sandbox_.Host(), *file);
      if (!std::equal(bytes.begin(), bytes.end(), image, image + kFontImageSize)) {
        Breach("a save reported success but the file is not the font image" + Where());
      }
      expected[file->lexically_normal().lexically_relative(sandbox_.Drive).string()] =
          TreeEntry(sandbox_.Host(), *file);
    } else if (!ScreenShows(screen, 184, 45, "Path not found", 12) &&
               !ScreenShows(screen, 184, 45, "Error writing FontFile", 12)) {
      Breach("a save ended without its message" + Where());
    }
    Tree after = TreeOf(sandbox_.Host(), sandbox_.Drive);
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
    savedTree_ = std::move(after);
    savedMark_ = sandbox_.Mark();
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
    // The planes beyond the visible screen are never drawn on. Memory that has not changed
    // since the last look needs no new one; the fuzz targets look now and then, as the look
    // costs more than most of their keys.
    if (planeLooks_ == PlaneLooks::EveryKey) {
      if (machine_->Adapter.ChangeCount() != lookedAtChange_) CheckPlanes();
    } else if (keysRead_ % 256 == 0 || lastContext_ == Context::FullView) {
      CheckPlanes();
    }
  }

  void CheckPlanes() {
    if (!BlankBeyondScreen(machine_->Adapter.Memory())) {
      Breach("display memory beyond the screen was written" + Where());
    }
    lookedAtChange_ = machine_->Adapter.ChangeCount();
  }

  Sandbox& sandbox_;
  KeyFeed& feed_;
  std::unique_ptr<StartedMachine> ownMachine_;
  StartedMachine* started_;
  PlaneLooks planeLooks_;
  Machine* machine_ = nullptr;
  // The adapter's change count at the last look at the planes beyond the screen; none yet.
  uint64_t lookedAtChange_ = ~uint64_t{0};

  Context context_ = Context::Main;
  Context lastContext_ = Context::Main;
  KeyPress lastKey_{};
  std::size_t keysRead_ = 0;
  bool ranOut_ = false;
  uint8_t editedCode_ = 0;
  std::array<uint8_t, kFontImageSize> shadow_{};
  using FontModel = ModelHistory<std::vector<uint8_t>>;
  using BufferModel = ModelHistory<GlyphPair>;
  FontModel fontModel_;
  BufferModel bufferModel_;
  GlyphPair bufferShadow_{};
  bool bufferShadowKnown_ = false;
  uint8_t selectedBefore_ = 0;
  // The drive's tree as the keys so far leave it: the sandbox's start tree until a save
  // changes it (kept without a copy, as most runs save nothing), then the tree after the last
  // save. The tree at the end is read only when something changed.
  const Tree& Expected() const { return savedTree_ ? *savedTree_ : *startTree_; }
  const Tree* startTree_ = nullptr;
  std::optional<Tree> savedTree_;
  uint64_t savedMark_ = 0;  // the sandbox's mark when savedTree_ was read
  std::optional<Tree> finalTree_;
};

}  // namespace kaldir::fuzz
