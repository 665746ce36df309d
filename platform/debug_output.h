// Debugger output: the one place diagnostics go. Each OutputDebugStringW call is one message,
// handed to every listener; with TARN_DEBUG_OUTPUT=stderr in the environment it is also
// written to standard error as UTF-8. Nothing else sees it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

// Thread-safe; null is ignored.
void OutputDebugStringW(LPCWSTR lpOutputString);

namespace platform {

// Collects every message sent while it lives, from any thread. Tests create one on the stack.
class DebugOutputListener {
 public:
  DebugOutputListener();
  ~DebugOutputListener();
  DebugOutputListener(const DebugOutputListener&) = delete;
  DebugOutputListener& operator=(const DebugOutputListener&) = delete;

  // The messages so far, oldest first, each exactly as sent.
  std::vector<std::u16string> Messages() const;
  void Clear();

 private:
  friend class DebugSink;
  void Add(std::u16string_view message);

  mutable std::mutex mutex_;
  std::vector<std::u16string> messages_;
};

}  // namespace platform
