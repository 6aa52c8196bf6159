#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/editor.hpp"
#include "dos/console.hpp"
#include "frontend/recovery_store.hpp"
#include "main/font_change_watch.hpp"

namespace kaldir {

// What becomes of a copy of unsaved changes found at start.
enum class RecoveryChoice { Restore, Keep, Discard };

// The buttons of the question, in the order RecoveryChoice names them, and the question itself,
// for a copy kept in `copy` of changes made in `programFolder`.
const std::vector<std::string>& RecoveryChoiceNames();
std::string RecoveryQuestion(const std::filesystem::path& programFolder,
                             const std::filesystem::path& copy);

// Keeps a copy of the font against the loss of unsaved work, in a RecoveryStore: whenever the
// program waits for a key and the font (an edit in the glyph editor taken as accepted,
// FontChangeWatch::UnsavedFont) differs from the one last loaded or saved, the copy holds it,
// written at that wait, or, when the last copy was written less than `interval` ago, as soon as
// the interval is over (the front end calls again then). When nothing is unsaved any more (a
// save, a load, undone changes) the copy is removed.
//
// At the first wait it asks about each copy of the folder that no running program owns, one at
// a time: restored, the copy's font comes back as one undoable whole-font step and the copy
// becomes this program's, so it stays until the font is saved; kept, it stays for later; or
// discarded. After a restore it asks no more. Where nothing can ask, it says so on the console's
// error stream and keeps the copy.
//
// Failures to write or remove the copy are said on the console's error stream, once until a
// write succeeds again; the program goes on. Without a store (no folder for copies) it says so
// once, when changes are first unsaved.
class RecoveryKeeper {
 public:
  using Clock = std::chrono::steady_clock;
  // Asks what becomes of the copy kept in `copy` (RecoveryQuestion, with RecoveryChoiceNames
  // as the buttons, where the copy's place means something to the user); nothing when no
  // question can be asked.
  using Asker = std::function<std::optional<RecoveryChoice>(const std::filesystem::path& copy)>;

  RecoveryKeeper(RecoveryStore* store, FontChangeWatch& watch, Editor& editor, Console& console,
                 std::string programName, std::filesystem::path programFolder, Asker ask,
                 Clock::duration interval = std::chrono::seconds(1));

  // At a key wait, and at the time it last asked for: does what is due and answers when it
  // wants to be called again, before the next key (nothing: at the next key wait).
  std::optional<Clock::time_point> AtKeyWait(Clock::time_point now);

  // Once the program has ended: writes the copy when the last wait left it to be written, and
  // lets the slot go. The copy when one is kept (changes unsaved), else nothing.
  std::optional<std::filesystem::path> Finish();

  // Whether the last key wait found changes not saved (an edit in progress taken as accepted).
  bool Unsaved() const { return unsaved_ && !finished_; }

 private:
  void OfferCopies();
  void WriteCopy(Clock::time_point now);
  void RemoveCopy();
  void Report(const std::string& what, const HostStatus& status);

  RecoveryStore* store_;
  FontChangeWatch& watch_;
  Editor& editor_;
  Console& console_;
  std::string programName_;
  std::filesystem::path programFolder_;
  Asker ask_;
  Clock::duration interval_;

  // Whether the font, as it would be stored, is still the one the last wait found (font_),
  // looked at in place: most keys change nothing, and so cost one pass over the font.
  bool SameAsLastWait() const;

  bool offered_ = false;
  bool finished_ = false;
  std::vector<uint8_t> font_;   // the font to keep, as the last wait found it
  bool seen_ = false;           // font_ holds the font the last wait found
  uint32_t seenLoadSaves_ = 0;  // the loads and saves the program had made then
  bool unsaved_ = false;        // the last wait found changes unsaved
  bool onDisk_ = false;         // the program's copy is on disk
  bool behind_ = true;          // the font may have changed since the copy was written
  std::optional<Clock::time_point> lastWrite_;
  bool reported_ = false;  // a failure was said and no write has succeeded since
};

}  // namespace kaldir
