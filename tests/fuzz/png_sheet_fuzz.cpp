// Any bytes through the PNG sheet reader: it refuses them, or recognises a layout whose size is
// the picture's and gives a font image that, drawn again with that layout and read back, comes
// out the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "convert/png_sheet.hpp"

namespace {

void Breach(const char* what) {
  std::fprintf(stderr, "invariant breached: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kaldir;
  const auto read = ReadSheetPng(std::span<const uint8_t>(data, size));
  if (std::holds_alternative<InputError>(read)) return 0;
  const ReadBackSheet& sheet = std::get<ReadBackSheet>(read);
  if (sheet.Image.size() != kFontImageSize) Breach("a font image of another size");
  const ConstFontImageBytes image(sheet.Image.data(), kFontImageSize);
  const auto again = ReadSheetPng(EncodeSheetPng(DrawSheet(image, sheet.Options)).value());
  const ReadBackSheet* back = std::get_if<ReadBackSheet>(&again);
  if (back == nullptr) Breach("a sheet drawn again is refused");
  if (back->Image != sheet.Image) Breach("a sheet drawn again reads back otherwise");
  return 0;
}
