#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/host_result.hpp"

namespace kaldir {

// Where a key script's bytes come from: a file, standard input, or text held by a test. The
// script is read a block at a time as the program consumes its keys, so no stream is ever held
// in memory whole.
class ScriptStream {
 public:
  virtual ~ScriptStream() = default;

  // Reads up to the span's size: the number read, 0 at the end of the script, or why the bytes
  // cannot be read.
  virtual HostResult<std::size_t> Read(std::span<char> buffer) = 0;

  // Whether the stream can be read again from its start (a regular file can, a pipe cannot).
  virtual bool CanRewind() const { return false; }
  // Goes back to where the stream started, or says why it cannot.
  virtual HostStatus Rewind() { return CannotReadTwice(); }

 protected:
  static HostError CannotReadTwice() {
    return HostError{ESPIPE, "lseek", "the script cannot be read twice"};
  }
};

// A script read from a file descriptor. Only a regular file can be rewound, to the offset it
// stood at when the stream was made.
class FdScriptStream final : public ScriptStream {
 public:
  // Reads `fd`, which stays open afterwards unless `owned`.
  explicit FdScriptStream(int fd, bool owned = false);
  ~FdScriptStream() override;
  FdScriptStream(const FdScriptStream&) = delete;
  FdScriptStream& operator=(const FdScriptStream&) = delete;

  // Opens the host file `path` for reading; a folder is refused (EISDIR) before anything runs.
  static HostResult<std::unique_ptr<FdScriptStream>> Open(const std::string& path);

  HostResult<std::size_t> Read(std::span<char> buffer) override;
  bool CanRewind() const override { return start_ >= 0; }
  HostStatus Rewind() override;

 private:
  int fd_;
  bool owned_;
  long long start_ = -1;  // the offset to go back to; -1 when the descriptor cannot seek
};

// A script held in memory, for tests; the text must outlive the stream.
class StringScriptStream final : public ScriptStream {
 public:
  explicit StringScriptStream(std::string_view text) : text_(text) {}

  HostResult<std::size_t> Read(std::span<char> buffer) override;
  bool CanRewind() const override { return true; }
  HostStatus Rewind() override;

 private:
  std::string_view text_;
  std::size_t next_ = 0;
};

// A script from a standard stream (in-process runs of the runner). A stream that can seek (a
// string stream) can be rewound to where it stood when the script stream was made.
class IstreamScriptStream final : public ScriptStream {
 public:
  explicit IstreamScriptStream(std::istream& in);

  HostResult<std::size_t> Read(std::span<char> buffer) override;
  bool CanRewind() const override { return start_ >= 0; }
  HostStatus Rewind() override;

 private:
  std::istream& in_;
  std::streamoff start_ = -1;
};

}  // namespace kaldir
