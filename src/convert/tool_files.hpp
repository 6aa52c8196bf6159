#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/command_line.hpp"
#include "convert/font_tool.hpp"
#include "convert/source_font.hpp"
#include "font/font_image.hpp"
#include "host/host_file_system.hpp"
#include "host/safe_save_set.hpp"

// What the commands of kaldir-font share: reading the font file and sources, reporting faults
// in them, and writing the outputs of a run together.
namespace kaldir::tool {

inline constexpr std::string_view kProgram = "kaldir-font: ";

// How a new file reaches its name.
enum class Placement {
  Replace,    // over whatever file has the name, as a save does
  Exclusive,  // only if nothing has the name at that moment
};

struct FontFile {
  std::vector<uint8_t> Bytes;  // the whole file, at least kFontImageSize bytes
  ConstFontImageBytes Image() const { return ConstFontImageBytes(Bytes.data(), kFontImageSize); }
};

// Reads the font file argument. It must be a font file: exactly 16,384 bytes, or longer when
// its first bytes look like no other format (then with a warning); a file that looks like a
// font or image of another format, or a shorter one, is refused with one line naming it and
// what it looks like (for `import`, with a hint at --from).
std::optional<FontFile> LoadFontFile(HostFileSystem& host, const std::string& path, bool importing,
                                     std::ostream& err);

// Reads a file given as a source or text, at most kMaxSourceBytes, uncompressing gzip; "-"
// (or /dev/stdin) is standard input.
std::optional<std::vector<uint8_t>> LoadSource(const std::string& path, const ToolContext& io);

// How messages name a source: its path, or "standard input".
std::string SourceName(const std::string& path);

// The fonts a --font choice means: one, or both (header first).
std::vector<FontKind> KindsOf(std::optional<FontChoice> choice);

void ReportInputError(const std::string& path, const InputError& error, std::ostream& err);

// True when `a` and `b` name the same existing host file.
bool SameFile(HostFileSystem& host, const std::string& a, const std::string& b);

// The outputs of one run, put in place together (SafeSaveSet): each is written whole as it is
// added, and CommitAll puts them in place only when every one was written, so a failure leaves
// every target as it was. Standard output ("-", /dev/stdout) gets its bytes at CommitAll.
class OutputBatch {
 public:
  OutputBatch(HostFileSystem& host, std::ostream& out, std::ostream& err)
      : files_(host), out_(out), err_(err) {}

  // False, with the reason on `err`, when the output cannot be prepared.
  bool Add(const std::string& path, std::span<const uint8_t> bytes,
           Placement placement = Placement::Replace);
  bool CommitAll();

 private:
  SafeSaveSet files_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<std::string> paths_;  // as the user gave them, for the messages
  std::optional<std::vector<uint8_t>> standardOutput_;
};

std::vector<uint8_t> BytesOf(const std::string& text);

}  // namespace kaldir::tool
