/*
 * Turns a series of equally sized pictures into GIF frames, holding each picture back until its
 * time on show is known. AddFrame counts steps while the picture stays the same; a different
 * picture makes WritePending encode the held one, cut down to what changed since the frame before.
 * Finish writes the last held picture, then closes giflib's side and the file, in that order.
 * giflib's bytes reach the host through Output, which keeps the host's own error so that Failed
 * can prefer it to giflib's vaguer code.
 */
#include "frontend/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "host/whole_transfer.hpp"

namespace kaldir {

namespace {

// giflib's failure, with giflib's words for it.
HostError GifFailure(int code) {
  // giflib has no text for a code it does not know, such as the 0 passed when no giflib handle
  // exists.
  const char* text = GifErrorString(code);
  return HostError{EIO, "gif", text != nullptr ? text : "giflib failed"};
}

}  // namespace

// giflib calls this as a plain function and hands the writer back through UserData. A returned
// count below `count` tells giflib that the write failed.
int GifWriter::Output(GifFileType* gif, const uint8_t* bytes, int count) {
  auto& writer = *static_cast<GifWriter*>(gif->UserData);
  const Transfer written = WriteFully(
      writer.host_, writer.fd_, std::span<const uint8_t>(bytes, static_cast<std::size_t>(count)));
  if (!written.Status && !writer.writeError_) writer.writeError_ = written.Status.Error();
  return static_cast<int>(written.Moved);
}

HostResult<std::unique_ptr<GifWriter>> GifWriter::Create(HostFileSystem& host,
                                                         const std::filesystem::path& path,
                                                         uint16_t width, uint16_t height,
                                                         std::span<const uint32_t> palette) {
  if (palette.empty() || palette.size() > 16 || width == 0 || height == 0) {
    return HostError{EINVAL, "gif", "a picture the GIF writer does not take"};
  }
  const HostResult<int> fd = host.Open(path, HostOpen{HostAccess::Write, true, false, true, 0666});
  if (!fd) return fd.Error();
  // From here the writer owns the descriptor: each early return below destroys it, and its
  // destructor closes the file.
  std::unique_ptr<GifWriter> writer(new GifWriter(host, *fd, path, width, height));
  int code = 0;
  GifFileType* gif = EGifOpen(writer.get(), Output, &code);
  if (gif == nullptr) return GifFailure(code);
  writer->gif_ = gif;

  // A 16-colour table, the loop-for-ever extension, then the frames.
  std::array<GifColorType, 16> colours{};
  // Palette entries are 0xRRGGBB: 0x112233 becomes red 0x11, green 0x22, blue 0x33. Entries past
  // the palette's end stay black.
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i] = {static_cast<GifByteType>(palette[i] >> 16),
                  static_cast<GifByteType>(palette[i] >> 8), static_cast<GifByteType>(palette[i])};
  }
  // giflib takes only tables whose size is a power of two, so the table has 16 entries even for a
  // shorter palette.
  ColorMapObject* map = GifMakeMapObject(16, colours.data());
  // Extensions belong to GIF89a. The version must be chosen before the screen descriptor, as that
  // call writes the file's signature.
  EGifSetGifVersion(gif, true);
  bool ok = map != nullptr && EGifPutScreenDesc(gif, width, height, 4, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  const GifByteType netscape[] = "NETSCAPE2.0";
  // The sub-block's id 1, then a 16-bit loop count, low byte first, where 0 means without end.
  const GifByteType loopForEver[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK &&
       EGifPutExtensionBlock(gif, 3, loopForEver) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  if (!ok) return writer->Failed(gif->Error).Error();
  return writer;
}

GifWriter::GifWriter(HostFileSystem& host, int fd, std::filesystem::path path, uint16_t width,
                     uint16_t height)
    : host_(host),
      fd_(fd),
      path_(std::move(path)),
      width_(width),
      height_(height),
      pending_(static_cast<std::size_t>(width) * height, 0),
      shown_(static_cast<std::size_t>(width) * height, 0) {}

GifWriter::~GifWriter() { static_cast<void>(Finish()); }

HostStatus GifWriter::Failed(int gifCode) {
  // The first failure stays: later calls return it whatever code they pass.
  if (!error_) error_ = writeError_ ? *writeError_ : GifFailure(gifCode);
  return *error_;
}

HostStatus GifWriter::AddFrame(std::span<const uint8_t> indices) {
  if (error_ || finished_) return Failed(gif_ != nullptr ? gif_->Error : 0);
  if (indices.size() != pending_.size()) {
    // This error is not kept, so the writer still takes a frame of the right size afterwards.
    return HostError{EINVAL, "gif", "a frame of the wrong size"};
  }
  // havePending_ matters here, as pending_ starts as all zeros and would otherwise match a first
  // frame of colour 0.
  if (havePending_ && std::equal(indices.begin(), indices.end(), pending_.begin())) {
    ++pendingSteps_;
    return Success();
  }
  // The held picture must be written before the copy below overwrites it.
  if (havePending_ && !WritePending(pendingSteps_ * kStepHundredths)) return Failed(gif_->Error);
  std::copy(indices.begin(), indices.end(), pending_.begin());
  havePending_ = true;
  pendingSteps_ = 1;
  return Success();
}

// The rectangle is half open: right and bottom lie one past the last differing pixel. If a line
// differs only at columns 2 and 5, left is 2 and right is 6, giving a width of 4.
bool GifWriter::WritePending(int hundredths) {
  // The rectangle in which the frame differs from what is on show; the first frame is whole.
  int left = 0;
  int top = 0;
  int right = width_;
  int bottom = height_;
  if (framesWritten_ > 0) {
    // The lines that differ a line at a time, then within them only the columns beyond the
    // rectangle found so far.
    const auto line = [this](const std::vector<uint8_t>& picture, int y) {
      return picture.data() + static_cast<std::size_t>(y) * width_;
    };
    const auto differs = [&](int y) {
      return std::memcmp(line(pending_, y), line(shown_, y), width_) != 0;
    };
    top = 0;
    while (top < height_ && !differs(top)) ++top;
    bottom = height_;
    while (bottom > top && !differs(bottom - 1)) --bottom;
    left = width_;
    right = 0;
    for (int y = top; y < bottom; ++y) {
      const uint8_t* now = line(pending_, y);
      const uint8_t* before = line(shown_, y);
      // Only columns left of `left` or from `right` on can widen the rectangle, so both scans stop
      // there. x reaches width_ only while no differing line has been found.
      int x = 0;
      while (x < left && now[x] == before[x]) ++x;
      if (x == width_) continue;  // the line is the same
      left = std::min(left, x);
      int end = width_;
      while (end > right && now[end - 1] == before[end - 1]) --end;
      right = std::max(right, end);
    }
    if (top == bottom) {  // nothing differs: a frame of one pixel keeps the timing
      top = left = 0;
      bottom = right = 1;
    }
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  // The delay is a 16-bit field in the file, so longer times are cut to 65535 hundredths, about 11
  // minutes.
  control.DelayTime = std::min(hundredths, 65535);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto extensionSize = static_cast<int>(EGifGCBToExtension(&control, extension));
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, extensionSize, extension) != GIF_OK ||
      EGifPutImageDesc(gif_, left, top, right - left, bottom - top, false, nullptr) != GIF_OK) {
    return false;
  }
  for (int y = top; y < bottom; ++y) {
    auto* line = pending_.data() + static_cast<std::size_t>(y) * width_ + left;
    if (EGifPutLine(gif_, line, right - left) != GIF_OK) return false;
  }
  // Pixels outside the rectangle were equal already, so the whole picture is now what a viewer
  // shows.
  shown_ = pending_;
  ++framesWritten_;
  return true;
}

HostStatus GifWriter::Finish() {
  if (finished_) return error_ ? HostStatus(*error_) : Success();
  // Set before any work, so that the destructor's call after an explicit Finish only repeats the
  // result.
  finished_ = true;
  if (gif_ == nullptr) {
    if (fd_ >= 0) static_cast<void>(host_.Close(fd_));
    fd_ = -1;
    return Failed(0);
  }
  bool ok = !error_;
  if (ok && havePending_) {
    // A last picture held for 3 steps is shown for 3 * 10 + 150 = 180 hundredths.
    ok = WritePending(pendingSteps_ * kStepHundredths + kFinalHoldHundredths);
  }
  // The code must be read before EGifCloseFile, which frees the handle.
  if (!ok) static_cast<void>(Failed(gif_->Error));
  int code = 0;
  // Closing giflib's side still writes the file's end through Output, so the descriptor has to
  // stay open until after it. Both closes run even after an earlier failure, to release what they
  // hold.
  const bool trailed = EGifCloseFile(gif_, &code) == GIF_OK;
  gif_ = nullptr;
  const HostStatus closed = host_.Close(fd_);
  fd_ = -1;
  if (ok && (!trailed || !closed)) {
    error_ = writeError_ ? *writeError_ : !closed ? closed.Error() : GifFailure(code);
  }
  return error_ ? HostStatus(*error_) : Success();
}

}  // namespace kaldir
