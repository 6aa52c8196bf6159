/*
 * Exercises the undo history on plain byte vectors, with integers as step labels. A step is
 * recorded from the bytes before and after a change; Record leaves the document to the caller,
 * while Undo and Redo rewrite the document handed to them and return the label of the step they
 * walked over. The tests compare labels, step counts, held bytes and document contents, and end
 * with a random run against a simple model.
 */
#include "app/edit_history.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace kaldir {
namespace {

using Document = std::vector<uint8_t>;

// Changes `document` to `after` as one step labelled `label`.
bool Change(EditHistory<int>& history, Document& document, const Document& after, int label) {
  // Built and recorded before the assignment below, while the document still holds the old bytes.
  const ByteChange change{0, document, after};
  const bool recorded = history.Record(label, {&change, 1});
  document = after;
  return recorded;
}

// Takes its document by value, so the caller's stays as it was and calls can be nested.
Document With(Document document, std::size_t at, uint8_t value) {
  document[at] = value;
  return document;
}

TEST(EditHistoryTest, UndoAndRedoWalkTheStepsBothWays) {
  EditHistory<int> history;
  const Document start(64, 7);
  Document document = start;
  // states[i] is the document after step i. The last step changes byte 0 a second time, from 1 to
  // 9, so undoing it must bring back 1 and not the original 7.
  const std::vector<Document> states = {With(start, 0, 1), With(With(start, 0, 1), 63, 2),
                                        With(With(start, 0, 9), 63, 2)};
  for (std::size_t i = 0; i < states.size(); ++i) {
    ASSERT_TRUE(Change(history, document, states[i], static_cast<int>(i)));
  }
  EXPECT_EQ(history.UndoSteps(), 3u);
  EXPECT_EQ(*history.NextUndo(), 2);
  EXPECT_EQ(history.NextRedo(), nullptr);

  for (int i = 2; i >= 0; --i) {
    EXPECT_EQ(history.Undo(document), std::optional<int>(i));
    EXPECT_EQ(document, i == 0 ? start : states[i - 1]) << "after undoing step " << i;
  }
  EXPECT_EQ(history.Undo(document), std::nullopt);
  EXPECT_EQ(document, start) << "nothing to undo leaves the document alone";
  EXPECT_EQ(history.RedoSteps(), 3u);

  for (int i = 0; i <= 2; ++i) {
    EXPECT_EQ(history.Redo(document), std::optional<int>(i));
    EXPECT_EQ(document, states[i]) << "after redoing step " << i;
  }
  EXPECT_EQ(history.Redo(document), std::nullopt);
  EXPECT_EQ(document, states[2]);
}

TEST(EditHistoryTest, ANewStepDropsTheStepsUndone) {
  EditHistory<int> history;
  Document document(8, 0);
  Change(history, document, With(document, 1, 1), 1);
  Change(history, document, With(document, 2, 2), 2);
  history.Undo(document);
  // The undone step is still held here, so this counts steps 1 and 2. Step 3 also changes one
  // byte, so the total comes out the same only if step 2's bytes are released.
  const std::size_t heldAfterUndo = history.HeldBytes();
  Change(history, document, With(document, 3, 3), 3);
  EXPECT_EQ(history.RedoSteps(), 0u);
  EXPECT_EQ(history.UndoSteps(), 2u);
  EXPECT_EQ(history.HeldBytes(), heldAfterUndo) << "the dropped step's bytes are given back";
  EXPECT_EQ(history.Undo(document), std::optional<int>(3));
  EXPECT_EQ(history.Undo(document), std::optional<int>(1));
  EXPECT_EQ(document, Document(8, 0));
}

TEST(EditHistoryTest, AChangeOfNoByteIsNoStep) {
  EditHistory<int> history;
  Document document(16, 5);
  EXPECT_FALSE(Change(history, document, document, 1));
  EXPECT_EQ(history.UndoSteps(), 0u);
  EXPECT_EQ(history.HeldBytes(), 0u);
  // Nor does it drop what could be redone.
  Change(history, document, With(document, 0, 6), 2);
  // Step 2 is now waiting to be redone, and the empty change that follows must leave it there.
  history.Undo(document);
  EXPECT_FALSE(Change(history, document, document, 3));
  EXPECT_EQ(history.RedoSteps(), 1u);

  // With room for no steps and no bytes, even a real change is refused.
  EditHistory<int> none(0, 0);
  EXPECT_FALSE(Change(none, document, With(document, 0, 9), 1));
  EXPECT_EQ(none.Undo(document), std::nullopt);
}

TEST(EditHistoryTest, KeepsOnlyTheBytesThatChanged) {
  constexpr std::size_t kSize = 16384;
  const Document zero(kSize, 0);
  struct Case {
    const char* Name;
    Document After;
    std::size_t AtLeast;
    std::size_t AtMost;
  };
  // Sets bytes 0, 1000 and so on up to 16000, 17 in all, too far apart to share a run.
  Document scattered = zero;
  for (std::size_t at = 0; at < kSize; at += 1000) scattered[at] = 1;
  Document near = zero;
  // Bytes 100 to 106 make one run of 7, the unchanged ones between included; old and new values
  // together take 2 * 7 = 14 bytes.
  near[100] = near[103] = near[106] = 1;
  // Long runs: bytes 9 to 299 and 303 to 349 join over their gap of three; 360 is a run alone.
  Document runs = zero;
  for (std::size_t at = 9; at < 350; ++at) runs[at] = at < 300 || at >= 303 ? 0xFF : 0;
  runs[360] = 7;
  // The bounds count an old and a new value for each byte in a run, plus an allowance for
  // bookkeeping. The two long runs are pinned exactly: bytes 9 to 349 are 341, so 8 + 682, and the
  // lone byte adds 8 + 2, giving 700.
  const Case cases[] = {
      {"one byte", With(zero, 9000, 1), 2, 32},
      {"three bytes with short gaps: one run", near, 2 * 7, 2 * 7 + 16},
      {"17 bytes far apart", scattered, 17 * 2, 17 * (2 + 16)},
      {"two long runs joined, one byte apart", runs, 8 + 2 * 341 + 8 + 2, 8 + 2 * 341 + 8 + 2},
      {"every byte", Document(kSize, 0xFF), 2 * kSize, 2 * kSize + 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditHistory<int> history;
    Document document = zero;
    Change(history, document, c.After, 1);
    // The same change is packed a second time outside the history, to measure its bytes without
    // the cost of a step.
    const ByteChange change{0, zero, c.After};
    const ChangedBytes bytes = ChangedBytes::Of({&change, 1});
    EXPECT_GE(bytes.HeldBytes(), c.AtLeast);
    EXPECT_LE(bytes.HeldBytes(), c.AtMost);
    EXPECT_LE(history.HeldBytes(), c.AtMost + 256) << "a step costs its bytes and a little more";
    history.Undo(document);
    EXPECT_EQ(document, zero);
    history.Redo(document);
    EXPECT_EQ(document, c.After);
  }
}

TEST(EditHistoryTest, ChangesAtSeveralOffsetsAreOneStep) {
  EditHistory<int> history;
  Document document(100, 0);
  const uint8_t headBefore[] = {0, 0};
  const uint8_t headAfter[] = {1, 2};
  const uint8_t tailBefore[] = {0, 0, 0};
  const uint8_t tailAfter[] = {0, 3, 0};
  const ByteChange changes[] = {{10, headBefore, headAfter}, {90, tailBefore, tailAfter}};
  // The document is still all zeros, as Record works from the given arrays alone. The undo below
  // therefore changes nothing visible, and the redo is what first brings in the new bytes.
  ASSERT_TRUE(history.Record(4, changes));
  EXPECT_EQ(history.UndoSteps(), 1u);
  EXPECT_EQ(history.Redo(document), std::nullopt) << "the step counts as done";
  history.Undo(document);
  EXPECT_EQ(document, Document(100, 0));
  history.Redo(document);
  Document expected(100, 0);
  expected[10] = 1;
  expected[11] = 2;
  // The tail change starts at offset 90 and its middle byte differs, hence 91.
  expected[91] = 3;
  EXPECT_EQ(document, expected);
}

TEST(EditHistoryTest, ForgetsTheOldestStepsBeyondItsBounds) {
  struct Case {
    const char* Name;
    std::size_t MaxSteps;
    std::size_t MaxBytes;
    std::size_t BytesPerStep;  // how many bytes each step changes
    std::size_t Kept;
  };
  // In the third case a step holds 2 * 1000 bytes of old and new values, with 200 allowed on top.
  // Two steps fit in the bound of 4400, while three would need at least 6000.
  const Case cases[] = {
      {"three steps", 3, 1 << 20, 1, 3},
      {"one step", 1, 1 << 20, 1, 1},
      {"the bytes of about two big steps", 100, 2 * (2 * 1000 + 200), 1000, 2},
      {"a step larger than the bound is kept alone", 100, 10, 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditHistory<int> history(c.MaxSteps, c.MaxBytes);
    Document document(1000, 0);
    std::vector<Document> states = {document};
    for (int step = 1; step <= 6; ++step) {
      Document next = document;
      // Writing the step number makes the six states differ, so the final comparison can tell
      // exactly where undo stopped.
      for (std::size_t i = 0; i < c.BytesPerStep; ++i) next[i] = static_cast<uint8_t>(step);
      Change(history, document, next, step);
      states.push_back(document);
    }
    EXPECT_EQ(history.UndoSteps(), c.Kept);
    // The newest step stays even when it alone exceeds the byte bound, so the bound is not checked
    // where one step is kept.
    if (c.Kept > 1) {
      EXPECT_LE(history.HeldBytes(), c.MaxBytes);
    }
    while (history.Undo(document)) {
    }
    // states[0] is the blank document; with 3 of the 6 steps kept, undo ends at states[3].
    EXPECT_EQ(document, states[6 - c.Kept]) << "undo stops at the oldest step kept";
  }
}

// Random steps, undos and redos against a history of whole copies of the document.
TEST(EditHistoryTest, AgreesWithWholeCopiesOverRandomSteps) {
  // A fixed seed gives the same sequence on each run, so a failing round can be reproduced.
  std::mt19937 random(20240611);
  EditHistory<int> history(50, 1 << 20);
  Document document(300, 0);
  std::vector<Document> copies = {document};  // the states undo and redo walk through
  std::size_t at = 0;                         // copies[at] is the document now
  int label = 0;
  for (int round = 0; round < 5000; ++round) {
    // Four rolls in ten record a step, three undo and three redo.
    const unsigned roll = random() % 10;
    if (roll < 4) {
      Document next = document;
      const unsigned changes = 1 + random() % 20;
      for (unsigned i = 0; i < changes; ++i) {
        next[random() % next.size()] = static_cast<uint8_t>(random());
      }
      // The random bytes may equal those already there. No step is recorded then, so the copies,
      // including those ahead of `at`, must stay too.
      if (!Change(history, document, next, ++label)) continue;
      // A new step discards the states that could have been redone.
      copies.resize(at + 1);
      copies.push_back(document);
      ++at;
      // 50 steps lie between 51 states. Dropping the oldest copy shifts the others down by one,
      // and `at` moves with them.
      if (copies.size() > 51) {
        copies.erase(copies.begin());
        --at;
      }
    } else if (roll < 7) {
      const bool undone = history.Undo(document).has_value();
      // Undo must succeed exactly when an earlier copy exists, and redo below exactly when a later
      // one does.
      ASSERT_EQ(undone, at > 0) << "round " << round;
      if (undone) --at;
    } else {
      const bool redone = history.Redo(document).has_value();
      ASSERT_EQ(redone, at + 1 < copies.size()) << "round " << round;
      if (redone) ++at;
    }
    ASSERT_EQ(document, copies[at]) << "round " << round;
  }
}

}  // namespace
}  // namespace kaldir
