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

// The failure of a step, for TARN_RETURN_IF_FAILED.
inline Status StatusOf(Status status) {
  return status;
}
template <typename T>
Status StatusOf(const Result<T>& result) {
  return result.status();
}

}  // namespace service

// Failures propagate in one idiom: a step that fails ends the function with its Status.
//
//   TARN_RETURN_IF_FAILED(disk::MakeFolder(path));                    // a Status or a Result
//   TARN_ASSIGN_OR_RETURN(std::vector<std::string> names, disk::ReadNames(folder));
//   TARN_ASSIGN_OR_RETURN(row, session.Insert(...));                  // an existing variable
//
// TARN_ASSIGN_OR_RETURN declares a variable of its own, so it is a statement in a block.
#define TARN_RETURN_IF_FAILED(expression) \
  TARN_RETURN_IF_FAILED_(TARN_CONCAT_(tarn_status_, __COUNTER__), expression)

#define TARN_ASSIGN_OR_RETURN(target, expression) \
  TARN_ASSIGN_OR_RETURN_(TARN_CONCAT_(tarn_result_, __COUNTER__), target, expression)

// Each use names its own variable, so that one may sit inside another (in a lambda).
#define TARN_RETURN_IF_FAILED_(status, expression)                                               \
  do {                                                                                           \
    if (::service::Status status = ::service::StatusOf(expression); !status.ok()) return status; \
  } while (false)

#define TARN_ASSIGN_OR_RETURN_(result, target, expression) \
  auto result = (expression);                              \
  if (!result.ok()) return result.status();                \
  target = std::move(result).value()

#define TARN_CONCAT_(a, b) TARN_CONCAT_INNER_(a, b)
#define TARN_CONCAT_INNER_(a, b) a##b
