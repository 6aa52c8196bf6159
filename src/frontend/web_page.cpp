#include "frontend/web_page.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "frontend/font_preview.hpp"
#include "frontend/typed_text.hpp"
#include "frontend/web_keys.hpp"

// The page script's entry points, reached through Module.kaldirPage. The bodies are
// JavaScript, which the preprocessor passes on as tokens: clang-format must leave them alone.
// clang-format off
// Gives the next key as character + 256 * scan code, after writing drive C: through to the
// browser's storage and drawing the `bandCount` rectangles that changed (left, top, width and
// height, four ints each) of the picture `rgba` on the canvas; `font` is the font image in
// memory (or null), for the page's preview. It waits at most `timeout` milliseconds (-1:
// without end; 0: takes no key) and then gives -2; `unsaved` says whether the font has changes
// not saved. The page answers through `wake`: at once when it has a key and nothing to store,
// and then the program's stack is not unwound at all; otherwise later, from the keydown handler
// itself, with no promise between the key and the program. (An ASYNCIFY import of its own:
// web/CMakeLists.txt names it.)
EM_JS(int, kaldir_web_wait_key,
      (const uint8_t* rgba, const int* bands, int bandCount, const uint8_t* font, int timeout,
       int unsaved), {
  return Asyncify.handleSleep(function(wake) {
    Module.kaldirPage.waitKey(rgba, bands, bandCount, font, timeout, unsaved, wake);
  });
});
// Resolves with the index of the choice taken in a dialog that asks `question` with the
// `choices` (one a line) as buttons, Enter taking `enter` and Esc `escape`; -1 when the page
// cannot ask.
EM_ASYNC_JS(int, kaldir_web_ask, (const char* question, const char* choices, int enter,
                                  int escape), {
  return await Module.kaldirPage.ask(UTF8ToString(question), UTF8ToString(choices).split('\n'),
                                     enter, escape);
});
EM_JS(void, kaldir_web_write, (const char* utf8, int length, int isError), {
  Module.kaldirPage.write(UTF8ToString(utf8, length), Boolean(isError));
});
// Whether this tab writes drive C: (and the copy of unsaved changes) to the browser's storage;
// another tab may hold it.
EM_JS(int, kaldir_web_stores, (), { return Module.kaldirPage.stores() ? 1 : 0; });
// clang-format on

namespace kaldir {

void WebKeys::Attach(const VgaAdapter& adapter, const VideoBios& bios, DosServices& dos,
                     std::function<const uint8_t*()> fontImage) {
  fontImage_ = std::move(fontImage);
  adapter_ = &adapter;
  bios_ = &bios;
  dos.SetKeyWaitListener([this] { TakePicture(); });
}

void WebKeys::TakePicture() {
  if (!bios_->InGraphicsMode() || !picture_.Changed(*adapter_)) return;
  // Rectangles not yet drawn are drawn anew from the new picture.
  for (const LineBand& band : picture_.Update(*adapter_)) {
    bandsToDraw_.insert(bandsToDraw_.end(),
                        {band.FirstColumn, band.First, band.ColumnCount, band.Count});
  }
}

int WebKeys::Wait(int timeout) {
  const int code = kaldir_web_wait_key(
      picture_.Bytes().data(), bandsToDraw_.data(), static_cast<int>(bandsToDraw_.size() / 4),
      fontImage_ ? fontImage_() : nullptr, timeout, unsaved_ && unsaved_() ? 1 : 0);
  bandsToDraw_.clear();
  return code;
}

std::optional<KeyPress> WebKeys::NextKey() {
  std::optional<std::chrono::steady_clock::time_point> due;
  if (waitTask_) {
    // The first picture goes up while the storage is read; the task then finds what it kept.
    if (!storageRead_) Wait(0);
    storageRead_ = true;
    due = waitTask_();
    TakePicture();
  }
  for (;;) {
    int timeout = -1;
    if (due) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::clamp<int64_t>(left.count(), 1, 1 << 30));
    }
    const int code = Wait(timeout);
    if (code == -2) {
      if (due && std::chrono::steady_clock::now() >= *due) {
        due = waitTask_();
        TakePicture();
      }
      continue;
    }
    if (code < 0) return std::nullopt;
    return KeyPress{static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>((code >> 8) & 0xFF)};
  }
}

bool WebKeys::StoresDrive() const { return kaldir_web_stores() != 0; }

std::optional<std::size_t> WebKeys::Ask(const std::string& question,
                                        const std::vector<std::string>& choices,
                                        std::size_t enterChoice, std::size_t escChoice) {
  std::string lines;
  for (const std::string& choice : choices) lines += (lines.empty() ? "" : "\n") + choice;
  const int chosen = kaldir_web_ask(question.c_str(), lines.c_str(), static_cast<int>(enterChoice),
                                    static_cast<int>(escChoice));
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= choices.size()) return std::nullopt;
  return static_cast<std::size_t>(chosen);
}

bool WebConsole::Write(std::string_view utf8) {
  kaldir_web_write(utf8.data(), static_cast<int>(utf8.size()), 0);
  return true;
}

void WebConsole::WriteError(std::string_view utf8) {
  kaldir_web_write(utf8.data(), static_cast<int>(utf8.size()), 1);
}

}  // namespace kaldir

// Called by the page script for each keydown: the PC keys it stands for go to `out` (character
// + 256 * scan code each, at most `capacity`); the count, 0 when the browser keeps the key.
// `flags`: 1 Ctrl, 2 Alt, 4 Meta, 8 AltGraph, 16 Shift.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldir_web_key_codes(const char* key, int flags, int* out,
                                                         int capacity) {
  kaldir::BrowserKeyDown event;
  event.Key = key;
  event.Ctrl = (flags & 1) != 0;
  event.Alt = (flags & 2) != 0;
  event.Meta = (flags & 4) != 0;
  event.AltGraph = (flags & 8) != 0;
  event.Shift = (flags & 16) != 0;
  const std::vector<kaldir::KeyPress> keys = kaldir::PcKeysOfBrowserKey(event);
  const int count = std::min(capacity, static_cast<int>(keys.size()));
  for (int i = 0; i < count; ++i) out[i] = keys[i].Character + 256 * keys[i].Scan;
  return count;
}

// Called by the page script for a file copied from the user's disk: its name on drive C:,
// NUL-terminated in `out`; the length, or -1 when the name cannot be used or does not fit.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldir_web_drive_name(const char* name, char* out, int capacity,
                                                          int* change) {
  const std::optional<kaldir::ReachableName> reachable = kaldir::ReachableUploadName(name);
  if (!reachable || static_cast<int>(reachable->DriveName.size()) >= capacity) return -1;
  std::memcpy(out, reachable->DriveName.c_str(), reachable->DriveName.size() + 1);
  *change = static_cast<int>(reachable->Why);
  return static_cast<int>(reachable->DriveName.size());
}

// Called by the page script for its preview: draws the UTF-8 `text` (its characters through
// code page 865; others are left out) in the Header (`font` 0) or the Text font (1) of the
// 16,384-byte font image `image`, at most `maxColumns` glyphs a row, into `out` as one byte a
// pixel (1 ink, 0 paper). Gives width + 65536 * height, or -1 when the picture does not fit
// `capacity` bytes.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldir_web_preview(const uint8_t* image, const char* text,
                                                       int font, int maxColumns, uint8_t* out,
                                                       int capacity) {
  const kaldir::FontPreview preview =
      kaldir::DrawFontPreview(kaldir::ConstFontImageBytes(image, kaldir::kFontImageSize),
                              font == 0 ? kaldir::PreviewFont::Header : kaldir::PreviewFont::Text,
                              kaldir::TypedTextToPc(text), maxColumns);
  if (static_cast<int>(preview.Ink.size()) > capacity) return -1;
  std::copy(preview.Ink.begin(), preview.Ink.end(), out);
  return preview.Width + 65536 * preview.Height;
}
