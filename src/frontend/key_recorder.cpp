/*
 * Sits between a key source and the program, writing each key to a file before handing it on.
 * Create makes the file and its heading, From supplies the source, and NextKey then records one
 * line a key. A descriptor of -1 marks a recording that has ended; keys pass through unchanged
 * from then on.
 */
#include "frontend/key_recorder.hpp"

#include <cerrno>
#include <cstring>
#include <span>

#include "frontend/key_script.hpp"
#include "host/whole_transfer.hpp"

namespace kaldir {

HostResult<std::unique_ptr<KeyRecorder>> KeyRecorder::Create(HostFileSystem& host,
                                                             const std::filesystem::path& path,
                                                             const std::string& heading,
                                                             Console& console) {
  const HostResult<int> fd = host.Open(path, HostOpen{HostAccess::Write, true, true, false, 0666});
  if (!fd && fd.Code() == EEXIST) {
    return HostError{EEXIST, "open", "the file exists already; a recording never replaces one"};
  }
  if (!fd) return fd.Error();
  std::unique_ptr<KeyRecorder> recorder(new KeyRecorder(host, *fd, path, console));
  if (const HostStatus written = recorder->Write(heading); !written) {
    // Destroying the recorder closes the descriptor, so the file is closed before its name is
    // removed.
    recorder.reset();
    static_cast<void>(host.Unlink(path));
    return written.Error();
  }
  return recorder;
}

KeyRecorder::~KeyRecorder() {
  if (fd_ < 0) return;
  if (const HostStatus closed = host_.Close(fd_); !closed) {
    console_.WriteError("kaldir: the recording " + path_.string() +
                        " may be incomplete: " + closed.Error().Message() + "\n");
  }
}

HostStatus KeyRecorder::Write(const std::string& text) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const Transfer written = WriteFully(host_, fd_, bytes);
  if (written.Status && written.Moved == bytes.size()) {
    // Counts only texts written whole, which makes it the length to cut back to. After 43 good
    // bytes, a line that fails halfway leaves the file at 43 again.
    bytesWritten_ += bytes.size();
    return Success();
  }
  // A line cut short would stop a replay with a fault: the file goes back to its last whole
  // line. Should that fail too, the message that the recording stops names the first fault.
  static_cast<void>(host_.Truncate(fd_, bytesWritten_));
  return written.Status ? HostStatus(HostError{EIO, "write"}) : written.Status;
}

std::optional<KeyPress> KeyRecorder::NextKey() {
  if (keys_ == nullptr) return std::nullopt;
  const std::optional<KeyPress> key = keys_->NextKey();
  if (!key || fd_ < 0) return key;
  const std::optional<std::string> item = ScriptItemOf(*key);
  // A key with neither character nor scan code has no script form; it passes unrecorded and
  // uncounted.
  if (!item) return key;
  if (const HostStatus written = Write(*item + "\n"); !written) {
    console_.WriteError("kaldir: the recording " + path_.string() + " stops after " +
                        std::to_string(keysWritten_) + " key(s): " + written.Error().Message() +
                        "\n");
    static_cast<void>(host_.Close(fd_));
    // Stops later writes and keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    return key;
  }
  ++keysWritten_;
  return key;
}

}  // namespace kaldir
