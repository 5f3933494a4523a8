#pragma once

#include <utility>

namespace dsp {

// A refusal: a static text that outlives every caller.
struct Error {
    const char* message;
};

// A value or the static text that says why there is none. Nothing in the project throws.
template <class T>
class Result {
  public:
    Result(T value) : value_(std::move(value)), error_{nullptr} {}
    Result(Error error) : value_{}, error_(error) {}

    bool ok() const { return error_.message == nullptr; }
    explicit operator bool() const { return ok(); }
    const char* error() const { return error_.message; }
    T& value() { return value_; }
    const T& value() const { return value_; }

  private:
    T value_;
    Error error_;
};

template <>
class Result<void> {
  public:
    Result() : error_{nullptr} {}
    Result(Error error) : error_(error) {}

    bool ok() const { return error_.message == nullptr; }
    explicit operator bool() const { return ok(); }
    const char* error() const { return error_.message; }

  private:
    Error error_;
};

using Status = Result<void>;

}  // namespace dsp
