// Failure injection points and test settings of the web-services stand-in. A test arms a step; the
// next time the stack reaches that step it fails as armed, once, whatever the caller does. Callers'
// code is never changed to provoke a failure. Process-wide and thread-safe; tests that arm a step
// should clear all steps when they end (ClearFailures).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/errors.h"

namespace soap::testing {

enum class Step : std::uint8_t {
  // Proxy steps: the call fails with the armed HRESULT before it does anything.
  kCreateError = 0,
  kCreateHeap = 1,
  kCreateServiceProxy = 2,
  kOpenServiceProxy = 3,
  kCall = 4,
  kAddCustomHeader = 5,
  kCloseServiceProxy = 6,
  kCreateFaultFromError = 7,
  kGetErrorString = 8,
  // Listener behaviour for its next session or reply (the HRESULT is not used).
  kListenerDropsAck = 20,        // reads the preamble end and sends no ack
  kListenerResetsMidReply = 21,  // sends half of its next reply, then resets the connection
  kListenerTruncatesReply = 22,  // sends half of its next reply, then ends the connection
  kListenerStallsReply = 23,     // holds its next reply until the session ends
};

// Arms `step` to fail once, with `hr`.
void FailNext(Step step, HRESULT hr = E_FAIL);

// Disarms every step and lifts the timeout cap.
void ClearFailures();

// For the stack: whether `step` is armed; if so, disarms it and sets *hr (may be null).
bool ShouldFail(Step step, HRESULT* hr = nullptr);

// Caps every proxy's call timeout (nullopt: the proxies' own settings hold), so that a test can
// see a call time out without waiting for the timeout a caller sets.
void CapCallTimeout(std::optional<std::chrono::milliseconds> cap);
std::optional<std::chrono::milliseconds> CallTimeoutCap();

}  // namespace soap::testing
