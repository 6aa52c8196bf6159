#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kaldir {

enum class ToolCommand { Export, Import, Show, New, Help };
enum class FontFormat { Bdf, Psf2, Yaff, Png };
enum class FontChoice { Header, Text, Both };

// What one run of kaldir-font is asked to do.
struct ToolArgs {
  ToolCommand Command = ToolCommand::Help;
  std::string FontFile;
  std::optional<FontFormat> Format;
  std::optional<FontChoice> Font;
  std::string Output;
  std::string From;
  uint8_t FirstCode = 0;
  uint8_t LastCode = 255;
  int OffsetX = 0;
  int OffsetY = 0;
  bool Grid = false;
  int Scale = 1;
  // The codes `show` prints, in the order given; empty for all.
  std::vector<uint8_t> Codes;
};

struct UsageError {
  std::string Message;
};

inline constexpr int kMaxScale = 8;
inline constexpr int kMaxOffset = 64;

extern const std::string_view kShortUsage;
extern const std::string_view kFullUsage;

std::variant<ToolArgs, UsageError> ParseToolArgs(std::span<const std::string> args);

std::string_view FormatName(FontFormat format);

}  // namespace kaldir
