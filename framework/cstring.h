// CString: the framework's string, a thin value type over UTF-16 text.
//
// Lengths count UTF-16 code units. The text may hold embedded NULs; operator LPCWSTR then
// shows only the part before the first one, as C callers would.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "platform/types.h"

class CString {
 public:
  CString() = default;
  CString(LPCWSTR text) : text_(text ? text : u"") {}       // NOLINT: converts like the framework's
  CString(std::u16string text) : text_(std::move(text)) {}  // NOLINT
  CString(std::u16string_view text) : text_(text) {}        // NOLINT

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }

  // Valid until the string next changes or is destroyed; never null.
  LPCWSTR GetString() const { return text_.c_str(); }
  operator LPCWSTR() const { return text_.c_str(); }  // NOLINT: the framework converts implicitly

  const std::u16string& Str() const { return text_; }

  CString& operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
  }
  CString& operator+=(LPCWSTR other) {
    if (other) text_ += other;
    return *this;
  }
  CString& operator+=(WCHAR c) {
    text_ += c;
    return *this;
  }
  friend CString operator+(CString left, const CString& right) { return left += right; }

  // Ordinal comparison of the UTF-16 code units.
  friend bool operator==(const CString&, const CString&) = default;
  friend std::strong_ordering operator<=>(const CString&, const CString&) = default;
  friend bool operator==(const CString& left, LPCWSTR right) {
    return left.text_ == std::u16string_view(right ? right : u"");
  }

 private:
  std::u16string text_;
};
