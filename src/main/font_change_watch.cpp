#include "main/font_change_watch.hpp"

#include <algorithm>

namespace kaldir {

FontChangeWatch::FontChangeWatch(KeySource& keys) : keys_(keys), stored_(kFontImageSize, 0) {}

std::optional<KeyPress> FontChangeWatch::NextKey() {
  CatchUp();
  return keys_.NextKey();
}

bool FontChangeWatch::FontChanged() {
  CatchUp();
  if (state_ == nullptr || state_->FontImage.Empty()) return false;
  return !std::equal(stored_.begin(), stored_.end(), state_->FontImage.Data());
}

void FontChangeWatch::CatchUp() {
  if (state_ == nullptr || state_->FontImage.Empty()) return;
  if (state_->LoadSaveCount == seenLoadSaves_) return;
  seenLoadSaves_ = state_->LoadSaveCount;
  std::copy_n(state_->FontImage.Data(), kFontImageSize, stored_.begin());
}

}  // namespace kaldir
