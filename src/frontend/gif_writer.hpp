#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host_file_system.hpp"

struct GifFileType;

namespace kaldir {

// An animated GIF written a frame at a time, so that an animation of any length holds only two
// pictures in memory. Every frame is a picture of `width` x `height` colour indices (16 colours
// at most); a frame keeps only the rectangle in which it differs from the one before (the rest
// stays on show) and loops for ever. Time goes in steps: each AddFrame is one step, and a frame
// shows for as many steps as pass until a different one comes; the last also for `finalHold`
// more. Encoding and compression are giflib's.
class GifWriter {
 public:
  // A step, and the extra time the last frame shows, in hundredths of a second.
  static constexpr int kStepHundredths = 10;
  static constexpr int kFinalHoldHundredths = 150;

  // Creates (or replaces) the file `path`, or says why it cannot.
  static HostResult<std::unique_ptr<GifWriter>> Create(HostFileSystem& host,
                                                       const std::filesystem::path& path,
                                                       uint16_t width, uint16_t height,
                                                       std::span<const uint32_t> palette);
  // Ends the file as Finish does when it has not been called (errors then go unreported).
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // One step of time showing `indices` (width x height bytes): a new frame when it differs from
  // the last one, else one more step of the last. A failure to write the file is kept: the
  // writer then takes no more frames and answers every call with it.
  HostStatus AddFrame(std::span<const uint8_t> indices);
  // One more step of the last frame, for a caller that knows the picture has not changed; a
  // step of nothing before the first frame.
  void Repeat() { pendingSteps_ += havePending_ ? 1 : 0; }
  // Writes the last frame and the end of the file and closes it; fails when that fails (or an
  // earlier frame failed).
  HostStatus Finish();

  uint64_t FramesWritten() const { return framesWritten_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  GifWriter(HostFileSystem& host, int fd, std::filesystem::path path, uint16_t width,
            uint16_t height);
  // giflib's output: `count` bytes written whole, or fewer with the failure kept.
  static int Output(GifFileType* gif, const uint8_t* bytes, int count);
  // Writes the pending frame, shown for `hundredths`.
  bool WritePending(int hundredths);
  // Keeps the first failure (a write's, else giflib's `gifCode`) and answers it.
  HostStatus Failed(int gifCode);

  HostFileSystem& host_;
  GifFileType* gif_ = nullptr;
  int fd_;
  std::optional<HostError> writeError_;  // the first write that failed
  std::filesystem::path path_;
  uint16_t width_;
  uint16_t height_;
  // The frame not yet written (it waits for its time on show): the whole picture, and the
  // picture the frame before it left, against which its rectangle is found.
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> shown_;
  bool havePending_ = false;
  int pendingSteps_ = 0;
  uint64_t framesWritten_ = 0;
  bool finished_ = false;
  std::optional<HostError> error_;
};

}  // namespace kaldir
