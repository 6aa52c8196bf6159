/*
 * Keeps a copy of the unsaved font on disk, driven by the program's waits for a key. AtKeyWait
 * first offers the copies left by earlier runs, once, then compares the font with font_ and writes
 * or removes the copy as needed; Finish makes the last write and lets the store go. Between calls,
 * unsaved_ tells that the font differs from the stored one, onDisk_ that a copy exists, and
 * behind_ that this copy lacks what font_ holds.
 */
#include "main/recovery_keeper.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/font_undo.hpp"
#include "font/font_image.hpp"

namespace kaldir {

namespace fs = std::filesystem;

const std::vector<std::string>& RecoveryChoiceNames() {
  // The callers cast the position of the chosen name to RecoveryChoice, so the order here must
  // match that enum.
  static const std::vector<std::string> names = {"Restore", "Keep for later", "Discard"};
  return names;
}

std::string RecoveryQuestion(const fs::path& programFolder, const fs::path& copy) {
  return "KALDIR kept the changes that were not saved when it last ran in " +
         programFolder.string() +
         ".\n\n"
         "Restore: the font comes back as one change, which Ctrl+Z takes back; it is not saved "
         "until you save it.\n"
         "Keep for later: the copy stays in " +
         copy.string() +
         ".\n"
         "Discard: the copy is removed.";
}

RecoveryKeeper::RecoveryKeeper(RecoveryStore* store, FontChangeWatch& watch, Editor& editor,
                               Console& console, std::string programName, fs::path programFolder,
                               Asker ask, Clock::duration interval)
    : store_(store),
      watch_(watch),
      editor_(editor),
      console_(console),
      programName_(std::move(programName)),
      programFolder_(std::move(programFolder)),
      ask_(std::move(ask)),
      interval_(interval),
      font_(kFontImageSize, 0) {}

std::optional<RecoveryKeeper::Clock::time_point> RecoveryKeeper::AtKeyWait(Clock::time_point now) {
  if (finished_) return std::nullopt;
  if (!offered_) {
    offered_ = true;
    if (store_ != nullptr) OfferCopies();
  }
  if (!SameAsLastWait()) {
    unsaved_ = watch_.UnsavedFont(FontImageBytes(font_.data(), kFontImageSize));
    seen_ = !editor_.State.FontImage.Empty();
    seenLoadSaves_ = editor_.State.LoadSaveCount;
    // Changed since the last wait, so (as far as is worth knowing) since the last copy.
    behind_ = true;
  }
  if (!unsaved_) {
    // A failed removal leaves onDisk_ set, so the next wait tries again.
    if (onDisk_) RemoveCopy();
    return std::nullopt;
  }
  if (!behind_) return std::nullopt;
  if (store_ == nullptr) {
    Report("cannot keep a copy of the changes not saved",
           HostError{ENOENT, "", "neither XDG_STATE_HOME nor HOME is an absolute path"});
    return std::nullopt;
  }
  // Writes here are at least the interval apart: with an interval of 10 s and the last try at 100
  // s, a call at 104 s writes nothing and answers 110 s, when the write is due.
  if (lastWrite_ && now < *lastWrite_ + interval_) return *lastWrite_ + interval_;
  WriteCopy(now);
  // A copy that could not be written is tried again after the interval.
  if (behind_) return now + interval_;
  return std::nullopt;
}

std::optional<fs::path> RecoveryKeeper::Finish() {
  if (finished_) return std::nullopt;
  finished_ = true;
  if (store_ == nullptr) return std::nullopt;
  // The last write does not wait for the interval, since no later wait will make it. It stores
  // font_ as the last wait left it.
  if (unsaved_ && behind_) WriteCopy(Clock::now());
  const std::optional<fs::path> copy = store_->OwnCopy();
  store_->LetGo();
  if (unsaved_ && onDisk_) return copy;
  return std::nullopt;
}

// Compares in place, which spares UnsavedFont's copy at a wait where nothing changed. After a load
// or save the answer is false even for equal bytes, because they may now count as saved.
bool RecoveryKeeper::SameAsLastWait() const {
  const EditorState& state = editor_.State;
  if (!seen_ || state.FontImage.Empty() || state.LoadSaveCount != seenLoadSaves_) return false;
  const uint8_t* image = state.FontImage.Data();
  const uint8_t* font = font_.data();
  if (!state.EditingChar) return std::memcmp(image, font, kFontImageSize) == 0;
  // The edited character's glyphs are the EditBuffer's; the rest is the image's.
  const std::size_t header = HeaderGlyphOffset(*state.EditingChar);
  // The ranges below cover the image without the two glyphs, which needs the header glyph to end
  // at or before the start of the text glyph.
  const std::size_t text = TextGlyphOffset(*state.EditingChar);
  const auto same = [&](std::size_t from, std::size_t to) {
    return std::memcmp(image + from, font + from, to - from) == 0;
  };
  // The glyphs under edit first: they are what the keys of the glyph editor change.
  return std::memcmp(state.EditBuffer.Header.Bytes.data(), font + header, kHeaderGlyphSize) == 0 &&
         std::memcmp(state.EditBuffer.Text.Bytes.data(), font + text, kTextGlyphSize) == 0 &&
         same(0, header) && same(header + kHeaderGlyphSize, text) &&
         same(text + kTextGlyphSize, kFontImageSize);
}

void RecoveryKeeper::OfferCopies() {
  int after = 0;
  while (std::optional<RecoveryStore::Found> found = store_->TakeNextOrphan(after)) {
    // Moves the search past this copy; otherwise one that is kept or cannot be removed could be
    // found again without end.
    after = found->Held.Number();
    const std::string shown = found->Path.string();
    const std::optional<RecoveryChoice> choice = ask_ ? ask_(found->Path) : std::nullopt;
    if (!choice) {
      console_.WriteError(programName_ + ": the changes not saved when KALDIR last ran in " +
                          programFolder_.string() + " are kept in " + shown +
                          "; no message box can ask whether to restore them\n");
      continue;
    }
    switch (*choice) {
      case RecoveryChoice::Keep:
        break;
      case RecoveryChoice::Discard:
        if (const HostStatus removed = store_->Discard(std::move(*found)); !removed) {
          console_.WriteError(programName_ + ": " + shown +
                              " cannot be removed: " + removed.Error().Message() + "\n");
        }
        break;
      case RecoveryChoice::Restore: {
        if (!RestoreFont(editor_, ConstFontImageBytes(found->Font.data(), kFontImageSize))) {
          console_.WriteError(programName_ + ": the changes kept in " + shown +
                              " cannot be restored now; they stay there\n");
          break;
        }
        // The copy holds the font as it is now: it is this program's, until a save.
        font_ = found->Font;
        seen_ = true;
        seenLoadSaves_ = editor_.State.LoadSaveCount;
        unsaved_ = true;
        onDisk_ = true;
        behind_ = false;
        // This comes last because the move gives up the found copy, whose font and path were used
        // above. Returning leaves further copies for a later start.
        store_->Adopt(std::move(*found));
        return;
      }
    }
  }
}

void RecoveryKeeper::WriteCopy(Clock::time_point now) {
  // Noted before the outcome is known, so that failed tries are spaced by the interval too.
  lastWrite_ = now;
  const HostStatus written = store_->Write(font_);
  if (!written) {
    Report("cannot keep a copy of the changes not saved", written);
    return;
  }
  onDisk_ = true;
  behind_ = false;
  reported_ = false;
}

void RecoveryKeeper::RemoveCopy() {
  const HostStatus removed = store_->Remove();
  if (!removed) {
    Report("cannot remove the copy of changes now saved", removed);
    return;
  }
  onDisk_ = false;
  // No copy holds the font any more, so the next unsaved one is due for writing.
  behind_ = true;
}

// Speaks once and then stays silent until a write succeeds, so a failure repeated at each wait
// does not fill the console. The status must be a failure, as its error is read.
void RecoveryKeeper::Report(const std::string& what, const HostStatus& status) {
  if (reported_) return;
  reported_ = true;
  std::string where;
  if (store_ != nullptr) {
    const std::optional<fs::path> copy = store_->OwnCopy();
    where = " in " + (copy ? copy->string() : store_->Folder().string());
  }
  console_.WriteError(programName_ + ": " + what + where + ": " + status.Error().Message() + "\n");
}

}  // namespace kaldir
