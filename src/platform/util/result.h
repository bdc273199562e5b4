// Result<T> and Status: the outcome of an operation that can fail at run time, with an error text.
//
// Failures that can really happen (a missing or broken file) come back as a value; asking a
// failed result for its value is misuse and throws std::logic_error.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tilehaven {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit so that `return value;` works

  static Result Failure(std::string error) {
    Result result;
    result.error_ = std::move(error);
    return result;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

  T& value() & { return Checked(); }
  const T& value() const& { return const_cast<Result*>(this)->Checked(); }
  T&& value() && { return std::move(Checked()); }

 private:
  Result() = default;
  T& Checked() {
    if (!value_) throw std::logic_error("value of a failed result: " + error_);
    return *value_;
  }

  std::optional<T> value_;
  std::string error_;
};

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Failure(std::string error) {
    Status status;
    status.error_ = std::move(error);
    status.failed_ = true;
    return status;
  }
  template <class T>
  static Status From(const Result<T>& result) {
    return result.ok() ? Ok() : Failure(result.error());
  }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  Status() = default;
  std::string error_;
  bool failed_ = false;
};

}  // namespace tilehaven
