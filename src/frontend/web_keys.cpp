#include "frontend/web_keys.hpp"

#include <array>
#include <cstdint>

#include "frontend/typed_text.hpp"
#include "util/pc_charset.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace {

struct NamedKey {
  std::string_view Name;
  KeyPress Press;
};

// The keys without a text of their own, by their KeyboardEvent.key names.
constexpr std::array<NamedKey, 25> kNamedKeys = {{
    {"Escape", {key::kEsc, 0}},
    {"Esc", {key::kEsc, 0}},
    {"Enter", {key::kEnter, 0}},
    {"Tab", {key::kTab, 0}},
    {"Backspace", {key::kBackspace, 0}},
    {"ArrowUp", {0, scan::kUp}},
    {"ArrowDown", {0, scan::kDown}},
    {"ArrowLeft", {0, scan::kLeft}},
    {"ArrowRight", {0, scan::kRight}},
    {"Home", {0, scan::kHome}},
    {"End", {0, scan::kEnd}},
    {"PageUp", {0, scan::kPgUp}},
    {"PageDown", {0, scan::kPgDn}},
    {"Insert", {0, scan::kIns}},
    {"Delete", {0, scan::kDel}},
    {"F1", {0, scan::kF1}},
    {"F2", {0, scan::kF1 + 1}},
    {"F3", {0, scan::kF1 + 2}},
    {"F4", {0, scan::kF1 + 3}},
    {"F5", {0, scan::kF1 + 4}},
    {"F6", {0, scan::kF1 + 5}},
    {"F7", {0, scan::kF1 + 6}},
    {"F8", {0, scan::kF1 + 7}},
    {"F9", {0, scan::kF1 + 8}},
    {"F10", {0, scan::kF10}},
}};

// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z as the control codes a PC keyboard gives, the letter taken
// in either case (Caps Lock) and Shift from the modifier.
std::optional<KeyPress> UndoRedoKeyOf(const BrowserKeyDown& event) {
  if (!event.Ctrl || event.Alt || event.Meta || event.AltGraph) return std::nullopt;
  if (event.Key == "z" || event.Key == "Z") {
    return KeyPress{event.Shift ? key::kCtrlY : key::kCtrlZ, 0};
  }
  if (event.Key == "y" || event.Key == "Y") return KeyPress{key::kCtrlY, 0};
  return std::nullopt;
}

}  // namespace

std::vector<KeyPress> PcKeysOfBrowserKey(const BrowserKeyDown& event) {
  if (const std::optional<KeyPress> undoRedo = UndoRedoKeyOf(event)) return {*undoRedo};
  std::vector<KeyPress> keys;
  // Ctrl and Alt together is how some systems report AltGr; only a character counts then.
  const bool altGr = event.AltGraph || (event.Ctrl && event.Alt);
  if (event.Meta || (!altGr && (event.Ctrl || event.Alt))) return keys;
  if (event.Shift && event.Key == "Tab") return keys;
  if (!altGr) {
    for (const NamedKey& named : kNamedKeys) {
      if (event.Key == named.Name) return {named.Press};
    }
  }
  // A character key names itself with exactly one character; every longer name ("Shift",
  // "Dead", "F11", "Unidentified") is a key the program does not use.
  const std::optional<std::u32string> chars = DecodeUtf8(event.Key);
  if (!chars || chars->size() != 1) return keys;
  for (char ch : TypedTextToPc(event.Key)) {
    keys.push_back(KeyPress{static_cast<uint8_t>(ch), 0});
  }
  return keys;
}

std::optional<std::string> DriveNameOfUpload(std::string_view utf8Name) {
  if (utf8Name.empty() || utf8Name == "." || utf8Name == "..") return std::nullopt;
  std::optional<std::string> pc = Utf8ToPc(utf8Name);
  if (!pc) return std::nullopt;
  for (char ch : *pc) {
    const auto code = static_cast<uint8_t>(ch);
    if (code < 0x20 || code == 0x7F || ch == '/' || ch == '\\') return std::nullopt;
  }
  return PcToUtf8(UpCaseBytes(std::move(*pc)));
}

std::optional<ReachableName> ReachableUploadName(std::string_view utf8Name) {
  const std::optional<std::string> driveName = DriveNameOfUpload(utf8Name);
  if (!driveName) return std::nullopt;
  // Counted in PC characters, as the prompt takes them.
  std::string pc = *Utf8ToPc(*driveName);
  ReachableName reachable;
  if (pc.find('.') == std::string::npos) {
    pc += ".FNT";
    reachable.Why = ReachableName::Change::DotAdded;
  }
  if (pc.size() > kPromptNameLength) {
    const std::size_t dot = pc.rfind('.');
    const std::string extension = pc.substr(dot).substr(0, kPromptNameLength / 2);
    pc = pc.substr(0, kPromptNameLength - extension.size()) + extension;
    reachable.Why = ReachableName::Change::Shortened;
  }
  reachable.DriveName = PcToUtf8(pc);
  return reachable;
}

}  // namespace kaldir
