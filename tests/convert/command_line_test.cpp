/*
 * Pins what the command line accepts, what it refuses and what the help says. Accepted lines go
 * through ParseToolArgs and then CheckToolArgs, and the tests look at the resulting ToolArgs.
 * Refused lines go through the whole tool, so that the exit code and the error output are seen as
 * a user sees them. The help is compared with the command and option tables.
 */
#include "convert/command_line.hpp"

#include <gtest/gtest.h>

#include "convert/command_options.hpp"
#include "convert/convert_harness.hpp"

namespace kaldir {
namespace {

using testing::RunTool;

// Only labels a failing case; arguments are not quoted, so the label is no exact command line.
std::string Joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) joined += arg + " ";
  return joined;
}

// Uses ADD_FAILURE because the ASSERT macros need a function that returns void. A line that does
// not parse gives default arguments, so the caller's own expectations still run and may fail as
// well. The check works on the same object that is returned.
ToolArgs Parsed(const std::vector<std::string>& args) {
  Result<ToolArgs, UsageError> parsed = ParseToolArgs(args);
  if (!parsed) {
    ADD_FAILURE() << parsed.Error().Message;
    return {};
  }
  ToolArgs toolArgs = *parsed;
  if (auto checked = CheckToolArgs(toolArgs); !checked) ADD_FAILURE() << checked.Error().Message;
  return toolArgs;
}

// The codes come out in ascending order, so the result can be compared directly with Range.
std::vector<uint8_t> CodesOf(const std::bitset<256>& chosen) {
  std::vector<uint8_t> codes;
  for (int code = 0; code < 256; ++code) {
    if (chosen.test(static_cast<std::size_t>(code))) codes.push_back(static_cast<uint8_t>(code));
  }
  return codes;
}

// Both ends are included. The counter is an int because a uint8_t would wrap from 255 to 0 and
// Range(0, 255) would never end.
std::vector<uint8_t> Range(int first, int last) {
  std::vector<uint8_t> codes;
  for (int code = first; code <= last; ++code) codes.push_back(static_cast<uint8_t>(code));
  return codes;
}

// Codes as --codes and show take them: numbers, characters, ranges of either, lists.
TEST(CommandLineTest, CodesAreNumbersCharactersRangesAndLists) {
  struct Case {
    std::string Text;
    std::optional<std::vector<uint8_t>> Codes;
  };
  // Digits are read as numbers, so "0-1,A" gives codes 0, 1 and 65 and not the character '0'. A
  // comma or hyphen on its own is that character, while "A," is refused for its empty last item.
  // The order written is kept: Æ,Ø,Å gives 0x92, 0x9D, 0x8F. A range must run upwards, and one bad
  // end such as 256 refuses the whole list.
  const Case cases[] = {
      {"65", std::vector<uint8_t>{65}},
      {"0x41", std::vector<uint8_t>{65}},
      {"A", std::vector<uint8_t>{65}},
      {"\u00c5", std::vector<uint8_t>{0x8F}},
      {"\u2591", std::vector<uint8_t>{0xB0}},
      {"A-Z", Range('A', 'Z')},
      {"65-90", Range('A', 'Z')},
      {"0x41-0x5A", Range('A', 'Z')},
      {"A-0x43", Range('A', 'C')},
      {"\u00c6,\u00d8,\u00c5", std::vector<uint8_t>{0x92, 0x9D, 0x8F}},
      {"0-1,A", std::vector<uint8_t>{0, 1, 65}},
      {",", std::vector<uint8_t>{','}},
      {"-", std::vector<uint8_t>{'-'}},
      {"Z-A", std::nullopt},
      {"256", std::nullopt},
      {"0-256", std::nullopt},
      {"AB", std::nullopt},
      {"\u4e00", std::nullopt},
      {"A,", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseCodeList(c.Text), c.Codes);
  }
}

// The forms of the command line getopt understands, and what each option sets.
TEST(CommandLineTest, OptionsTakeTheirValuesInEveryFormGetoptKnows) {
  EXPECT_EQ(Parsed({"export", "f", "-ox.yaff"}).Output, "x.yaff");
  EXPECT_EQ(Parsed({"export", "f", "-o", "x.yaff"}).Output, "x.yaff");
  EXPECT_EQ(Parsed({"export", "f", "--output=x.yaff"}).Output, "x.yaff");
  // No --format is given here, so the format has to come from the ending of the output name.
  EXPECT_EQ(Parsed({"export", "f", "--output", "x.yaff"}).Format, FontFormat::Yaff);
  // Standard output has no ending to take a format from, and BDF holds one font, so both --format
  // and --font are given. The format is also taken in capitals.
  EXPECT_EQ(Parsed({"export", "f", "-o-", "--format=BDF", "--font=text"}).Output, "-");
  EXPECT_EQ(Parsed({"export", "f", "-o", "-", "--format", "bdf", "--font", "text"}).Format,
            FontFormat::Bdf);
  // After "--" nothing is an option any more, so "-o" becomes a word of the text to render.
  EXPECT_EQ(Parsed({"render", "f", "--font", "text", "--terminal", "--", "-o", "x"}).Words,
            (std::vector<std::string>{"-o", "x"}));
  EXPECT_EQ(CodesOf(Parsed({"import", "f", "--from", "s", "--codes", "A-C"}).Chosen),
            Range('A', 'C'));
  // Without --codes every code is chosen, so an import takes all 256.
  EXPECT_EQ(CodesOf(Parsed({"import", "f", "--from", "s"}).Chosen), Range(0, 255));
  EXPECT_TRUE(Parsed({"import", "f", "--from", "-", "--by-code"}).ByCode);
  // Codes from several arguments are joined in the order given, and a range among them is spread
  // out.
  EXPECT_EQ(Parsed({"show", "f", "A-C", "\u00e6"}).Codes,
            (std::vector<uint8_t>{'A', 'B', 'C', 0x91}));
  EXPECT_TRUE(Parsed({"show", "--all", "f"}).All);
  const ToolArgs render = Parsed(
      {"render", "f", "--font", "text", "--terminal", "--width=40", "--blocks", "full", "A"});
  EXPECT_EQ(render.Width, 40);
  EXPECT_EQ(render.Blocks, TerminalBlocks::Full);
  const ToolArgs diff = Parsed({"diff", "a", "b", "--all-bits", "-o", "d.png", "--font", "both"});
  EXPECT_EQ(diff.OtherFile, "b");
  EXPECT_TRUE(diff.AllBits);
  EXPECT_EQ(diff.Output, "d.png");
}

TEST(CommandLineTest, UsageErrorsExitWithTwoAndAShortUsageLine) {
  struct Case {
    std::vector<std::string> Args;
    std::string Says;
  };
  // No case creates the files it names, so each mistake has to be found from the command line
  // alone, before a font file is opened. Says holds the telling part of the message, not all of
  // it.
  const Case cases[] = {
      {{}, "no command"},
      {{"convert", "f"},
       "unknown command 'convert' (known: export, import, show, render, diff, new)"},
      {{"export", "f", "-o", "x"}, "needs --format (bdf, pcf, psf2, yaff, png)"},
      {{"export", "f", "--format", "bdf"}, "needs -o"},
      {{"export", "f", "--format", "gif", "-o", "x"}, "unknown format 'gif' (known: bdf, pcf, "},
      {{"export", "f", "-o", "x.ttf"},
       ".ttf is a TrueType font, which kaldir-font does not write; export writes bdf, pcf, psf2, "
       "yaff, png"},
      {{"export", "f", "-o", "x.jpg"}, ".jpg is a JPEG image, which kaldir-font does not write"},
      {{"export", "f", "-o", "g.fnt"}, "g.fnt would be a font file; export writes bdf, pcf, "},
      {{"export", "f", "-o", "-", "--font", "text"}, "export to standard output needs --format"},
      {{"export", "f", "--format", "bdf", "-o", "x", "--grid"}, "for png"},
      {{"export", "f", "--format", "png", "-o", "x", "--scale", "9"}, "--scale"},
      {{"export", "f", "-o", "-", "--format", "bdf"}, "takes one font"},
      {{"import", "f"}, "needs --from"},
      {{"import", "f", "--from", "s", "--codes", "9-3"}, "--codes takes codes, ranges"},
      {{"import", "f", "--from", "s", "--codes", "0-256"}, "not '0-256'"},
      {{"import", "f", "--from", "s", "--offset", "1"}, "--offset"},
      {{"import", "f", "--from", "s", "--offset", "65,0"}, "--offset"},
      {{"import", "f", "--from", "s", "--font", "both"}, "one font"},
      {{"import", "f", "--from", "s", "--format", "gif"}, "(known: bdf, pcf, psf2, yaff, png)"},
      {{"import", "f", "--from", "s", "--align", "middle"}, "--align"},
      {{"import", "f", "--from", "s", "--valign", "bottom"}, "--valign"},
      {{"import", "f", "--from"}, "--from needs a value"},
      {{"import", "f", "--by-code=yes", "--from", "s"}, "--by-code takes no value"},
      {{"show", "f", "--align", "left"}, "show does not take --align (it takes --font, --all)"},
      {{"show", "f", "-o", "x"}, "show does not take -o"},
      {{"show", "f", "--font", "big"}, "--font must be header, text or both"},
      {{"show", "f", "300"}, "'300' is not a code"},
      {{"show", "f", "--all", "A"}, "show --all prints every code"},
      {{"render", "f", "--terminal", "AB"}, "needs --font header or --font text"},
      {{"render", "f", "--font", "both", "--terminal", "AB"}, "one font"},
      {{"render", "f", "--font", "text", "AB"}, "either -o OUT.png or --terminal"},
      {{"render", "f", "--font", "text", "--terminal"}, "either TEXT or --file"},
      {{"render", "f", "--font", "text", "--terminal", "--scale", "2", "A"}, "for a png"},
      {{"render", "f", "--font", "text", "-o", "x.png", "--width", "9", "A"}, "for --terminal"},
      {{"render", "f", "--font", "text", "--terminal", "--width", "0", "A"}, "--width needs"},
      {{"render", "f", "--font", "text", "--terminal", "--blocks", "half", "A"}, "--blocks must"},
      {{"render", "f", "--font", "text", "-o", "line.bdf", "A"},
       "render writes PNG pictures: -o takes a name ending in .png, or - for standard output, "
       "not 'line.bdf'"},
      {{"diff", "a"}, "diff needs two font files"},
      {{"diff", "a", "b", "c"}, "unexpected 'c'"},
      {{"diff", "a", "b", "-o", "d.txt"}, "diff writes a PNG picture"},
      {{"diff", "a", "b", "--scale", "2"}, "--scale is for the picture"},
      {{"diff", "a", "b", "--grid"}, "diff does not take --grid"},
      {{"new"}, "no FONTFILE"},
      {{"new", "f", "g"}, "unexpected 'g'"},
      {{"new", "f", "--bold"}, "unknown option '--bold' (new takes no options)"},
      {{"export", "f", "--bold"},
       "unknown option '--bold' (export takes --format, --font, -o, --grid, --scale)"},
      {{"export", "f", "-x"}, "unknown option '-x'"},
      {{"new", "f", "-ofile"}, "new does not take -o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.Args));
    const testing::ToolRun run = RunTool(c.Args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    // The line break at the start of the searched text makes sure the message comes first and the
    // usage begins a line of its own.
    EXPECT_NE(run.Err.find("\nusage: kaldir-font "), std::string::npos) << run.Err;
    // Exactly two lines, the message and the usage; a message broken over lines or a full help
    // text would fail here.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 2) << run.Err;
    EXPECT_TRUE(run.Out.empty());
  }
}

// The help text is made from the tables: every command's synopsis shows each option the
// command takes, with its value, and nothing it does not take; every option is described.
TEST(CommandLineTest, TheHelpShowsEveryCommandWithTheOptionsItTakes) {
  // The import lacks its font file and --from, yet --help must win over those mistakes and exit
  // with 0.
  const testing::ToolRun run = RunTool({"import", "--help"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, FullUsage());
  for (const options::CommandRule& command : options::CommandTable()) {
    SCOPED_TRACE(command.Name);
    // The space after the name makes it match whole, and the line break before it ties the match
    // to the start of a synopsis.
    const std::string start = "\n  kaldir-font " + std::string(command.Name) + " ";
    const std::size_t at = run.Out.find(start);
    ASSERT_NE(at, std::string::npos);
    // The synopsis runs on over lines indented deeper than the paragraph that follows it.
    std::size_t end = run.Out.find('\n', at + 1);
    while (run.Out.compare(end, 8, "\n       ") == 0) end = run.Out.find('\n', end + 1);
    // The loop above passes each line break followed by at least seven spaces, so end now stands
    // at the first one followed by fewer. The text cut out holds all lines of this command's
    // synopsis and none of its description.
    const std::string synopsis = run.Out.substr(at, end - at);
    for (const options::OptionRule& option : options::OptionTable()) {
      // These two are skipped entirely, so the check for a description at the end of the loop does
      // not cover them either.
      if (option.Id == OptionId::Help || option.Id == OptionId::Version) continue;
      SCOPED_TRACE(option.Long);
      const std::string shown = option.Shown(command.Command);
      // The character after the option has to be one that closes it. Without that, --all would be
      // found inside diff's --all-bits, although diff does not take --all.
      const bool inSynopsis = synopsis.find(shown + "]") != std::string::npos ||
                              synopsis.find(shown + " ") != std::string::npos ||
                              synopsis.find(shown + ")") != std::string::npos;
      // Comparing for equality works both ways: an option the command takes must be shown, and one
      // it refuses must not be.
      EXPECT_EQ(inSynopsis, option.AcceptedBy(command.Command)) << synopsis;
      EXPECT_NE(run.Out.find("\n  " + option.Names()), std::string::npos);
    }
  }
  // No line is wider than 96 columns.
  std::size_t start = 0;
  // Walks the text line by line and relies on the last line ending in a line break, because the
  // next start is taken from the position of the one just found.
  while (start < run.Out.size()) {
    const std::size_t end = run.Out.find('\n', start);
    const std::string line = run.Out.substr(start, end - start);
    // Counts characters, not bytes, by leaving out UTF-8 continuation bytes, whose top two bits
    // are 10. The two bytes of æ, C3 A6, count as one column because A6 & C0 is 80.
    const auto columns = std::count_if(line.begin(), line.end(), [](char ch) {
      return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    });
    EXPECT_LE(columns, 96) << line;
    start = end + 1;
  }
  // The loop above compares the help with the tables it is made from, so a wrong table could agree
  // with itself. These fixed strings pin the list of formats and the alternatives in render's
  // synopsis independently.
  EXPECT_NE(run.Out.find("--format bdf|pcf|psf2|yaff|png"), std::string::npos);
  EXPECT_NE(run.Out.find("render FONTFILE --font header|text (-o OUT.png | --terminal)"),
            std::string::npos);
}

}  // namespace
}  // namespace kaldir
