#pragma once

#include <cstdint>
#include <optional>

namespace kaldir {

// One key press as the PC keyboard delivers it: a character code, or character 0 and the
// key's scan code for a key without a character (arrows, function keys).
struct KeyPress {
  uint8_t Character = 0;
  uint8_t Scan = 0;

  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Character codes of the keys with a meaning of their own.
namespace key {
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kEnter = 13;
// The control codes a PC keyboard gives for Ctrl+Y and Ctrl+Z: redo and undo.
inline constexpr uint8_t kCtrlY = 25;
inline constexpr uint8_t kCtrlZ = 26;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kSpace = 32;
}  // namespace key

// Scan codes of the extended keys the program and the front-ends use.
namespace scan {
inline constexpr uint8_t kF1 = 59;
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
}  // namespace scan

// Where key presses come from: a window, a key script, a test.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until the next key press is available. Returns nothing when no key will ever come
  // again (the script ran out, the window was closed); the caller then ends the program.
  virtual std::optional<KeyPress> NextKey() = 0;
  // Called once when NextKey returned nothing, before the program ends: the source may report
  // why (the script runner says so on standard error). Returns the exit code to end with.
  virtual int EndOfKeys() = 0;
};

// A keyboard that never gives a key, for runs that must not wait for one.
class NoKeys final : public KeySource {
 public:
  std::optional<KeyPress> NextKey() override { return std::nullopt; }
  int EndOfKeys() override { return 0; }
};

}  // namespace kaldir
