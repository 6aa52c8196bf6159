#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/placement.hpp"

namespace kaldir {

enum class ToolCommand { Export, Import, Show, New, Render, Help, Version };
enum class FontFormat { Bdf, Psf2, Yaff, Png, Pcf };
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
  // Placement on import; unset chooses by the source.
  std::optional<HorizontalAlign> Align;
  std::optional<VerticalAlign> VAlign;
  // What `render` sets: the words given (joined by single spaces), or the lines of a file.
  std::vector<std::string> Words;
  std::string TextFile;
  bool Terminal = false;
};

// The output name that means standard output.
bool IsStandardOutput(std::string_view output);

struct UsageError {
  std::string Message;
};

inline constexpr int kMaxScale = 8;
inline constexpr int kMaxOffset = 64;

extern const std::string_view kShortUsage;
extern const std::string_view kFullUsage;

std::variant<ToolArgs, UsageError> ParseToolArgs(std::span<const std::string> args);

std::string_view FormatName(FontFormat format);

// The format a file name's extension gives (".bdf", ".psf", ".pcf.gz", ...), if any.
std::optional<FontFormat> FormatOfName(std::string_view name);

extern const std::string_view kVersion;

}  // namespace kaldir
