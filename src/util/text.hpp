#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kaldir {

// A text of 0 to 255 single-byte characters of the PC character set, with its length.
// The storage is a fixed array of 255 bytes and a one-byte length, so no operation can make a
// text longer than 255 characters: every way of growing a text stops at the limit.
class Text {
 public:
  static constexpr std::size_t kMaxLength = 255;

  Text() = default;
  // The bytes of `bytes`, cut to their first 255. Implicit so that literals read naturally.
  Text(std::string_view bytes);                               // NOLINT(google-explicit-constructor)
  Text(const char* bytes) : Text(std::string_view(bytes)) {}  // NOLINT(google-explicit-constructor)

  static Text OfChar(uint8_t ch);
  static Text FromBytes(const uint8_t* bytes, std::size_t count);

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  bool Full() const { return length_ == kMaxLength; }

  // Zero-based access; `index` must be below Length().
  uint8_t operator[](std::size_t index) const { return bytes_[index]; }
  // Replaces the character at a zero-based index below Length(); other indices are ignored.
  void Set(std::size_t index, uint8_t ch);

  // Appends one character; returns false, leaving the text unchanged, when it is already full.
  bool Append(uint8_t ch);
  // Appends as many characters of `other` as fit.
  void Append(const Text& other);
  // Keeps the first `count` characters (nothing happens when the text is shorter).
  void Truncate(std::size_t count);

  // The first `count` characters (the whole text when it is shorter).
  Text Left(std::size_t count) const;
  // Up to `count` characters from the zero-based position `start`.
  Text Mid(std::size_t start, std::size_t count) const;
  // True when `ch` occurs anywhere in the text.
  bool Contains(uint8_t ch) const;

  // Lower case so that a text works in a range-based for loop.
  const uint8_t* begin() const { return bytes_.data(); }  // NOLINT(readability-identifier-naming)
  const uint8_t* end() const {                            // NOLINT(readability-identifier-naming)
    return bytes_.data() + length_;
  }
  const uint8_t* Data() const { return bytes_.data(); }
  std::string_view View() const { return {reinterpret_cast<const char*>(bytes_.data()), length_}; }
  std::string Str() const { return std::string(View()); }

  friend bool operator==(const Text& a, const Text& b) { return a.View() == b.View(); }

 private:
  std::array<uint8_t, kMaxLength> bytes_{};
  uint8_t length_ = 0;
};

// Concatenation that keeps the first 255 characters.
Text operator+(const Text& a, const Text& b);

}  // namespace kaldir
