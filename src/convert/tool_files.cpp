/*
 * Does the file work the commands share: inputs are read whole under a size limit and checked, and
 * outputs are gathered and put in place together. A reader that fails has already written its
 * message, so a caller only has to stop. In LoadSource, files and standard input take separate
 * readers and meet again at the gzip step. An OutputBatch expects Add for each output and then
 * CommitAll, which lets standard output have its bytes only after the files are in place.
 */
#include "convert/tool_files.hpp"

#include <cerrno>
#include <filesystem>

#include "convert/command_line.hpp"
#include "convert/format_sniff.hpp"
#include "convert/psf.hpp"
#include "host/whole_transfer.hpp"

namespace kaldir::tool {

namespace fs = std::filesystem;

namespace {

// A font file longer than this is no font file the editor would load either.
constexpr std::size_t kMaxFontFileBytes = 16u << 20;

// Reads a file whole for one of the commands; nothing, with one line on `err`, on failure.
std::optional<std::vector<uint8_t>> ReadInput(HostFileSystem& host, const std::string& path,
                                              std::size_t limit, std::ostream& err) {
  HostResult<std::vector<uint8_t>> bytes = ReadWholeFile(host, path, limit);
  if (bytes) return std::move(*bytes);
  err << kProgram << path << ": cannot read: ";
  // The size limit gets its own wording so that the message can state the number of bytes allowed.
  if (bytes.Code() == EFBIG) {
    err << "larger than " << limit << " bytes\n";
  } else {
    err << bytes.Error().Message() << "\n";
  }
  return std::nullopt;
}

}  // namespace

std::optional<FontFile> LoadFontFile(HostFileSystem& host, const std::string& path, bool importing,
                                     std::ostream& err) {
  std::optional<std::vector<uint8_t>> bytes = ReadInput(host, path, kMaxFontFileBytes, err);
  if (!bytes) return std::nullopt;
  // A file of exactly the right size is not sniffed at all, because its first glyphs could happen
  // to match the mark of another format.
  if (bytes->size() != kFontImageSize) {
    // A longer file is refused only for the kinds whose marks are unmistakable: the fonts and
    // images kaldir-font reads, and gzip. The first bytes of a font file's own glyphs may
    // look like shorter marks of other kinds.
    const std::optional<Sniffed> kind = SniffFormat(*bytes);
    const bool readable = kind && (FormatOfSniffed(*kind) || *kind == Sniffed::Gzip);
    // A shorter file is refused on any recognised mark, a longer one only on a readable one. With
    // a mark that is not readable, 10,000 bytes are refused here, while 20,000 bytes go on to the
    // warning below and are accepted.
    if (kind && (bytes->size() < kFontImageSize || readable)) {
      err << kProgram << path << " looks like " << SniffedName(*kind) << ", not a font file";
      if (importing && readable) err << "; did you mean --from " << path << "?";
      err << "\n";
      return std::nullopt;
    }
  }
  if (bytes->size() < kFontImageSize) {
    err << kProgram << path << ": " << bytes->size()
        << " bytes, shorter than a font file of 16,384 bytes\n";
    return std::nullopt;
  }
  if (bytes->size() > kFontImageSize) {
    err << kProgram << "warning: " << path << ": " << bytes->size()
        << " bytes; only the first 16,384 are the font\n";
  }
  return FontFile{std::move(*bytes)};
}

namespace {

// Standard input whole, at most `limit` bytes; nothing, with one line on `err`, on failure.
std::optional<std::vector<uint8_t>> ReadStandardInput(std::istream& in, std::size_t limit,
                                                      std::ostream& err) {
  std::vector<uint8_t> bytes;
  char buffer[65536];
  // The last read usually comes up short and sets the fail bit, yet its bytes still count: gcount
  // is taken and appended before the loop tests the stream again. Empty input gives an empty
  // vector, not a failure.
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    // Tested before the append, so the vector never grows past the limit; input of exactly the
    // limit still passes.
    if (bytes.size() + got > limit) {
      err << kProgram << "standard input: cannot read: larger than " << limit << " bytes\n";
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  // Reaching the end also leaves the stream in a failed state, so only the bad bit tells a read
  // error from a normal end.
  if (in.bad()) {
    err << kProgram << "standard input: cannot read: a read error\n";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::string SourceName(const std::string& path) {
  return IsStandardInput(path) ? "standard input" : path;
}

std::optional<std::vector<uint8_t>> LoadSource(const std::string& path, const ToolContext& io) {
  std::optional<std::vector<uint8_t>> source =
      IsStandardInput(path) ? ReadStandardInput(io.In, kMaxSourceBytes, io.Err)
                            : ReadInput(io.Host, path, kMaxSourceBytes, io.Err);
  if (!source) return std::nullopt;
  // Only one layer is unpacked, and the limit applies again to the unpacked size, since a small
  // compressed file can grow far beyond it. A result that is gzip once more is returned as it is
  // and refused later by SourceFormat.
  if (IsGzip(*source)) {
    Result<std::vector<uint8_t>, InputError> unpacked = Gunzip(*source, kMaxSourceBytes);
    if (!unpacked) {
      ReportInputError(path, unpacked.Error(), io.Err);
      return std::nullopt;
    }
    source = std::move(*unpacked);
  }
  return source;
}

void ReportInputError(const std::string& path, const InputError& error, std::ostream& err) {
  err << kProgram << SourceName(path);
  // A line number wins over a byte offset when an error carries both.
  if (error.Line) {
    err << ":" << *error.Line << ": ";
  } else if (error.ByteOffset) {
    err << ": byte " << *error.ByteOffset << ": ";
  } else {
    err << ": ";
  }
  err << error.Message << "\n";
}

bool SameFile(HostFileSystem& host, const std::string& a, const std::string& b) {
  const HostResult<HostFileInfo> first = host.Stat(a);
  const HostResult<HostFileInfo> second = host.Stat(b);
  // Device and inode identify the file itself, so different spellings of a path, or two hard
  // links, still match. If either Stat fails, as for an output that does not exist yet, the answer
  // is false.
  return first && second && first->Device == second->Device && first->Inode == second->Inode;
}

bool OutputBatch::Add(const std::string& path, std::span<const uint8_t> bytes,
                      Placement placement) {
  if (IsStandardOutput(path)) {
    // Held back until CommitAll, so a file that fails later leaves standard output without a
    // single byte. The bytes are copied because the span may point into a temporary of the caller,
    // and a second standard output replaces the first.
    standardOutput_.emplace(bytes.begin(), bytes.end());
    return true;
  }
  const bool exclusive = placement == Placement::Exclusive;
  if (const HostStatus added = files_.Add(path, bytes, exclusive); !added) {
    err_ << kProgram << path << ": " << (exclusive ? "" : "cannot write: ")
         << added.Error().Message() << "\n";
    return false;
  }
  // Only outputs that files_ accepted are listed, and standard output is not among them, because
  // FailedOutput is used as an index into this list.
  paths_.push_back(path);
  return true;
}

bool OutputBatch::CommitAll() {
  if (const HostStatus committed = files_.Commit(); !committed) {
    err_ << kProgram << paths_.at(files_.FailedOutput())
         << ": cannot write: " << committed.Error().Message() << "\n";
    for (const auto& [target, kept] : files_.KeptOldFiles()) {
      err_ << kProgram << "the old " << target.string() << " is kept as " << kept.string() << "\n";
    }
    return false;
  }
  paths_.clear();
  if (standardOutput_) {
    out_.write(reinterpret_cast<const char*>(standardOutput_->data()),
               static_cast<std::streamsize>(standardOutput_->size()));
    // Flushed before the check, since a fault may show only when buffered bytes leave. The files
    // are already in place by now, and a failure here does not take them back.
    out_.flush();
    if (!out_) {
      err_ << kProgram << "cannot write to standard output\n";
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> BytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace kaldir::tool
