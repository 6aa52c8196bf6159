#include "frontend/web_page.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "frontend/web_keys.hpp"

// The page script's entry points, reached through Module.kaldirPage. The bodies are
// JavaScript, which the preprocessor passes on as tokens: clang-format must leave them alone.
// clang-format off
// Resolves with the next key as character + 256 * scan code, after writing drive C: through
// to the browser's storage and drawing the `bandCount` rectangles that changed (left, top,
// width and height, four ints each) of the picture `rgba` on the canvas.
EM_ASYNC_JS(int, kaldir_web_wait_key, (const uint8_t* rgba, const int* bands, int bandCount), {
  return await Module.kaldirPage.waitKey(rgba, bands, bandCount);
});
EM_JS(void, kaldir_web_write, (const char* utf8, int length, int isError), {
  Module.kaldirPage.write(UTF8ToString(utf8, length), Boolean(isError));
});
// clang-format on

namespace kaldir {

void WebKeys::Attach(const VgaAdapter& adapter, const VideoBios& bios, DosServices& dos) {
  adapter_ = &adapter;
  bios_ = &bios;
  dos.SetKeyWaitListener([this] {
    if (bios_->InGraphicsMode() && picture_.Changed(*adapter_)) {
      bandsToDraw_.clear();
      for (const LineBand& band : picture_.Update(*adapter_)) {
        bandsToDraw_.insert(bandsToDraw_.end(),
                            {band.FirstColumn, band.First, band.ColumnCount, band.Count});
      }
    }
  });
}

std::optional<KeyPress> WebKeys::NextKey() {
  const int code = kaldir_web_wait_key(picture_.Bytes().data(), bandsToDraw_.data(),
                                       static_cast<int>(bandsToDraw_.size() / 4));
  bandsToDraw_.clear();
  if (code < 0) return std::nullopt;
  return KeyPress{static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>((code >> 8) & 0xFF)};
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
extern "C" EMSCRIPTEN_KEEPALIVE int kaldir_web_drive_name(const char* name, char* out,
                                                          int capacity) {
  const std::optional<std::string> driveName = kaldir::DriveNameOfUpload(name);
  if (!driveName || static_cast<int>(driveName->size()) >= capacity) return -1;
  std::memcpy(out, driveName->c_str(), driveName->size() + 1);
  return static_cast<int>(driveName->size());
}
