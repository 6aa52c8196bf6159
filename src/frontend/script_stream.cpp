/*
 * Feeds script bytes to a caller block by block from a descriptor, a string or a standard stream.
 * Each source keeps its own position, so successive reads continue where the last one stopped, and
 * a count of 0 marks the end. The two system-backed sources note their starting offset at
 * construction, before any read moves it, and rewinding returns there.
 */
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
  // The type is tested first because some devices accept a seek without being rereadable. A file
  // handed over at offset 120 rewinds to 120, not 0.
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t offset = lseek(fd_, 0, SEEK_CUR);
    if (offset >= 0) start_ = static_cast<long long>(offset);
  }
}

FdScriptStream::~FdScriptStream() {
  if (owned_) close(fd_);
}

HostResult<std::unique_ptr<FdScriptStream>> FdScriptStream::Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return HostError{errno, "open"};
  // A folder opens for reading but gives no bytes; say so before anything runs.
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    return HostError{EISDIR, "open"};
  }
  return std::make_unique<FdScriptStream>(fd, true);
}

HostResult<std::size_t> FdScriptStream::Read(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    // A signal that arrives before any byte is no failure, so the read is repeated.
    if (errno != EINTR) return HostError{errno, "read"};
  }
}

HostStatus FdScriptStream::Rewind() {
  if (start_ < 0) return CannotReadTwice();
  if (lseek(fd_, static_cast<off_t>(start_), SEEK_SET) < 0) return HostError{errno, "lseek"};
  return Success();
}

HostResult<std::size_t> StringScriptStream::Read(std::span<char> buffer) {
  // With 10 bytes of text and a 4-byte buffer, the calls give 4, 4, 2, then 0.
  const std::size_t count = std::min(buffer.size(), text_.size() - next_);
  std::memcpy(buffer.data(), text_.data() + next_, count);
  next_ += count;
  return count;
}

HostStatus StringScriptStream::Rewind() {
  next_ = 0;
  return Success();
}

IstreamScriptStream::IstreamScriptStream(std::istream& in) : in_(in) {
  const std::streampos position = in_.tellg();
  if (position != std::streampos(-1)) start_ = static_cast<std::streamoff>(position);
}

HostStatus IstreamScriptStream::Rewind() {
  // Reading to the end leaves failbit set, and seekg does nothing until it is cleared.
  in_.clear();
  in_.seekg(start_);
  if (start_ < 0 || !in_) return CannotReadTwice();
  return Success();
}

HostResult<std::size_t> IstreamScriptStream::Read(std::span<char> buffer) {
  // A standard stream tells no reason for a failed read.
  const HostError readError{EIO, "read", "read error"};
  if (in_.bad()) return readError;
  in_.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  // Only badbit counts as an error: a short last block also sets failbit, yet its bytes are valid.
  if (in_.bad()) return readError;
  return static_cast<std::size_t>(in_.gcount());
}

}  // namespace kaldir
