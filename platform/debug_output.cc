#include "platform/debug_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace platform {

// The listeners and the standard-error switch, shared by every thread.
class DebugSink {
 public:
  static DebugSink& Instance() {
    static DebugSink sink;
    return sink;
  }

  void Subscribe(DebugOutputListener* listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(listener);
  }

  void Unsubscribe(DebugOutputListener* listener) {
    std::lock_guard lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  }

  void Deliver(std::u16string_view message) {
    std::lock_guard lock(mutex_);
    for (DebugOutputListener* listener : listeners_) listener->Add(message);
    if (to_stderr_) {
      std::string text = Utf16ToUtf8(message);
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
    }
  }

 private:
  DebugSink() {
    const char* target = std::getenv("TARN_DEBUG_OUTPUT");
    to_stderr_ = target != nullptr && std::strcmp(target, "stderr") == 0;
  }

  std::mutex mutex_;
  std::vector<DebugOutputListener*> listeners_;
  bool to_stderr_;
};

DebugOutputListener::DebugOutputListener() {
  DebugSink::Instance().Subscribe(this);
}

DebugOutputListener::~DebugOutputListener() {
  DebugSink::Instance().Unsubscribe(this);
}

std::vector<std::u16string> DebugOutputListener::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void DebugOutputListener::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

void DebugOutputListener::Add(std::u16string_view message) {
  std::lock_guard lock(mutex_);
  messages_.emplace_back(message);
}

}  // namespace platform

void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  platform::DebugSink::Instance().Deliver(lpOutputString);
}
