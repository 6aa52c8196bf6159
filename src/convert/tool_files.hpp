#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/safe_file_write.hpp"
#include "convert/source_font.hpp"
#include "font/font_image.hpp"

// What the commands of kaldir-font share: reading the font file and sources, reporting faults
// in them, and writing the outputs of a run together.
namespace kaldir::tool {

inline constexpr std::string_view kProgram = "kaldir-font: ";

struct FontFile {
  std::vector<uint8_t> Bytes;  // the whole file, at least kFontImageSize bytes
  ConstFontImageBytes Image() const { return ConstFontImageBytes(Bytes.data(), kFontImageSize); }
};

// Reads the font file argument. It must be a font file: exactly 16,384 bytes, or longer when
// its first bytes look like no other format (then with a warning); a file that looks like a
// font or image of another format, or a shorter one, is refused with one line naming it and
// what it looks like (for `import`, with a hint at --from).
std::optional<FontFile> LoadFontFile(const std::string& path, bool importing, std::ostream& err);

// Reads a file given as a source or text, at most kMaxSourceBytes, uncompressing gzip.
std::optional<std::vector<uint8_t>> LoadSource(const std::string& path, std::ostream& err);

void ReportInputError(const std::string& path, const InputError& error, std::ostream& err);

// True when `a` and `b` name the same existing host file.
bool SameFile(const std::string& a, const std::string& b);

// The outputs of one run: each is written to a temporary file as it is added, and all are put
// in place by CommitAll only when every one was written, so a failure leaves every target as it
// was; should putting one in place fail, the ones put in place before it are put back (the files
// they replaced were given a second name first). Standard output ("-", /dev/stdout) gets its
// bytes at CommitAll.
class OutputBatch {
 public:
  OutputBatch(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  // False, with the reason on `err`, when the output cannot be prepared.
  bool Add(const std::string& path, std::vector<uint8_t> bytes,
           Placement placement = Placement::Replace);
  bool CommitAll();

 private:
  std::ostream& out_;
  std::ostream& err_;
  // Held from the first temporary file to the last rename.
  std::optional<SignalHold> hold_;
  std::vector<std::pair<std::string, std::unique_ptr<PendingFile>>> pending_;
  std::optional<std::vector<uint8_t>> standardOutput_;
};

std::vector<uint8_t> BytesOf(const std::string& text);

}  // namespace kaldir::tool
