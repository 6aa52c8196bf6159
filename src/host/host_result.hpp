#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "util/result.hpp"

namespace kaldir {

// Why a host call failed: the host's error number (errno), the call that failed, and where
// the number alone would mislead, a sentence of our own (a literal).
struct HostError {
  int Code = EIO;
  const char* Call = "";
  const char* Text = nullptr;

  // What went wrong, for people: the sentence, else the host's words for the number ("No space
  // left on device").
  std::string Message() const { return Text != nullptr ? Text : std::strerror(Code); }
  // The same after the call: "rename: No space left on device".
  std::string Reason() const { return std::string(Call) + ": " + Message(); }
};

// How host calls answer: a value, or a HostError with its reason.
template <typename T>
using HostResult = Result<T, HostError>;

// The answer of a host call that gives back nothing but success.
using HostStatus = HostResult<Done>;

inline HostStatus Success() { return Done{}; }

}  // namespace kaldir
