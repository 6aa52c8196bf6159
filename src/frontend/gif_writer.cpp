#include "frontend/gif_writer.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "host/whole_transfer.hpp"

namespace kaldir {

namespace {

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "giflib error " + std::to_string(code);
}

}  // namespace

int GifWriter::Output(GifFileType* gif, const uint8_t* bytes, int count) {
  auto& writer = *static_cast<GifWriter*>(gif->UserData);
  const Transfer written = WriteFully(
      writer.host_, writer.fd_, std::span<const uint8_t>(bytes, static_cast<std::size_t>(count)));
  if (!written.Status && writer.writeCode_ == 0) writer.writeCode_ = written.Status.Code();
  return static_cast<int>(written.Moved);
}

std::unique_ptr<GifWriter> GifWriter::Create(HostFileSystem& host,
                                             const std::filesystem::path& path, uint16_t width,
                                             uint16_t height, std::span<const uint32_t> palette,
                                             std::string& error) {
  if (palette.empty() || palette.size() > 16 || width == 0 || height == 0) {
    error = "cannot write " + path.string() + ": a picture the GIF writer does not take";
    return nullptr;
  }
  const HostResult<int> fd = host.Open(path, HostOpen{HostAccess::Write, true, false, true, 0666});
  if (!fd) {
    error = "cannot write " + path.string() + ": " + std::strerror(fd.Code());
    return nullptr;
  }
  std::unique_ptr<GifWriter> writer(new GifWriter(host, *fd, path, width, height));
  int code = 0;
  GifFileType* gif = EGifOpen(writer.get(), Output, &code);
  if (gif == nullptr) {
    error = "cannot write " + path.string() + ": " + GifError(code);
    return nullptr;
  }
  writer->gif_ = gif;

  // A 16-colour table, the loop-for-ever extension, then the frames.
  std::array<GifColorType, 16> colours{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i] = {static_cast<GifByteType>(palette[i] >> 16),
                  static_cast<GifByteType>(palette[i] >> 8), static_cast<GifByteType>(palette[i])};
  }
  ColorMapObject* map = GifMakeMapObject(16, colours.data());
  EGifSetGifVersion(gif, true);
  bool ok = map != nullptr && EGifPutScreenDesc(gif, width, height, 4, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  const GifByteType netscape[] = "NETSCAPE2.0";
  const GifByteType loopForEver[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK &&
       EGifPutExtensionBlock(gif, 3, loopForEver) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  if (!ok) {
    writer->Failed(error);
    return nullptr;
  }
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

GifWriter::~GifWriter() {
  std::string ignored;
  Finish(ignored);
}

bool GifWriter::Failed(std::string& error) {
  if (error_.empty()) {
    error_ = "cannot write " + path_.string() + ": " +
             (writeCode_ != 0 ? std::string(std::strerror(writeCode_))
                              : GifError(gif_ != nullptr ? gif_->Error : 0));
  }
  error = error_;
  return false;
}

bool GifWriter::AddFrame(std::span<const uint8_t> indices, std::string& error) {
  if (!error_.empty() || finished_) return Failed(error);
  if (indices.size() != pending_.size()) {
    error = "cannot write " + path_.string() + ": a frame of the wrong size";
    return false;
  }
  if (havePending_ && std::equal(indices.begin(), indices.end(), pending_.begin())) {
    ++pendingSteps_;
    return true;
  }
  if (havePending_ && !WritePending(pendingSteps_ * kStepHundredths)) return Failed(error);
  std::copy(indices.begin(), indices.end(), pending_.begin());
  havePending_ = true;
  pendingSteps_ = 1;
  return true;
}

bool GifWriter::WritePending(int hundredths) {
  // The rectangle in which the frame differs from what is on show; the first frame is whole.
  int left = 0;
  int top = 0;
  int right = width_;
  int bottom = height_;
  if (framesWritten_ > 0) {
    left = width_;
    right = -1;
    top = height_;
    bottom = -1;
    for (int y = 0; y < height_; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width_;
      for (int x = 0; x < width_; ++x) {
        if (pending_[row + x] == shown_[row + x]) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ++right;
    ++bottom;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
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
  shown_ = pending_;
  ++framesWritten_;
  return true;
}

bool GifWriter::Finish(std::string& error) {
  if (finished_) return error_.empty() ? true : Failed(error);
  finished_ = true;
  if (gif_ == nullptr) {
    if (fd_ >= 0) static_cast<void>(host_.Close(fd_));
    fd_ = -1;
    return Failed(error);
  }
  bool ok = error_.empty();
  if (ok && havePending_) {
    ok = WritePending(pendingSteps_ * kStepHundredths + kFinalHoldHundredths);
  }
  if (!ok) Failed(error);
  int code = 0;
  const bool trailed = EGifCloseFile(gif_, &code) == GIF_OK;
  gif_ = nullptr;
  const HostStatus closed = host_.Close(fd_);
  fd_ = -1;
  if (ok && (!trailed || !closed)) {
    error_ = "cannot write " + path_.string() + ": " +
             (writeCode_ != 0 ? std::string(std::strerror(writeCode_))
              : !closed       ? std::string(std::strerror(closed.Code()))
                              : GifError(code));
    error = error_;
    return false;
  }
  return ok;
}

}  // namespace kaldir
