#include "framework/archive.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "framework/exceptions.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace {

constexpr BYTE kLongLength = 0xFF;
constexpr WORD kUnicodeMark = 0xFFFE;
constexpr WORD kLongerLength16 = 0xFFFF;
constexpr DWORD kLongerLength32 = 0xFFFFFFFF;
// UTF-16 strings of 2^31 units or more would overflow the byte count the framework keeps.
constexpr ULONGLONG kMaxUnicodeLength = 0x7FFFFFFF;

}  // namespace

void CArchive::RequireStoring() const {
  if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly);
}

void CArchive::RequireLoading() const {
  if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly);
}

void CArchive::Write(const void* data, UINT size) {
  RequireStoring();
  const auto* bytes = static_cast<const BYTE*>(data);
  stored_->insert(stored_->end(), bytes, bytes + size);
}

UINT CArchive::Read(void* data, UINT size) {
  RequireLoading();
  const std::size_t count = std::min<std::size_t>(size, loaded_.size() - position_);
  if (count != 0) std::memcpy(data, loaded_.data() + position_, count);
  position_ += count;
  return static_cast<UINT>(count);
}

void CArchive::ReadExactly(void* data, std::size_t size) {
  RequireLoading();
  if (size > loaded_.size() - position_) AfxThrowArchiveException(CArchiveException::endOfFile);
  if (size != 0) std::memcpy(data, loaded_.data() + position_, size);
  position_ += size;
}

template <typename T>
void CArchive::StoreInteger(T value) {
  BYTE bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
  Write(bytes, sizeof(T));
}

template <typename T>
T CArchive::LoadInteger() {
  BYTE bytes[sizeof(T)];
  ReadExactly(bytes, sizeof(T));
  std::make_unsigned_t<T> value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
  }
  return static_cast<T>(value);
}

CArchive& CArchive::operator<<(BYTE value) {
  StoreInteger(value);
  return *this;
}
CArchive& CArchive::operator<<(WORD value) {
  StoreInteger(value);
  return *this;
}
CArchive& CArchive::operator<<(DWORD value) {
  StoreInteger(value);
  return *this;
}
CArchive& CArchive::operator<<(int value) {
  StoreInteger(static_cast<DWORD>(value));
  return *this;
}
CArchive& CArchive::operator<<(bool value) {
  StoreInteger(static_cast<BYTE>(value ? 1 : 0));
  return *this;
}

CArchive& CArchive::operator>>(BYTE& value) {
  value = LoadInteger<BYTE>();
  return *this;
}
CArchive& CArchive::operator>>(WORD& value) {
  value = LoadInteger<WORD>();
  return *this;
}
CArchive& CArchive::operator>>(DWORD& value) {
  value = LoadInteger<DWORD>();
  return *this;
}
CArchive& CArchive::operator>>(int& value) {
  value = static_cast<int>(LoadInteger<DWORD>());
  return *this;
}
CArchive& CArchive::operator>>(bool& value) {
  value = LoadInteger<BYTE>() != 0;
  return *this;
}

void CArchive::WriteStringLength(ULONGLONG length, bool unicode) {
  if (unicode) {
    StoreInteger(kLongLength);
    StoreInteger(kUnicodeMark);
  }
  if (length < kLongLength) {
    StoreInteger(static_cast<BYTE>(length));
    return;
  }
  StoreInteger(kLongLength);
  // 0xFFFE as a 16-bit length would read back as the mark, so it takes the 32-bit form.
  if (length < kUnicodeMark) {
    StoreInteger(static_cast<WORD>(length));
    return;
  }
  StoreInteger(kLongerLength16);
  if (length < kLongerLength32) {
    StoreInteger(static_cast<DWORD>(length));
    return;
  }
  StoreInteger(kLongerLength32);
  StoreInteger(length);
}

ULONGLONG CArchive::ReadStringLength(bool* unicode) {
  *unicode = false;
  BYTE length8 = LoadInteger<BYTE>();
  if (length8 < kLongLength) return length8;
  WORD length16 = LoadInteger<WORD>();
  if (length16 == kUnicodeMark) {
    *unicode = true;
    length8 = LoadInteger<BYTE>();
    if (length8 < kLongLength) return length8;
    length16 = LoadInteger<WORD>();
  }
  if (length16 < kLongerLength16) return length16;
  const DWORD length32 = LoadInteger<DWORD>();
  if (length32 < kLongerLength32) return length32;
  return LoadInteger<ULONGLONG>();
}

void CArchive::WriteString(std::u16string_view value) {
  RequireStoring();
  WriteStringLength(value.size(), true);
  const std::size_t start = stored_->size();
  stored_->resize(start + 2 * value.size());
  BYTE* units = stored_->data() + start;
  for (char16_t unit : value) {
    *units++ = static_cast<BYTE>(unit);
    *units++ = static_cast<BYTE>(unit >> 8);
  }
}

void CArchive::ReadString(CString& value) {
  RequireLoading();
  bool unicode = false;
  const ULONGLONG length = ReadStringLength(&unicode);
  if (unicode && length > kMaxUnicodeLength) {
    AfxThrowOleException(HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW));
  }
  // The length is untrusted: check it against what is left before allocating for it.
  const std::size_t left = loaded_.size() - position_;
  if ((unicode ? length * 2 : length) > left) {
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  const auto count = static_cast<std::size_t>(length);
  try {
    if (unicode) {
      // The units were checked to be there: read in one pass, not one bounded read each.
      const BYTE* units = loaded_.data() + position_;
      std::u16string text(count, u'\0');
      for (std::size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
      }
      position_ += 2 * count;
      value = CString(std::move(text));
    } else {
      std::string bytes(count, '\0');
      ReadExactly(bytes.data(), count);
      value = CString(platform::AnsiToUtf16(bytes));
    }
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  }
}
