#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>

namespace kaldir {

// The value of an operation that gives back nothing but success.
struct Done {};

// The one way an operation that can fail answers, wherever the DOS services' own result codes
// do not apply: the value it made, or an error of type E saying why not. Each side has its E
// (the host's HostError, the converter's InputError and UsageError, the front ends' plain
// MessageError) and its aliases (HostResult<T>, HostStatus, MessageResult<T>); an operation
// that gives back nothing answers Result<Done, E>.
//
// Contract: a Result holds exactly one of the two. Test it (Ok(), or as a bool) before taking
// the value; Value() and its operators must not be used on an error. Error() is meaningful only
// when !Ok() (it is then E's default value). E must be default-constructible, and T and E must
// be distinct types that neither converts to, so that a return statement says which it gives.
// An error that carries a number in `Code` (the host's errno).
template <typename E>
concept NumberedError = requires(const E& error) {
  { error.Code } -> std::convertible_to<int>;
};

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(E error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  T& Value() { return *value_; }
  const T& Value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  const E& Error() const { return error_; }

  // The error's number, 0 on success.
  int Code() const requires NumberedError<E> { return Ok() ? 0 : error_.Code; }

 private:
  std::optional<T> value_;
  E error_{};
};

// An error that is only a message for people, one line without its line end, shown as it is
// (the front ends' and the runner's messages); MessageResult answers with it.
struct MessageError {
  std::string Message;
};
template <typename T>
using MessageResult = Result<T, MessageError>;
using MessageStatus = MessageResult<Done>;

}  // namespace kaldir
