/*
 * Holds the font as last stored in stored_ and compares the font in memory with it. NextKey and
 * both comparisons run CatchUp first, so a load or save that has just ended is taken in before
 * they go on.
 */
#include "main/font_change_watch.hpp"

#include <algorithm>

#include "app/font_undo.hpp"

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

bool FontChangeWatch::UnsavedFont(FontImageBytes font) {
  CatchUp();
  if (state_ == nullptr || !FontAsIfAccepted(*state_, font)) return false;
  return !std::equal(stored_.begin(), stored_.end(), font.begin());
}

void FontChangeWatch::CatchUp() {
  // An empty image returns before the count is noted, so the copy is still made once the image
  // exists.
  if (state_ == nullptr || state_->FontImage.Empty()) return;
  if (state_->LoadSaveCount == seenLoadSaves_) return;
  seenLoadSaves_ = state_->LoadSaveCount;
  std::copy_n(state_->FontImage.Data(), kFontImageSize, stored_.begin());
}

}  // namespace kaldir
