// CArchive: the framework's binary archive over a memory buffer, storing or loading.
//
// Integers are little-endian with their Windows sizes; a bool is one byte, 1 or 0. Strings
// use the framework's string format:
//
//   string  := [mark] length units
//   mark    := FF FEFF                  (UTF-16 follows; absent for 8-bit strings)
//   length  := n:1                      when n < 0xFF
//            | FF n:2                   when n < 0xFFFE
//            | FF FFFF n:4              when n < 0xFFFFFFFF
//            | FF FFFF FFFFFFFF n:8     otherwise
//   units   := n UTF-16LE code units, or n bytes in the ANSI code page; no terminator
//
// Failures raise the exceptions of framework/exceptions.h: CArchiveException for reading past
// the end or using the archive against its mode, CMemoryException when a buffer cannot be
// allocated, COleException for a string too long to hold.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "framework/cstring.h"
#include "platform/types.h"

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  // A storing archive appending to `*buffer`, which must outlive the archive.
  explicit CArchive(std::vector<BYTE>* buffer) : mode_(store), stored_(buffer) {}
  // A loading archive over `bytes`, which are not copied and must outlive the archive.
  explicit CArchive(std::span<const BYTE> bytes) : mode_(load), loaded_(bytes) {}

  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsStoring() const { return mode_ == store; }
  bool IsLoading() const { return mode_ == load; }

  void Write(const void* data, UINT size);
  // Loads up to `size` bytes and answers how many it loaded (fewer only at the end).
  UINT Read(void* data, UINT size);

  CArchive& operator<<(BYTE value);
  CArchive& operator<<(WORD value);
  CArchive& operator<<(DWORD value);
  CArchive& operator<<(int value);
  CArchive& operator<<(bool value);
  CArchive& operator<<(const CString& value) {
    WriteString(value.Str());
    return *this;
  }

  // Each raises CArchiveException(endOfFile) when the archive holds too few bytes.
  CArchive& operator>>(BYTE& value);
  CArchive& operator>>(WORD& value);
  CArchive& operator>>(DWORD& value);
  CArchive& operator>>(int& value);
  CArchive& operator>>(bool& value);
  CArchive& operator>>(CString& value) {
    ReadString(value);
    return *this;
  }

  // Stores a string in UTF-16 form: the mark, the length, the code units.
  void WriteString(std::u16string_view value);
  // Loads a string of either form, embedded NULs included. A UTF-16 length of 2^31 units or
  // more raises COleException(HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW)); a length beyond
  // the bytes left raises end of file before anything is allocated.
  void ReadString(CString& value);

  void WriteStringLength(ULONGLONG length, bool unicode);
  // Answers the length in units and sets *unicode to whether the UTF-16 mark came first.
  ULONGLONG ReadStringLength(bool* unicode);

 private:
  void RequireStoring() const;
  void RequireLoading() const;
  void ReadExactly(void* data, std::size_t size);
  template <typename T>
  void StoreInteger(T value);
  template <typename T>
  T LoadInteger();

  Mode mode_;
  std::vector<BYTE>* stored_ = nullptr;
  std::span<const BYTE> loaded_;
  std::size_t position_ = 0;
};
