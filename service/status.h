// Outcomes of the data source's operations: a code a caller can branch on, and a message a
// person can act on ("The folder 'Reports' no longer exists.").
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace service {

enum class StatusCode {
  kOk,
  kInvalidName,    // a name or path that a Windows file system cannot hold
  kNotFound,       // the item (or an external source) does not exist (any more)
  kAlreadyExists,  // the name is taken in the target folder
  kInvalidArgument,
  kIoError,        // the file system refused
  kDatabaseError,  // the metadata database refused
  kOutOfMemory,    // the service could not allocate what the operation needs
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  // UTF-8; empty on success.
  const std::string& message() const { return message_; }

 private:
  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

// A value or the Status that explains its absence. A Result made from a Status must not be
// made from a successful one.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Status status) : state_(std::move(status)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  // The failure; an empty success Status when ok().
  Status status() const { return ok() ? Status() : std::get<Status>(state_); }

  // Only when ok().
  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Status> state_;
};

}  // namespace service
