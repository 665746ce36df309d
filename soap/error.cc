#include "soap/error.h"

#include "platform/text.h"
#include "soap/fault_injection.h"

namespace soap {

HRESULT Error::Create(std::unique_ptr<Error>* error) {
  error->reset();
  HRESULT hr = S_OK;
  if (testing::ShouldFail(testing::Step::kCreateError, &hr)) return hr;
  error->reset(new Error());
  return S_OK;
}

void Error::AddString(std::u16string_view text) {
  strings_.emplace_back(text);
}

void Error::AddUtf8String(std::string_view text) {
  strings_.push_back(platform::Utf8ToUtf16(text));
}

HRESULT Error::GetString(std::size_t index, std::u16string_view* text) const {
  *text = {};
  HRESULT hr = S_OK;
  if (testing::ShouldFail(testing::Step::kGetErrorString, &hr)) return hr;
  if (index >= strings_.size()) return E_INVALIDARG;
  *text = strings_[strings_.size() - 1 - index];
  return S_OK;
}

}  // namespace soap
