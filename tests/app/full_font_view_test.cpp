/*
 * Each test queues keys, runs MainLoop on them and then reads pixels back from the adapter. When
 * the queue runs dry inside the view, Halted reports true and the view is still on screen to be
 * measured. When a further key closes it and Esc ends the loop, Halted is false and the restored
 * main screen and state are checked instead. ViewImage supplies glyphs of known size, while
 * TextInk and ScaledTextShows work from the built-in font, so the expected positions and colour
 * totals are computed without calling the view's own code.
 */
#include "app/full_font_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/load_save_fixture.hpp"
#include "app/main_loop.hpp"
#include "app/screen_checks.hpp"

namespace kaldir {
namespace {

using testing::AreaIs;
using testing::CellsShow;
using testing::CountColour;
using testing::EditorRun;
using testing::InkPixels;
using testing::KeySequence;
using testing::PatternBytes;

const std::string kSquare = "\xFE";

void Queue(EditorRun& run, const KeySequence& keys) { run.Keys().Then(keys); }

// Gives the number of foreground pixels a text needs at normal size. The cast matters because char
// may be signed: without it the code 0xFE would reach InkPixels as a negative number.
int TextInk(const std::string& text) {
  int ink = 0;
  for (char ch : text) ink += InkPixels(static_cast<uint8_t>(ch));
  return ink;
}

// A text drawn with every font pixel a 2 x 2 block, its top-left at (x, row).
::testing::AssertionResult ScaledTextShows(const VgaAdapter& screen, int x, int row,
                                           const std::string& text, uint8_t background,
                                           uint8_t foreground) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<uint8_t>(text[i]);
    for (int r = 0; r < 8; ++r) {
      for (int bit = 0; bit < 8; ++bit) {
        // A character takes 8 consecutive font bytes, one per pixel line, with the leftmost pixel
        // in the top bit. The index relies on ch being unsigned, since a negative code would read
        // before the table.
        const bool ink = (BuiltinFont[8 * ch + r] & (0x80 >> bit)) != 0;
        // Doubled characters advance by 16 pixels. For character 1, font column 3, the block
        // covers x + 22 and x + 23.
        const int left = x + 16 * static_cast<int>(i) + 2 * bit;
        auto result = AreaIs(screen, left, row + 2 * r, left + 1, row + 2 * r + 1,
                             ink ? foreground : background);
        // The first wrong block ends the check, and its AreaIs message is passed on with the index
        // of the character it belongs to.
        if (!result) return result << " (character " << i << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Codes 0, 65 and 255 all ink; code 1's header and code 2's text glyph only undrawn bits.
std::vector<uint8_t> ViewImage() {
  // All other codes stay blank, so black found outside the three solid glyphs has to come from
  // text, rules or a misplaced glyph.
  std::vector<uint8_t> image(kFontImageSize, 0);
  for (int code : {0, 65, 255}) {
    for (int y = 0; y < 8; ++y) {
      // A header line is two bytes holding 12 pixels, so only the high four bits of the second
      // byte are drawn. The value 0xF0 fills columns 8 to 11 and leaves the undrawn bits clear.
      image[HeaderGlyphOffset(code) + 2 * y] = 0xFF;
      image[HeaderGlyphOffset(code) + 2 * y + 1] = 0xF0;
    }
    for (int y = 0; y < 16; ++y) {
      // A text line is three bytes for 20 pixels, and again the low four bits of the last byte are
      // not drawn.
      image[TextGlyphOffset(code) + 3 * y] = 0xFF;
      image[TextGlyphOffset(code) + 3 * y + 1] = 0xFF;
      image[TextGlyphOffset(code) + 3 * y + 2] = 0xF0;
    }
  }
  for (int y = 0; y < 8; ++y) image[HeaderGlyphOffset(1) + 2 * y + 1] = 0x0F;
  for (int y = 0; y < 16; ++y) image[TextGlyphOffset(2) + 3 * y + 2] = 0x0F;
  return image;
}

TEST(FullFontViewTest, BothFontsBlackOnAWhitePage) {
  EditorRun run;
  run.SetImage(ViewImage());
  Queue(run, KeySequence().Type("v"));
  ASSERT_TRUE(run.Halted(MainLoop));  // the view waits for its key
  const VgaAdapter& screen = run.Adapter();

  struct Case {
    const char* Name;
    int X1, Row1, X2, Row2;
    uint8_t Colour;
  };
  const Case cases[] = {
      {"header glyph of 0", 4, 80, 15, 87, 0},
      {"header glyph of 65", 19, 100, 30, 107, 0},
      {"header glyph of 255", 469, 150, 480, 157, 0},
      {"text glyph of 0", 0, 200, 19, 215, 0},
      {"text glyph of 65", 20, 232, 39, 247, 0},
      {"text glyph of 255", 620, 312, 639, 327, 0},
      {"left of header 65", 18, 100, 18, 107, 15},
      {"right of header 65", 31, 100, 33, 107, 15},
      {"above and below header 65", 19, 99, 30, 99, 15},
      {"below header 65", 19, 108, 30, 109, 15},
      {"left of text 65", 19, 232, 19, 247, 15},
      {"right of text 65", 40, 232, 40, 247, 15},
      {"above text 65", 20, 231, 39, 231, 15},
      {"below text 65", 20, 248, 39, 248, 15},
      {"undrawn header bits of 1", 19, 80, 30, 87, 15},
      {"undrawn text bits of 2", 40, 200, 59, 215, 15},
      {"header rule", 4, 70, 480, 70, 0},
      {"after the header rule", 481, 70, 639, 70, 15},
      {"text rule", 4, 190, 639, 190, 0},
      {"before the rules", 0, 70, 3, 70, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(AreaIs(screen, c.X1, c.Row1, c.X2, c.Row2, c.Colour));
  }
  const std::string prompt = kSquare + " Press any key " + kSquare;
  EXPECT_TRUE(CellsShow(screen, 4, 60, "Header:", 15, 0));
  EXPECT_TRUE(CellsShow(screen, 4, 180, "Text:", 15, 0));
  EXPECT_TRUE(CellsShow(screen, 244, 400, prompt, 15, 7));
  EXPECT_TRUE(ScaledTextShows(screen, 176, 10, "Font: ", 15, 0));

  // Nothing else is drawn: every other pixel of the page is white.
  const int black =
      477 + 636 + 3 * 96 + 3 * 320 + TextInk("Header:") + TextInk("Text:") + 4 * TextInk("Font: ");
  // The total is made of the rules, 4 to 480 (477 pixels) and 4 to 639 (636 pixels), three solid
  // glyphs of 12 x 8 and three of 20 x 16, and the text. The title's ink counts four times because
  // each font pixel becomes a 2 x 2 block.
  EXPECT_EQ(CountColour(screen, 0, 1, 639, 480, 0), black);
  EXPECT_EQ(CountColour(screen, 0, 1, 639, 480, 7), TextInk(prompt));
  // White must account for the whole remainder, which also rules out a pixel of any colour other
  // than 0, 7 and 15.
  EXPECT_EQ(CountColour(screen, 0, 1, 639, 480, 15), 640 * 480 - black - TextInk(prompt));
}

TEST(FullFontViewTest, TitleNamesTheFont) {
  EditorRun run;
  run.State().FontName = "MY.FNT";
  Queue(run, KeySequence().Type("V"));
  ASSERT_TRUE(run.Halted(MainLoop));
  EXPECT_TRUE(ScaledTextShows(run.Adapter(), 176, 10, "Font: MY.FNT", 15, 0));
  // The title is 12 characters of 16 pixels, so it ends before column 368. From there to the right
  // edge its 16 rows must be white.
  EXPECT_TRUE(AreaIs(run.Adapter(), 176 + 12 * 16, 10, 639, 25, 15));
}

TEST(FullFontViewTest, AnyKeyClosesTheViewAndIsConsumedWhole) {
  struct Case {
    const char* Name;
    KeyPress Key;
  };
  // Ins and Del have the scan codes of R and S: a stray second code would recall or save.
  const Case cases[] = {{"a letter", KeyPress{'q', 0}},
                        {"an arrow", KeyPress{0, scan::kRight}},
                        {"Ins", KeyPress{0, scan::kIns}},
                        {"Del", KeyPress{0, scan::kDel}},
                        {"F1", KeyPress{0, scan::kF1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    // The image is patterned rather than blank, so that a command that changed glyph bytes after
    // the view closed would show in the comparison below.
    const auto image = PatternBytes(kFontImageSize, 17);
    run.SetImage(image);
    KeySequence keys;
    keys.Type("v");
    keys.Keys.push_back(c.Key);
    // This Esc belongs to the main loop. If the view took it along with its own key, the loop
    // would run out of keys and Halted would be true.
    keys.Esc();
    Queue(run, keys);
    ASSERT_FALSE(run.Halted(MainLoop));
    EXPECT_TRUE(run.Keys().Keys.empty());
    // An arrow that also reached the main screen would have moved the selection from 0 to 1.
    EXPECT_EQ(run.State().CurrentChar, 0);
    EXPECT_EQ(run.ImageBytes(), image);
    EXPECT_TRUE(run.State().FontPath.Empty());
    // The main screen is back.
    EXPECT_TRUE(CellsShow(run.Adapter(), 60, 75, "E", 0, 14));
    EXPECT_TRUE(AreaIs(run.Adapter(), 0, 1, 639, 1, 11));
    EXPECT_TRUE(AreaIs(run.Adapter(), 184, 45, 639, 52, 0));
  }
}

TEST(FullFontViewTest, ShowsAnAcceptedEditButNotADiscardedOne) {
  struct Case {
    const char* Name;
    KeySequence Keys;
    uint8_t Pixel;  // header pixel (0, 0) of code 0 in the view
  };
  // Both cases toggle header pixel (0, 0) of code 0, which the view draws at column 4, row 80.
  // Enter or Esc closes the editor first, so the v that follows is read by the main screen, not by
  // the editor.
  const Case cases[] = {
      {"accepted", KeySequence().Type("e").Space().Enter().Type("v"), 0},
      {"discarded", KeySequence().Type("e").Space().Esc().Type("v"), 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run;
    Queue(run, c.Keys);
    ASSERT_TRUE(run.Halted(MainLoop));
    EXPECT_EQ(run.PixelAtRow(4, 80), c.Pixel);
    // The pixel to the right stays white in both cases, so an accepted edit changes one pixel and
    // not the whole line.
    EXPECT_EQ(run.PixelAtRow(5, 80), 15);
  }
}

}  // namespace
}  // namespace kaldir
