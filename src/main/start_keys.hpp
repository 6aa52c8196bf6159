#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dos/keys.hpp"

namespace kaldir {

// Hands out a list of keys first and then the keys of another source, as if they had been
// typed before anything else: how the window program loads a font file given on its command
// line.
class StartKeys final : public KeySource {
 public:
  StartKeys(std::vector<KeyPress> first, KeySource& then) : first_(std::move(first)), then_(then) {}

  std::optional<KeyPress> NextKey() override;
  int EndOfKeys() override { return then_.EndOfKeys(); }

 private:
  std::vector<KeyPress> first_;
  std::size_t next_ = 0;
  KeySource& then_;
};

// The keys that load the font file `pcName` (PC character set) on the main screen of a program
// that has just started: L, a Backspace for each character of the name the load prompt offers
// first, the name, and Enter.
std::vector<KeyPress> LoadKeysAtStart(const std::string& pcName);

}  // namespace kaldir
