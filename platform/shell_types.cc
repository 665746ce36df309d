#include "platform/shell_types.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace {

// The text a STRRET carries, or nullopt for an unknown form or an offset outside the ID.
std::optional<std::u16string> TextOf(const STRRET& value, PCUITEMID_CHILD pidl) {
  switch (value.uType) {
    case STRRET_WSTR:
      if (value.pOleStr == nullptr) return std::nullopt;
      return std::u16string(value.pOleStr);
    case STRRET_CSTR:
      return platform::AnsiToUtf16(
          std::string_view(value.cStr, strnlen(value.cStr, sizeof value.cStr)));
    case STRRET_OFFSET: {
      if (pidl == nullptr || value.uOffset >= pidl->mkid.cb) return std::nullopt;
      const char* text = reinterpret_cast<const char*>(pidl) + value.uOffset;
      return platform::AnsiToUtf16(
          std::string_view(text, strnlen(text, pidl->mkid.cb - value.uOffset)));
    }
    default:
      return std::nullopt;
  }
}

void ReleaseWideString(STRRET& value) {
  if (value.uType != STRRET_WSTR) return;
  CoTaskMemFree(value.pOleStr);
  value.pOleStr = nullptr;
}

LPWSTR TaskCopy(std::u16string_view text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = u'\0';
  return copy;
}

}  // namespace

HRESULT StrRetToStrW(STRRET* pstr, PCUITEMID_CHILD pidl, LPWSTR* ppsz) {
  if (ppsz == nullptr) return E_INVALIDARG;
  *ppsz = nullptr;
  if (pstr == nullptr) return E_INVALIDARG;
  if (pstr->uType == STRRET_WSTR) {
    if (pstr->pOleStr == nullptr) return E_INVALIDARG;
    *ppsz = std::exchange(pstr->pOleStr, nullptr);
    return S_OK;
  }
  auto text = TextOf(*pstr, pidl);
  if (!text) return E_INVALIDARG;
  *ppsz = TaskCopy(*text);
  return *ppsz != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT StrRetToBufW(STRRET* pstr, PCUITEMID_CHILD pidl, LPWSTR pszBuf, UINT cchBuf) {
  if (pstr == nullptr || pszBuf == nullptr || cchBuf == 0) return E_INVALIDARG;
  auto text = TextOf(*pstr, pidl);
  ReleaseWideString(*pstr);
  if (!text) {
    pszBuf[0] = u'\0';
    return E_INVALIDARG;
  }
  size_t length = std::min<size_t>(text->size(), cchBuf - 1);
  text->copy(pszBuf, length);
  pszBuf[length] = u'\0';
  return S_OK;
}

HRESULT SHStrDupW(LPCWSTR psz, LPWSTR* ppwsz) {
  if (ppwsz == nullptr) return E_INVALIDARG;
  *ppwsz = nullptr;
  if (psz == nullptr) return E_INVALIDARG;
  *ppwsz = TaskCopy(psz);
  return *ppwsz != nullptr ? S_OK : E_OUTOFMEMORY;
}
