#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/font_formats.hpp"
#include "convert/placement.hpp"
#include "util/result.hpp"

namespace kaldir {

enum class ToolCommand { Export, Import, Show, Render, Diff, New, Help, Version };
enum class FontChoice { Header, Text, Both };
// How `render --terminal` draws: 2 x 2 pixels a text cell with the quadrant blocks, or one
// column a pixel and two rows a line with the half blocks.
enum class TerminalBlocks { Quadrant, Full };

// The options of the command line, one row each in the option table (see command_options.cpp).
enum class OptionId {
  Format,
  Font,
  Output,
  From,
  Codes,
  ByCode,
  Offset,
  Align,
  VAlign,
  Grid,
  Scale,
  Terminal,
  Width,
  Blocks,
  File,
  All,
  AllBits,
  Help,
  Version,
};
inline constexpr std::size_t kOptionCount = static_cast<std::size_t>(OptionId::Version) + 1;

// What one run of kaldir-font is asked to do.
struct ToolArgs {
  ToolCommand Command = ToolCommand::Help;
  std::string FontFile;
  // diff's second font file.
  std::string OtherFile;
  std::optional<FontFormat> Format;
  std::optional<FontChoice> Font;
  std::string Output;
  std::string From;
  // The codes import changes; every code unless --codes chose some.
  std::bitset<256> Chosen = std::bitset<256>().set();
  // Import places glyphs by their position in the source instead of their characters.
  bool ByCode = false;
  int OffsetX = 0;
  int OffsetY = 0;
  bool Grid = false;
  int Scale = 1;
  // The codes `show` prints, in the order given; empty for all.
  std::vector<uint8_t> Codes;
  // `show --all`: every glyph with its undrawn bits, and the bytes past the fonts.
  bool All = false;
  // `diff --all-bits`: the undrawn bits count as a difference too.
  bool AllBits = false;
  // Placement on import; unset chooses by the source.
  std::optional<HorizontalAlign> Align;
  std::optional<VerticalAlign> VAlign;
  // What `render` sets: the words given (joined by single spaces), or the lines of a file.
  std::vector<std::string> Words;
  std::string TextFile;
  bool Terminal = false;
  // The columns `render --terminal` wraps at; unset: the terminal's width, else 80.
  std::optional<int> Width;
  TerminalBlocks Blocks = TerminalBlocks::Quadrant;
  // The options given, by OptionId.
  std::bitset<kOptionCount> Given;

  bool Has(OptionId id) const { return Given.test(static_cast<std::size_t>(id)); }
};

// The output name that means standard output, and the input name that means standard input.
bool IsStandardOutput(std::string_view output);
bool IsStandardInput(std::string_view input);

// A mistake on the command line, in one line for the user: the parser and the checks answer
// Result<ToolArgs, UsageError> and Result<Done, UsageError>.
struct UsageError {
  std::string Message;
};

inline constexpr int kMaxScale = 8;
inline constexpr int kMaxOffset = 64;
inline constexpr int kMaxWidth = 10000;

extern const std::string_view kShortUsage;
// The whole help text, made from the command and option tables.
std::string FullUsage();

// Reads the command line: the command, its operands and its options, each checked against the
// option table (what it takes, which commands accept it). Getopt's forms are understood:
// `--name value`, `--name=value`, `-o value`, `-ovalue`, and `--` ending the options.
Result<ToolArgs, UsageError> ParseToolArgs(std::span<const std::string> args);

// The checks that need the whole command line: what each command needs, and the format an
// output's name gives. Fills in `Format` from the output's name where --format was not given.
Result<Done, UsageError> CheckToolArgs(ToolArgs& args);

// One code, a range, or a comma-separated list of them: numbers (65, 0x41) or single
// characters of code page 865 (A, Å), ranges of either (A-Z, 0x41-0x5A, 65-90). The codes in
// the order given; nothing when the text is none of these.
std::optional<std::vector<uint8_t>> ParseCodeList(std::string_view text);

extern const std::string_view kVersion;

}  // namespace kaldir
