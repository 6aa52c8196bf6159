#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace kaldir {

// One stretch of a document that a change touched: the bytes from Offset on were Before and are
// now After (both of the same length).
struct ByteChange {
  std::size_t Offset = 0;
  std::span<const uint8_t> Before;
  std::span<const uint8_t> After;
};

// The bytes a change altered, kept as runs of differing bytes with their old and new values, so
// that a step costs what it changed and not the size of the document.
class ChangedBytes {
 public:
  ChangedBytes() = default;
  // The runs of bytes that differ between Before and After of each change. Equal bytes between
  // two differing ones join the runs when that is cheaper than a new run.
  static ChangedBytes Of(std::span<const ByteChange> changes);

  bool Empty() const { return runs_.empty(); }
  // Memory held, in bytes.
  std::size_t HeldBytes() const { return runs_.capacity(); }
  // Writes the old (PutBefore) or new (PutAfter) value of every run into `document`, which must
  // be at least as long as the changes recorded reach.
  void PutBefore(std::span<uint8_t> document) const { Put(document, false); }
  void PutAfter(std::span<uint8_t> document) const { Put(document, true); }

 private:
  void Put(std::span<uint8_t> document, bool after) const;

  // Per run: its offset and length (each a 32-bit word in the machine's order), then the old
  // bytes, then the new ones.
  std::vector<uint8_t> runs_;
};

// A bounded history of changes to one document, for undo and redo. Each step is the bytes it
// changed and a label its owner gives it (what was changed, where), handed back on undo and
// redo. At most `maxSteps` steps and `maxBytes` bytes are kept; the oldest go first, though the
// newest step is kept whatever its size.
template <typename Label>
class EditHistory {
 public:
  static constexpr std::size_t kDefaultMaxSteps = 1000;
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{4} << 20;

  explicit EditHistory(std::size_t maxSteps = kDefaultMaxSteps,
                       std::size_t maxBytes = kDefaultMaxBytes)
      : maxSteps_(maxSteps), maxBytes_(maxBytes) {}

  // Records a step of `changes`, after the steps that can be undone; steps undone before are
  // dropped, as they can no longer be redone. A change that alters no byte is no step. Returns
  // whether a step was recorded (never, with a bound of no steps).
  bool Record(const Label& label, std::span<const ByteChange> changes) {
    if (maxSteps_ == 0) return false;
    ChangedBytes bytes = ChangedBytes::Of(changes);
    if (bytes.Empty()) return false;
    while (steps_.size() > done_) DropNewest();
    heldBytes_ += StepCost(bytes);
    steps_.push_back(Step{label, std::move(bytes)});
    ++done_;
    while (steps_.size() > 1 && (steps_.size() > maxSteps_ || heldBytes_ > maxBytes_)) {
      DropOldest();
    }
    return true;
  }

  // The label of the step Undo would take back, or of the one Redo would make again; null when
  // there is none.
  const Label* NextUndo() const { return done_ > 0 ? &steps_[done_ - 1].StepLabel : nullptr; }
  const Label* NextRedo() const {
    return done_ < steps_.size() ? &steps_[done_].StepLabel : nullptr;
  }

  // Takes back the last step done: its old bytes go back into `document`. Returns its label;
  // nothing, and `document` untouched, when there is nothing to undo.
  std::optional<Label> Undo(std::span<uint8_t> document) {
    if (done_ == 0) return std::nullopt;
    const Step& step = steps_[--done_];
    step.Bytes.PutBefore(document);
    return step.StepLabel;
  }
  // Makes the last step undone again: its new bytes go into `document`. Returns its label;
  // nothing, and `document` untouched, when there is nothing to redo.
  std::optional<Label> Redo(std::span<uint8_t> document) {
    if (done_ == steps_.size()) return std::nullopt;
    const Step& step = steps_[done_++];
    step.Bytes.PutAfter(document);
    return step.StepLabel;
  }

  void Clear() {
    steps_.clear();
    done_ = 0;
    heldBytes_ = 0;
  }

  std::size_t UndoSteps() const { return done_; }
  std::size_t RedoSteps() const { return steps_.size() - done_; }
  // What the steps hold, their bookkeeping included, in bytes.
  std::size_t HeldBytes() const { return heldBytes_; }

 private:
  struct Step {
    Label StepLabel;
    ChangedBytes Bytes;
  };

  static std::size_t StepCost(const ChangedBytes& bytes) {
    return sizeof(Step) + bytes.HeldBytes();
  }
  void DropNewest() {
    heldBytes_ -= StepCost(steps_.back().Bytes);
    steps_.pop_back();
  }
  void DropOldest() {
    heldBytes_ -= StepCost(steps_.front().Bytes);
    steps_.pop_front();
    --done_;
  }

  std::size_t maxSteps_;
  std::size_t maxBytes_;
  std::deque<Step> steps_;
  std::size_t done_ = 0;  // steps_[0, done_) can be undone, the rest redone
  std::size_t heldBytes_ = 0;
};

}  // namespace kaldir
