#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/command_line.hpp"

// The tables the command line is made of: the commands with their synopses and help
// paragraphs, and the options with what they take and which commands accept them. Parsing, the
// help text and the answers to unknown options all come from them.
namespace kaldir::options {

using CommandSet = uint32_t;
constexpr CommandSet Bit(ToolCommand command) { return 1u << static_cast<unsigned>(command); }

struct OptionRule {
  OptionId Id;
  std::string_view Long;  // "--format"
  char Short;             // 'o', or 0 for none
  // The value's name in the help text ("N", "FILE"); empty for an option that takes none.
  std::string_view Value;
  CommandSet Commands;
  std::string_view Help;
  // Takes the value (empty for a flag) into the arguments, or says why it does not fit.
  Result<Done, UsageError> (*Apply)(ToolArgs& args, std::string_view value);
  // The value as one command's synopsis shows it, where that differs by command.
  std::string (*ValueFor)(ToolCommand command) = nullptr;

  bool TakesValue() const { return !Value.empty(); }
  bool AcceptedBy(ToolCommand command) const { return (Commands & Bit(command)) != 0; }
  // "-o OUT", "--format bdf|pcf|psf2|yaff|png", "--grid".
  std::string Shown(ToolCommand command) const;
  // "-o, --output" or "--format".
  std::string Names() const;
};

struct CommandRule {
  ToolCommand Command;
  std::string_view Name;
  // The operands and options in the order the synopsis shows them; options by their names,
  // which the help text follows with the values they take.
  std::string_view Synopsis;
  std::string_view About;
};

std::span<const OptionRule> OptionTable();
const OptionRule& RuleOf(OptionId id);
std::span<const CommandRule> CommandTable();
const CommandRule* CommandNamed(std::string_view name);
const CommandRule& RuleOf(ToolCommand command);

// The options a command takes, by their names, for answers: "-o, --format, --font".
std::string OptionsOf(ToolCommand command);

// The integer a text spells, decimal or 0x-hexadecimal, with an optional sign.
std::optional<long> ParseInteger(std::string_view text);

}  // namespace kaldir::options
