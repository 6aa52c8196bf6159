#include "app/load_save.hpp"

#include <cstdint>

#include "app/font_undo.hpp"
#include "app/glyph_views.hpp"
#include "app/line_input.hpp"
#include "app/main_screen.hpp"
#include "dos/dos_services.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/graph_driver.hpp"
#include "util/text_utils.hpp"

namespace kaldir {
namespace {

constexpr uint16_t kRecordSize = static_cast<uint16_t>(kFontImageSize);
constexpr std::size_t kMaxFontPathLength = 79;
constexpr std::size_t kMaxFontNameLength = 12;
constexpr uint8_t kColourBackground = 0;
constexpr uint8_t kColourValue = 3;
constexpr uint8_t kColourPrompt = 11;
constexpr uint8_t kColourFailure = 12;

constexpr uint8_t kFieldX = 184;
constexpr uint8_t kFieldRow = 60;
constexpr uint8_t kFieldWidth = kNameFieldWidth;
constexpr uint8_t kStatusRow = 45;
constexpr uint8_t kStatusWidth = 30;
constexpr int16_t kFontNameX = 222;
constexpr int16_t kFontNameRow = 230;

void ShowStatus(Editor& editor, const Text& message, uint8_t colour) {
  OutTextXY(editor.G, kFieldX, RowToY(kStatusRow), PadRight(message, kStatusWidth),
            kColourBackground, colour);
}

void ShowFontName(Editor& editor) {
  OutTextXY(editor.G, kFontNameX, RowToY(kFontNameRow),
            PadRight(editor.State.FontName, kMaxFontNameLength), kColourBackground, kColourValue);
}

// The name prompt of both commands. Returns false when Esc ended it; FontPath is then left as
// it was. The table frame is left inactive either way.
bool PromptForFontPath(Editor& editor, bool offerDefault) {
  EditorState& state = editor.State;
  DrawTableFrame(editor, false);

  Text scratch = state.FontPath;
  if (offerDefault && scratch.Empty()) scratch = kDefaultFontFile;

  bool aborted = false;
  scratch = UpCaseStr(LineInput(editor, kFieldX, kFieldRow, kFieldWidth, kColourBackground,
                                kColourPrompt, scratch, aborted));
  if (!scratch.Contains('.')) scratch.Append(Text(".FNT"));
  if (!aborted) state.FontPath = scratch.Left(kMaxFontPathLength);

  OutTextXY(editor.G, kFieldX, RowToY(kFieldRow), PadRight(state.FontPath, kFieldWidth),
            kColourBackground, kColourValue);
  return !aborted;
}

// A block from AllocBlock that goes back to the allocator however the scope is left, also when
// a fatal platform error unwinds through it.
class ScratchBlock {
 public:
  ScratchBlock(DosServices& dos, uint16_t size)
      : dos_(dos), size_(size), block_(dos.AllocBlock(size)) {}
  ~ScratchBlock() { dos_.FreeBlock(block_, size_); }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;

  uint8_t* Data() { return block_; }

 private:
  DosServices& dos_;
  uint16_t size_;
  uint8_t* block_;
};

void LoadFromFontPath(Editor& editor) {
  EditorState& state = editor.State;
  DosServices& dos = editor.Dos;

  DosFile file;
  dos.OpenExisting(file, state.FontPath.View(), kRecordSize, IoManner::Quiet);
  if (dos.TakeIoResult() != 0) {
    ClearGlyphViews(editor);
    ShowStatus(editor, "FontFile not found", kColourFailure);
    return;
  }

  // The record goes to a scratch block first, so that a short or failed read leaves the font
  // being edited as it was.
  ScratchBlock scratch(dos, kRecordSize);
  dos.ReadRecord(file, scratch.Data(), IoManner::Quiet);
  const uint16_t readResult = dos.TakeIoResult();
  // The record is read whole by now: a failure to close a file only read harms nothing, and
  // the font being edited must not go with the program.
  dos.CloseFile(file, IoManner::Quiet);
  static_cast<void>(dos.TakeIoResult());

  ClearGlyphViews(editor);
  if (readResult != 0) {
    ShowStatus(editor, "Error reading FontFile", kColourFailure);
    return;
  }
  PutWholeFontAsStep(state, ConstFontImageBytes(scratch.Data(), kFontImageSize));
  ++state.LoadSaveCount;
  state.FontName = FileNamePart(state.FontPath);
  ShowStatus(editor, "FontFile loaded", kColourValue);
  ShowFontName(editor);
}

void SaveToFontPath(Editor& editor) {
  EditorState& state = editor.State;
  DosServices& dos = editor.Dos;

  OutTextXY(editor.G, kFieldX, RowToY(kStatusRow), RepeatChar(' ', kFieldWidth), kColourBackground,
            kColourBackground);

  DosFile file;
  dos.CreateForWrite(file, state.FontPath.View(), kRecordSize, IoManner::Quiet);
  if (dos.TakeIoResult() != 0) {
    ShowStatus(editor, "Path not found", kColourFailure);
    return;
  }
  dos.WriteRecord(file, state.FontImage.Data(), IoManner::Quiet);
  uint16_t writeResult = dos.TakeIoResult();
  // The close puts the record in place. Its failure (a rename refused, say) leaves the old file
  // as it was: a failed write, after which the program goes on with the font it holds.
  dos.CloseFile(file, IoManner::Quiet);
  if (const uint16_t closeResult = dos.TakeIoResult(); writeResult == 0) writeResult = closeResult;

  if (writeResult != 0) {
    ShowStatus(editor, "Error writing FontFile", kColourFailure);
    return;
  }
  ++state.LoadSaveCount;
  state.FontName = FileNamePart(state.FontPath);
  ShowStatus(editor, "FontFile saved", kColourValue);
  ShowFontName(editor);
}

}  // namespace

void LoadFont(Editor& editor) {
  if (PromptForFontPath(editor, true)) LoadFromFontPath(editor);
  DrawTableFrame(editor, true);
}

void SaveFont(Editor& editor) {
  if (PromptForFontPath(editor, false)) SaveToFontPath(editor);
  DrawTableFrame(editor, true);
}

Text FileNamePart(const Text& fontPath) {
  if (fontPath.Empty()) return Text();
  // p counts characters from 1, as the path is scanned backwards for its last backslash.
  std::size_t p = fontPath.Length();
  while (p > 1 && fontPath[p - 1] != '\\') --p;
  if (fontPath[p - 1] == '\\') ++p;
  return fontPath.Mid(p - 1, kMaxFontNameLength);
}

}  // namespace kaldir
