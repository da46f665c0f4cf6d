#pragma once

#include "engine/base/assert.h"

#include <optional>
#include <string>
#include <utility>

namespace engine {

/// A value or an error message that says what failed and where. Returned at the boundaries where
/// files and outside data come in.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : _value(std::move(value)) {}
  /// A failure with its message.
  static Result Failure(std::string message) {
    Result result;
    result._error = std::move(message);
    return result;
  }
  bool Ok() const { return _value.has_value(); }
  explicit operator bool() const { return Ok(); }
  /// The value; asking a failed result for one is a programmer error.
  T& Value() {
    CARGOROAD_ASSERT(Ok(), "the value of a failed Result was read; check it first");
    return *_value;
  }
  const T& Value() const {
    CARGOROAD_ASSERT(Ok(), "the value of a failed Result was read; check it first");
    return *_value;
  }
  const std::string& Error() const { return _error; }

 private:
  Result() = default;
  std::optional<T> _value;
  std::string _error;
};

}  // namespace engine
