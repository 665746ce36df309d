// The error object of a service call: the texts that explain a failure, most specific first,
// and the fault a service sent. A caller creates one per call, hands it to the steps that
// take one, and reads it when a step fails.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "soap/fault.h"

namespace soap {

class Error {
 public:
  // A new, empty error object. Fails only where a test has armed Step::kCreateError.
  static HRESULT Create(std::unique_ptr<Error>* error);

  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

  // Adds a text in front of the others: the step that fails last explains most.
  void AddString(std::u16string_view text);
  void AddUtf8String(std::string_view text);

  // How many texts there are, and each one; index 0 is the most specific. E_INVALIDARG past the
  // last; a failure a test has armed at Step::kGetErrorString.
  std::size_t string_count() const { return strings_.size(); }
  HRESULT GetString(std::size_t index, std::u16string_view* text) const;

  // The fault a service sent, kept for CreateFaultFromError.
  void SetFault(Fault fault) { fault_ = std::move(fault); }
  const std::optional<Fault>& fault() const { return fault_; }

 private:
  Error() = default;

  std::vector<std::u16string> strings_;  // most specific last, so adding one is cheap
  std::optional<Fault> fault_;
};

}  // namespace soap
