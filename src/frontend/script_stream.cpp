#include "frontend/script_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kaldir {

FdScriptStream::FdScriptStream(int fd, bool owned) : fd_(fd), owned_(owned) {
  struct stat info {};
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t offset = lseek(fd_, 0, SEEK_CUR);
    if (offset >= 0) start_ = static_cast<long long>(offset);
  }
}

FdScriptStream::~FdScriptStream() {
  if (owned_) close(fd_);
}

std::unique_ptr<FdScriptStream> FdScriptStream::Open(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // A folder opens for reading but gives no bytes; say so before anything runs.
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    error = std::strerror(EISDIR);
    return nullptr;
  }
  return std::make_unique<FdScriptStream>(fd, true);
}

std::ptrdiff_t FdScriptStream::Read(char* buffer, std::size_t size, std::string& error) {
  for (;;) {
    const ssize_t count = read(fd_, buffer, size);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    error = std::strerror(errno);
    return -1;
  }
}

bool FdScriptStream::Rewind(std::string& error) {
  if (start_ < 0 || lseek(fd_, static_cast<off_t>(start_), SEEK_SET) < 0) {
    error = start_ < 0 ? "the script cannot be read twice" : std::strerror(errno);
    return false;
  }
  return true;
}

std::ptrdiff_t StringScriptStream::Read(char* buffer, std::size_t size, std::string& /*error*/) {
  const std::size_t count = std::min(size, text_.size() - next_);
  std::memcpy(buffer, text_.data() + next_, count);
  next_ += count;
  return static_cast<std::ptrdiff_t>(count);
}

bool StringScriptStream::Rewind(std::string& /*error*/) {
  next_ = 0;
  return true;
}

IstreamScriptStream::IstreamScriptStream(std::istream& in) : in_(in) {
  const std::streampos position = in_.tellg();
  if (position != std::streampos(-1)) start_ = static_cast<std::streamoff>(position);
}

bool IstreamScriptStream::Rewind(std::string& error) {
  in_.clear();
  in_.seekg(start_);
  if (start_ < 0 || !in_) {
    error = "the script cannot be read twice";
    return false;
  }
  return true;
}

std::ptrdiff_t IstreamScriptStream::Read(char* buffer, std::size_t size, std::string& error) {
  if (in_.bad()) {
    error = "read error";
    return -1;
  }
  in_.read(buffer, static_cast<std::streamsize>(size));
  if (in_.bad()) {
    error = "read error";
    return -1;
  }
  return static_cast<std::ptrdiff_t>(in_.gcount());
}

}  // namespace kaldir
