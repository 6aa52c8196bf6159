#include "convert/format_sniff.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "convert/code_page.hpp"

namespace kaldir {

namespace {

template <std::size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const std::array<uint8_t, N>& magic) {
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

constexpr std::array<uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::array<uint8_t, 2> kPsf1Magic = {0x36, 0x04};
constexpr std::array<uint8_t, 4> kPcfMagic = {0x01, 'f', 'c', 'p'};
constexpr std::array<uint8_t, 8> kPngMagic = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<uint8_t, 2> kGzipMagic = {0x1F, 0x8B};
// Enough of the start of a text file to judge it by.
constexpr std::size_t kTextLook = 4096;

bool LooksLikeYaff(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kTextLook));
  // A cut in the middle of a character at the end of the look is no fault of the file.
  std::optional<std::size_t> bad = FindInvalidUtf8(text);
  if (bad && *bad + 4 < text.size()) return false;
  if (std::any_of(text.begin(), text.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return byte < 0x20 && ch != '\n' && ch != '\r' && ch != '\t';
      })) {
    return false;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos || line.front() == ' ' ||
        line.front() == '\t') {
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

std::optional<Sniffed> SniffFormat(std::span<const uint8_t> bytes) {
  if (StartsWith(bytes, kPsf2Magic) || StartsWith(bytes, kPsf1Magic)) return Sniffed::Psf;
  if (StartsWith(bytes, kPcfMagic)) return Sniffed::Pcf;
  if (StartsWith(bytes, kPngMagic)) return Sniffed::Png;
  if (StartsWith(bytes, kGzipMagic)) return Sniffed::Gzip;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text.substr(first).starts_with("STARTFONT")) {
    return Sniffed::Bdf;
  }
  if (LooksLikeYaff(text)) return Sniffed::Yaff;
  return std::nullopt;
}

std::string_view SniffedName(Sniffed kind) {
  switch (kind) {
    case Sniffed::Bdf:
      return "a BDF font";
    case Sniffed::Psf:
      return "a PSF font";
    case Sniffed::Yaff:
      return "a yaff font";
    case Sniffed::Pcf:
      return "a PCF font";
    case Sniffed::Png:
      return "a PNG image";
    case Sniffed::Gzip:
      return "a gzip-compressed file";
  }
  return "";
}

}  // namespace kaldir
