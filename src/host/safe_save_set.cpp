#include "host/safe_save_set.hpp"

#include <cerrno>

namespace kaldir {

namespace fs = std::filesystem;

namespace {

// Second names of the old files count from here, apart from the replacements' names.
constexpr uint32_t kFirstBackupSerial = 1u << 20;
constexpr int kMaxBackupTries = 100;

}  // namespace

SafeSaveSet::~SafeSaveSet() {
  Abandon();
  Release();
}

void SafeSaveSet::Hold() {
  if (holding_) return;
  host_.HoldTermination();
  holding_ = true;
}

void SafeSaveSet::Release() {
  if (holding_) host_.ReleaseTermination();
  holding_ = false;
}

HostStatus SafeSaveSet::Add(const fs::path& path, std::span<const uint8_t> bytes, bool exclusive) {
  failed_ = outputs_.size();
  Hold();
  const HostResult<fs::path> target = FollowLinks(host_, path);
  if (!target) return target.Error();
  Output output{*target, std::nullopt, {}, false, {}};
  const HostResult<HostFileInfo> info = host_.Stat(*target);
  if (!info && info.Code() != ENOENT) return info.Error();
  if (info && !exclusive) {
    if (info->Type == HostFileType::CharDevice) {
      output.DeviceBytes.assign(bytes.begin(), bytes.end());
      outputs_.push_back(std::move(output));
      return Success();
    }
    if (info->Type == HostFileType::BlockDevice) {
      return HostError{ENXIO, "open", "is not a regular file"};
    }
  }
  output.Existed = info.Ok();
  HostResult<SafeSave> save = SafeSave::Begin(
      host_, *target, serial_, SaveRules{exclusive, /*InPlace=*/false, /*LockedFolders=*/false});
  if (!save) return save.Error();
  if (const HostStatus written = save->Write(bytes); !written) return written;
  output.Save.emplace(std::move(*save));
  outputs_.push_back(std::move(output));
  return Success();
}

HostStatus SafeSaveSet::Commit() {
  if (outputs_.size() > 1) {
    uint32_t serial = kFirstBackupSerial;
    for (Output& output : outputs_) {
      if (!output.Save || !output.Existed || output.Save->How() == SafeSave::Way::InPlace) continue;
      HostStatus linked = HostError{EEXIST, "link"};
      for (int attempt = 0; attempt < kMaxBackupTries && linked.Code() == EEXIST; ++attempt) {
        const fs::path backup = TemporaryName(output.Target, host_.ProcessId(), serial++);
        linked = host_.Link(output.Target, backup);
        if (linked) output.Backup = backup;
      }
      // Without a second name (a file system without hard links) the output can only be put in
      // place, not undone.
    }
  }
  // Outputs written in place (files with other names) are finished last: until then they can
  // still be put back, which a file already in place cannot.
  std::vector<std::size_t> order;
  for (const bool inPlace : {false, true}) {
    for (std::size_t k = 0; k < outputs_.size(); ++k) {
      const bool written = outputs_[k].Save && outputs_[k].Save->How() == SafeSave::Way::InPlace;
      if (written == inPlace) order.push_back(k);
    }
  }
  for (std::size_t placed = 0; placed < order.size(); ++placed) {
    const HostStatus status = PutInPlace(outputs_[order[placed]]);
    if (!status) {
      failed_ = order[placed];
      Undo(std::vector<std::size_t>(order.begin(), order.begin() + placed));
      Abandon();
      Release();
      return status;
    }
  }
  for (const Output& output : outputs_) {
    if (!output.Backup.empty()) static_cast<void>(host_.Unlink(output.Backup));
  }
  outputs_.clear();
  Release();
  return Success();
}

HostStatus SafeSaveSet::PutInPlace(Output& output) {
  if (output.Save) return output.Save->Finish();
  HostResult<SafeSave> device = SafeSave::Begin(host_, output.Target, serial_);
  if (!device) return device.Error();
  if (const HostStatus written = device->Write(output.DeviceBytes); !written) {
    device->Abandon();
    return written;
  }
  return device->Finish();
}

void SafeSaveSet::Undo(const std::vector<std::size_t>& placed) {
  for (const std::size_t k : placed) {
    Output& output = outputs_[k];
    // A device keeps what it was given, and so does a file written in place and finished.
    if (!output.Save || output.Save->How() == SafeSave::Way::InPlace) continue;
    if (!output.Backup.empty()) {
      if (PutBack(output)) {
        static_cast<void>(host_.SyncFolder(FolderOf(output.Target)));
      } else {
        // The old file lives on under its second name, which is therefore kept.
        kept_.emplace_back(output.Target, output.Backup);
      }
      output.Backup.clear();
    } else if (!output.Existed) {
      static_cast<void>(host_.Unlink(output.Target));
    }
  }
}

bool SafeSaveSet::PutBack(const Output& output) {
  if (host_.Rename(output.Backup, output.Target)) return true;
  // Where the rename is refused, the new file's name goes and the old file takes it again.
  if (!host_.Unlink(output.Target)) return false;
  if (!host_.Link(output.Backup, output.Target)) return false;
  static_cast<void>(host_.Unlink(output.Backup));
  return true;
}

void SafeSaveSet::Abandon() {
  for (Output& output : outputs_) {
    if (output.Save) output.Save->Abandon();
    if (!output.Backup.empty()) static_cast<void>(host_.Unlink(output.Backup));
  }
  outputs_.clear();
}

}  // namespace kaldir
