// The message table's texts, as Windows gives them in US English, and the names of the codes.
#include "platform/message_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/text.h"

namespace {

struct Entry {
  HRESULT code;
  std::string_view name;
  const char16_t* text;  // without its CR LF; null where the system has no text
};

// error_codes.inc is included once per table, and these macros decide which of its rows become
// entries there: TARN_NO_ROW drops the kinds that belong in the other table.
#define TARN_NO_ROW(...)
#define TARN_HRESULT_ROW(name, value, text) {name, #name, text},
// No text here, so a text search passes this row and goes on to a Win32 row with the same value.
#define TARN_WIN32_HRESULT_ROW(name, error) {name, #name, nullptr},
#define TARN_WIN32_ERROR_ROW(name, value, text) {HRESULT_FROM_WIN32(name), #name, text},

constexpr Entry kHresults[] = {
#define TARN_WIN32_ERROR TARN_NO_ROW
#define TARN_HRESULT TARN_HRESULT_ROW
#define TARN_WIN32_HRESULT TARN_WIN32_HRESULT_ROW
#include "platform/error_codes.inc"
#undef TARN_WIN32_ERROR
#undef TARN_HRESULT
#undef TARN_WIN32_HRESULT
};

// Each as its FACILITY_WIN32 HRESULT.
constexpr Entry kWin32Errors[] = {
#define TARN_WIN32_ERROR TARN_WIN32_ERROR_ROW
#define TARN_HRESULT TARN_NO_ROW
#define TARN_WIN32_HRESULT TARN_NO_ROW
#include "platform/error_codes.inc"
#undef TARN_WIN32_ERROR
#undef TARN_HRESULT
#undef TARN_WIN32_HRESULT
};

#undef TARN_NO_ROW
#undef TARN_HRESULT_ROW
#undef TARN_WIN32_HRESULT_ROW
#undef TARN_WIN32_ERROR_ROW

// A value written twice would hide the second row's name and text.
template <std::size_t n>
constexpr bool EachCodeOnce(const Entry (&entries)[n]) {
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (entries[i].code == entries[j].code) return false;
    }
  }
  return true;
}
// The tables are checked one by one because they may share a value: E_ACCESSDENIED and
// ERROR_ACCESS_DENIED have the same one, and the order in Find settles which wins.
static_assert(EachCodeOnce(kHresults) && EachCodeOnce(kWin32Errors));

// An HRESULT goes by its own name before its Win32 code's (E_ACCESSDENIED, not
// ERROR_ACCESS_DENIED), and has the Win32 code's text when it has none of its own.
template <typename Matches>
const Entry* Find(Matches matches) {
  // The order of this list is the precedence. A row of the first table that fails the predicate
  // does not stop the search.
  for (std::span<const Entry> entries :
       {std::span<const Entry>(kHresults), std::span<const Entry>(kWin32Errors)}) {
    for (const Entry& entry : entries) {
      if (matches(entry)) return &entry;
    }
  }
  return nullptr;
}

// For example, 2 becomes 0x80070002 and then matches the ERROR_FILE_NOT_FOUND row. Zero is left as
// it is, since it is S_OK.
const char16_t* FindText(DWORD code) {
  // A Win32 code stands for its FACILITY_WIN32 HRESULT.
  if (code != 0 && code <= 0xFFFF) code = static_cast<DWORD>(HRESULT_FROM_WIN32(code));
  const Entry* entry = Find([code](const Entry& row) {
    return static_cast<DWORD>(row.code) == code && row.text != nullptr;
  });
  return entry ? entry->text : nullptr;
}

constexpr std::u16string_view kLineEnd = u"\r\n";

}  // namespace

HLOCAL LocalAlloc(UINT /*uFlags*/, SIZE_T uBytes) {
  // malloc(0) may answer null, which a caller would take for a lack of memory.
  return std::malloc(uBytes == 0 ? 1 : uBytes);
}

HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}

DWORD FormatMessageW(DWORD dwFlags, const void* /*lpSource*/, DWORD dwMessageId, DWORD dwLanguageId,
                     LPWSTR lpBuffer, DWORD nSize, void* /*Arguments*/) {
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwLanguageId != 0 && dwLanguageId != 0x409) ||
      !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* found = FindText(dwMessageId);
  if (!found) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const std::u16string_view text(found);
  // Leaves out the terminator, hence the + 1 at both uses below: a text of 27 characters gives 29
  // and needs room for 30.
  const std::size_t length = text.size() + kLineEnd.size();
  WCHAR* out = lpBuffer;
  // In this mode lpBuffer is the address of the caller's pointer, and nSize is not looked at.
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
    if (!out) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<LPWSTR*>(lpBuffer) = out;
  } else if (nSize < length + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  std::memcpy(out + text.size(), kLineEnd.data(), kLineEnd.size() * sizeof(WCHAR));
  out[length] = u'\0';
  return static_cast<DWORD>(length);
}

namespace platform {
namespace {

constexpr std::size_t kMaxFallbackLength = 31;

std::u16string FallbackText(HRESULT hr) {
  const auto code = static_cast<DWORD>(hr);
  char text[64];
  if (code >= 0x80040201 && code <= 0x8004FFFF) {
    std::snprintf(text, sizeof text, "IDispatch error #%d", static_cast<int>(code - 0x80040200));
  } else {
    // Going through the unsigned DWORD keeps a failure code at eight digits; a negative HRESULT
    // widened straight to a 64-bit unsigned long would print sixteen.
    std::snprintf(text, sizeof text, "Unknown error 0x%lX", static_cast<unsigned long>(code));
  }
  std::u16string result = Utf8ToUtf16(text);
  if (result.size() > kMaxFallbackLength) result.resize(kMaxFallbackLength);
  return result;
}

}  // namespace

// Compares hr as given, without the widening of plain Win32 codes that FindText does. The view
// refers to a string literal, so it stays valid.
std::string_view FailureName(HRESULT hr) {
  const Entry* entry = Find([hr](const Entry& row) { return row.code == hr; });
  return entry ? entry->name : std::string_view();
}

// Lets FormatMessageW allocate, so no length has to be guessed. A failed lookup leaves its reason
// in the last error, so a caller that needs the earlier value reads it first.
std::u16string FailureText(HRESULT hr) {
  LPWSTR buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || !buffer) return FallbackText(hr);
  std::u16string text(buffer, length);
  LocalFree(buffer);
  // At least two characters, so that back() still has one to look at once the line feed is gone.
  if (text.size() >= 2 && text.back() == u'\n') {
    text.pop_back();
    if (text.back() == u'\r') text.pop_back();
  }
  return text;
}

}  // namespace platform
