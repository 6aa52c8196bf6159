#pragma once

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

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

// The one way host-side operations answer: a value, or an error with its reason.
template <typename T>
class [[nodiscard]] HostResult {
 public:
  HostResult(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  HostResult(HostError error) : error_(error) {}     // NOLINT(google-explicit-constructor)

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  T& Value() { return *value_; }
  const T& Value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  // The error; meaningful only when !Ok().
  const HostError& Error() const { return error_; }
  int Code() const { return Ok() ? 0 : error_.Code; }

 private:
  std::optional<T> value_;
  HostError error_{};
};

// The answer of an operation that gives back nothing but success.
struct Done {};
using HostStatus = HostResult<Done>;

inline HostStatus Success() { return Done{}; }

}  // namespace kaldir
