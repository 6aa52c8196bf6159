/*
 * Draws the fixed parts of the main screen: titles, command lines, character table, copy and view
 * areas, two enlarged grids and the help line. Layout numbers here are pixel x positions and rows
 * counted down from the top; the small helpers turn rows into the library's upward y just before
 * drawing. DrawMainScreenElements paints the whole screen in one pass and fills values from the
 * editor's state into gaps left between the labels. The two frame functions can also be called
 * alone, to repaint a frame when it becomes active or idle.
 */
#include "app/main_screen.hpp"

#include <span>

#include "app/char_table.hpp"
#include "app/glyph_views.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/generic_primitives.hpp"
#include "graphics/graph_driver.hpp"
#include "util/text_utils.hpp"

namespace kaldir {

namespace {

constexpr uint8_t kSquare = 254;

// One piece of a label line: hot-key letters in yellow, the rest of a label in light grey.
struct LabelPart {
  // An absolute screen position, not an offset from the part before. With characters 8 pixels
  // wide, "L" at 60 puts "oad/" at 68, whose four characters end at 100, where "S" starts;
  // changing a text means moving the parts after it.
  int16_t X;
  const char* Text;
  int16_t Colour;
};

constexpr LabelPart kLoadSaveLine[] = {
    {60, "L", colour::kYellow},
    {68, "oad/", colour::kLightGrey},
    {100, "S", colour::kYellow},
    {108, "ave File:", colour::kLightGrey},
};

constexpr LabelPart kCommandLine[] = {
    {60, "E", colour::kYellow},  {68, "dit", colour::kLightGrey},
    {100, "C", colour::kYellow}, {108, "opy", colour::kLightGrey},
    {140, "R", colour::kYellow}, {148, "ecall", colour::kLightGrey},
    {196, "B", colour::kYellow}, {204, "rowse:", colour::kLightGrey},
};

// Resumes after the browse state, which is drawn at 204 + 6 * 8 = 252. Starting at 284 leaves that
// state four character cells. "ASCII:" ends at 508 + 6 * 8 = 556, where the current code is drawn.
constexpr LabelPart kCommandLineRest[] = {
    {284, "V", colour::kYellow},         {292, "iew font", colour::kLightGrey},
    {364, "Esc", colour::kYellow},       {388, ":Quit", colour::kLightGrey},
    {508, "ASCII:", colour::kLightGrey},
};

constexpr LabelPart kEditorHelp[] = {
    {80, "C", colour::kYellow},      {88, "opy", colour::kLightGrey},
    {120, "R", colour::kYellow},     {128, "ecall", colour::kLightGrey},
    {176, "I", colour::kYellow},     {184, "nverse", colour::kLightGrey},
    {240, "W", colour::kYellow},     {248, "ipe", colour::kLightGrey},
    {280, "Space", colour::kYellow}, {320, ":Toggle", colour::kLightGrey},
    {384, "Enter", colour::kYellow}, {424, ":Accept", colour::kLightGrey},
    {488, "Esc", colour::kYellow},   {512, ":Abort", colour::kLightGrey},
};

constexpr int16_t kLoadSaveRow = 60;
constexpr int16_t kCommandRow = 75;
constexpr int16_t kEditorHelpRow = 452;

void DrawLabels(Editor& editor, std::span<const LabelPart> parts, int16_t row) {
  for (const LabelPart& part : parts) DrawTextAt(editor, part.X, row, part.Text, part.Colour);
}

// A text centred on the 640-pixel width.
void DrawCentred(Editor& editor, int16_t row, const Text& text, int16_t foreground) {
  // Half of what 8-pixel characters leave free of 640 pixels: 20 characters give 4 * 60 = 240,
  // with 240 pixels left over on the right as well. More than 80 characters would give a negative
  // x.
  const auto x = static_cast<int16_t>(4 * (80 - static_cast<int>(text.Length())));
  DrawTextAt(editor, x, row, text, foreground);
}

void DrawRule(Editor& editor, int16_t x1, int16_t x2, int16_t row, int16_t colourIndex) {
  editor.G.HLine(x1, RowToY(row), x2, colourIndex);
}

void DrawFrame(Editor& editor, int16_t x1, int16_t row1, int16_t x2, int16_t row2,
               int16_t colourIndex) {
  // The upper row becomes the larger y: rows 90 and 180 are passed as y 390 and 300.
  FrameRect(editor.G, x1, RowToY(row1), x2, RowToY(row2), colourIndex);
}

// One-character labels beside a grid's columns (across) or rows (down), 8 pixels apart.
void DrawGridLabels(Editor& editor, uint8_t firstChar, int count, int16_t x, int16_t row,
                    bool across) {
  // The labels are consecutive character codes, so 'A' with a count of 12 gives A to L.
  for (int i = 0; i < count; ++i) {
    const auto step = static_cast<int16_t>(8 * i);
    DrawTextAt(editor, across ? static_cast<int16_t>(x + step) : x,
               across ? row : static_cast<int16_t>(row + step),
               Text::OfChar(static_cast<uint8_t>(firstChar + i)), colour::kDarkGrey);
  }
}

}  // namespace

void DrawTextAt(Editor& editor, int16_t x, int16_t row, const Text& text, int16_t foreground) {
  OutTextXY(editor.G, x, RowToY(row), text, colour::kBlack, foreground);
}

// The outer frame lies 3 pixels outside the inner one. When inactive it is drawn in black rather
// than skipped, which wipes the red one left from the active state.
void DrawTableFrame(Editor& editor, bool active) {
  DrawFrame(editor, 60, 90, 580, 180, active ? colour::kLightRed : colour::kLightGrey);
  DrawFrame(editor, 57, 87, 583, 183, active ? colour::kLightRed : colour::kBlack);
}

void DrawGridFrame(Editor& editor, bool active, Grid grid) {
  // The text grid's frame lies one step of each offset from the header grid's.
  const auto g = static_cast<int16_t>(grid);
  // With g at 0 the frame spans x 136 to 252 from row 356; with g at 1 it spans x 324 to 504 from
  // row 292. Both end at row 440. The arithmetic relies on the numeric values of Grid.
  const auto innerX1 = static_cast<int16_t>(136 + 188 * g);
  const auto innerRow1 = static_cast<int16_t>(356 - 64 * g);
  const auto innerX2 = static_cast<int16_t>(252 + 252 * g);
  DrawFrame(editor, innerX1, innerRow1, innerX2, 440,
            active ? colour::kLightRed : colour::kLightGrey);
  DrawFrame(editor, static_cast<int16_t>(innerX1 - 3), static_cast<int16_t>(innerRow1 - 3),
            static_cast<int16_t>(innerX2 + 3), 443, active ? colour::kLightRed : colour::kBlack);
}

void DrawMainScreenElements(Editor& editor) {
  const EditorState& state = editor.State;
  const Text square = Text::OfChar(kSquare);

  DrawRule(editor, 0, 639, 1, colour::kLightCyan);
  DrawRule(editor, 0, 639, 32, colour::kLightCyan);
  DrawCentred(editor, 7,
              Text("KALDIR ") + square + " Orbalon Pagewire Font Editor " + square + " Version 1.0",
              colour::kLightCyan);
  DrawCentred(editor, 19, Text("KALDIR ") + square + " a font editor for the Pagewire fax module",
              colour::kLightCyan);

  DrawLabels(editor, kLoadSaveLine, kLoadSaveRow);
  DrawTextAt(editor, 184, kLoadSaveRow, state.FontPath, colour::kCyan);
  DrawLabels(editor, kCommandLine, kCommandRow);
  DrawTextAt(editor, 252, kCommandRow, OnOffStr(state.BrowseMode), colour::kCyan);
  DrawLabels(editor, kCommandLineRest, kCommandRow);
  // Padding to three characters gives the field the same width for 7 as for 255.
  DrawTextAt(editor, 556, kCommandRow, PadLeft(IntToStr(state.CurrentChar), 3), colour::kCyan);

  // The table starts out active and both grids idle, matching a main screen whose keys act on the
  // table.
  DrawTableFrame(editor, true);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    DrawTableChar(editor, static_cast<uint8_t>(code), colour::kLightGrey);
  }

  DrawTextAt(editor, 60, 403, "Copy", colour::kLightGrey);
  DrawRule(editor, 60, 108, 413, colour::kLightGrey);
  DrawRule(editor, 60, 108, 440, colour::kLightGrey);
  ShowClipboard(editor);

  DrawGridFrame(editor, false, Grid::Header);
  DrawGridLabels(editor, 'A', 12, 146, 358, true);
  DrawGridLabels(editor, '1', 8, 138, 366, false);
  DrawGridFrame(editor, false, Grid::Text);
  DrawGridLabels(editor, 'A', 20, 334, 294, true);
  // Rows 10 to 16 of the text grid show only their last digit.
  DrawGridLabels(editor, '1', 9, 326, 302, false);
  // Continues the column above: nine labels from row 302, 8 apart, put the tenth at 302 + 9 * 8 =
  // 374.
  DrawGridLabels(editor, '0', 7, 326, 374, false);

  DrawTextAt(editor, 532, 403, "View", colour::kLightGrey);
  DrawRule(editor, 532, 580, 413, colour::kLightGrey);
  DrawRule(editor, 532, 580, 440, colour::kLightGrey);
  DrawTextAt(editor, 136, 344, "Header", colour::kLightGrey);
  DrawTextAt(editor, 324, 280, "Text", colour::kLightGrey);
  DrawTextAt(editor, 182, 230, "Font:", colour::kLightGrey);
  DrawTextAt(editor, 378, 230, "ASCII:", colour::kLightGrey);
  DrawRule(editor, 180, 450, 240, colour::kLightGrey);
  DrawTextAt(editor, 222, 230, state.FontName, colour::kCyan);

  DrawLabels(editor, kEditorHelp, kEditorHelpRow);
  DrawTextAt(editor, 276, 420, "Tab", colour::kYellow);
  DrawTextAt(editor, 268, 432, "< - > ", colour::kLightGrey);
}

}  // namespace kaldir
