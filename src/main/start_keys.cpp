/*
 * Replays prepared keys ahead of another source's, and spells a font load as such keys.
 */
#include "main/start_keys.hpp"

#include <cstring>

#include "app/load_save.hpp"

namespace kaldir {

std::optional<KeyPress> StartKeys::NextKey() {
  if (next_ < first_.size()) return first_[next_++];
  return then_.NextKey();
}

std::vector<KeyPress> LoadKeysAtStart(const std::string& pcName) {
  std::vector<KeyPress> keys = {{'L', 0}};
  // Empties the prompt's offered name, which would otherwise stay in front of `pcName`.
  keys.insert(keys.end(), std::strlen(kDefaultFontFile), KeyPress{key::kBackspace, 0});
  for (const char ch : pcName) keys.push_back({static_cast<uint8_t>(ch), 0});
  keys.push_back({key::kEnter, 0});
  return keys;
}

}  // namespace kaldir
