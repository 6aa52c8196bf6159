#include "convert/tool_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "convert/command_line.hpp"
#include "convert/format_sniff.hpp"
#include "convert/host_input.hpp"
#include "convert/psf.hpp"
#include "convert/replace_file.hpp"

namespace kaldir::tool {

namespace fs = std::filesystem;

namespace {

// A font file longer than this is no font file the editor would load either.
constexpr std::size_t kMaxFontFileBytes = 16u << 20;

}  // namespace

std::optional<FontFile> LoadFontFile(const std::string& path, bool importing, std::ostream& err) {
  std::string reason;
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFontFileBytes, reason);
  if (!bytes) {
    err << kProgram << path << ": cannot read: " << reason << "\n";
    return std::nullopt;
  }
  if (bytes->size() != kFontImageSize) {
    if (const std::optional<Sniffed> kind = SniffFormat(*bytes)) {
      err << kProgram << path << " looks like " << SniffedName(*kind) << ", not a font file";
      if (importing) err << "; did you mean --from " << path << "?";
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

std::optional<std::vector<uint8_t>> LoadSource(const std::string& path, std::ostream& err) {
  std::string reason;
  std::optional<std::vector<uint8_t>> source = ReadWholeFile(path, kMaxSourceBytes, reason);
  if (!source) {
    err << kProgram << path << ": cannot read: " << reason << "\n";
    return std::nullopt;
  }
  if (IsGzip(*source)) {
    auto unpacked = Gunzip(*source, kMaxSourceBytes);
    if (const InputError* error = std::get_if<InputError>(&unpacked)) {
      ReportInputError(path, *error, err);
      return std::nullopt;
    }
    source = std::move(std::get<std::vector<uint8_t>>(unpacked));
  }
  return source;
}

void ReportInputError(const std::string& path, const InputError& error, std::ostream& err) {
  err << kProgram << path;
  if (error.Line) {
    err << ":" << *error.Line << ": ";
  } else if (error.ByteOffset) {
    err << ": byte " << *error.ByteOffset << ": ";
  } else {
    err << ": ";
  }
  err << error.Message << "\n";
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool OutputBatch::Add(const std::string& path, std::vector<uint8_t> bytes, Placement placement) {
  if (IsStandardOutput(path)) {
    standardOutput_ = std::move(bytes);
    return true;
  }
  if (!hold_) hold_.emplace();
  std::string reason;
  std::unique_ptr<PendingFile> pending = PrepareFile(path, bytes, placement, reason);
  if (!pending) {
    err_ << kProgram << path << ": " << (placement == Placement::Exclusive ? "" : "cannot write: ")
         << reason << "\n";
    return false;
  }
  pending_.emplace_back(path, std::move(pending));
  return true;
}

bool OutputBatch::CommitAll() {
  // With several outputs, each file they replace is first given a second name, so that a
  // failure part way can put back what the outputs before it replaced.
  struct Undo {
    bool Renames = false;  // a device written in place cannot be undone
    fs::path Target;
    fs::path Backup;  // empty: there was no file, so undoing removes the new one
  };
  std::vector<Undo> undo;
  if (pending_.size() > 1) {
    uint32_t serial = 1u << 20;
    for (auto& [path, pending] : pending_) {
      Undo step{pending->Renames(), pending->Target(), {}};
      struct stat info {};
      if (step.Renames && stat(step.Target.c_str(), &info) == 0) {
        step.Backup = replace_file::TemporaryName(step.Target, serial++);
        if (link(step.Target.c_str(), step.Backup.c_str()) != 0) step.Backup.clear();
      }
      undo.push_back(step);
    }
  }
  auto dropBackups = [&] {
    for (const Undo& step : undo) {
      if (!step.Backup.empty()) unlink(step.Backup.c_str());
    }
  };
  for (std::size_t k = 0; k < pending_.size(); ++k) {
    auto& [path, pending] = pending_[k];
    std::string reason;
    if (!pending->Commit(reason)) {
      err_ << kProgram << path << ": cannot write: " << reason << "\n";
      for (std::size_t j = 0; j < k && j < undo.size(); ++j) {
        const Undo& step = undo[j];
        if (!step.Renames) continue;
        if (step.Backup.empty()) {
          unlink(step.Target.c_str());
        } else if (rename(step.Backup.c_str(), step.Target.c_str()) == 0) {
          replace_file::SyncFolder(step.Target.parent_path());
        }
      }
      dropBackups();
      return false;
    }
  }
  dropBackups();
  pending_.clear();
  hold_.reset();
  if (standardOutput_) {
    out_.write(reinterpret_cast<const char*>(standardOutput_->data()),
               static_cast<std::streamsize>(standardOutput_->size()));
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
