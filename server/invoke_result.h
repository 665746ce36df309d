// InvokeResult: the outcome of every server operation.
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/types.h"

struct InvokeResult {
  InvokeResult(HRESULT result) : hr(result) {}  // NOLINT: a bare HRESULT is a result
  InvokeResult(HRESULT result, std::u16string text) : hr(result), message(std::move(text)) {}

  bool Succeeded() const { return SUCCEEDED(hr); }
  bool Failed() const { return FAILED(hr); }

  HRESULT hr;
  // The failure's text for the user; empty on success and when the failure has none (a
  // failure of the connection or of converting the answer, rather than of the service).
  std::u16string message;
};
