// The service's log: one line per call on standard error (or any stream), written whole so that
// the lines of concurrent calls never interleave.
//
//   2026-12-22T19:04:05.123Z GetChildren 1.84 ms ok user=TESTDOM\alice
//   2026-12-22T19:04:06.001Z OnDelete 0.31 ms fault "The file 'a.txt' no longer exists." user=-
//   2026-12-22T19:04:07.420Z refused "its sign-in failed: ..." client=127.0.0.1:40312
//
// The user is the caller's authenticated name ("-" without security); nothing a caller could
// use to sign in is ever written.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace service {

class CallLog {
 public:
  explicit CallLog(std::FILE* out) : out_(out) {}

  // One line for a call of `operation` that took `duration`; `fault` is the reason of its fault,
  // empty for a call that succeeded.
  void Record(std::string_view operation, std::chrono::nanoseconds duration, std::string_view fault,
              std::string_view user);

  // A line for a client refused before its session began: its address and why.
  void Refused(std::string_view client, std::string_view reason);

  // A line about the service itself ("listening on ...", "stopped").
  void Note(std::string_view text);

 private:
  void Write(const std::string& line);

  std::FILE* const out_;
  std::mutex mutex_;
};

}  // namespace service
