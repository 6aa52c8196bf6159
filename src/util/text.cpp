/*
 * Builds and edits byte texts in fixed storage, so input that does not fit is cut off rather than
 * reported, except that the single-byte Append returns false. Left, Mid and operator+ build a new
 * text and leave their operands as they were.
 */
#include "util/text.hpp"

#include <algorithm>

namespace kaldir {

Text::Text(std::string_view bytes) {
  // The minimum comes before the narrowing: 300 bytes give 255, where a bare cast would give 44.
  length_ = static_cast<uint8_t>(std::min(bytes.size(), kMaxLength));
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()), length_, bytes_.begin());
}

Text Text::OfChar(uint8_t ch) {
  Text text;
  text.Append(ch);
  return text;
}

Text Text::FromBytes(const uint8_t* bytes, std::size_t count) {
  return Text(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

void Text::Set(std::size_t index, uint8_t ch) {
  if (index < length_) bytes_[index] = ch;
}

bool Text::Append(uint8_t ch) {
  if (Full()) return false;
  bytes_[length_++] = ch;
  return true;
}

void Text::Append(const Text& other) {
  for (uint8_t ch : other) {
    if (!Append(ch)) break;
  }
}

void Text::Truncate(std::size_t count) {
  if (count < length_) length_ = static_cast<uint8_t>(count);
}

Text Text::Left(std::size_t count) const {
  Text result = *this;
  result.Truncate(count);
  return result;
}

Text Text::Mid(std::size_t start, std::size_t count) const {
  // Without this early return, length_ - start could wrap to a huge count.
  if (start >= length_) return Text();
  return FromBytes(bytes_.data() + start, std::min(count, length_ - start));
}

bool Text::Contains(uint8_t ch) const { return std::find(begin(), end(), ch) != end(); }

Text operator+(const Text& a, const Text& b) {
  Text result = a;
  result.Append(b);
  return result;
}

}  // namespace kaldir
