// The framework's exceptions. They are thrown by value and caught by reference; none of them
// may leave the framework towards the shell.
#pragma once

#include <exception>

#include "platform/types.h"

class CException : public std::exception {};

// An archive used wrongly or read past its end.
class CArchiveException : public CException {
 public:
  enum Cause {
    endOfFile,  // fewer bytes than the reader asked for
    readOnly,   // a loading archive asked to store
    writeOnly,  // a storing archive asked to load
  };

  explicit CArchiveException(Cause cause) : m_cause(cause) {}
  const char* what() const noexcept override;

  Cause m_cause;
};

// An allocation failed.
class CMemoryException : public CException {
 public:
  const char* what() const noexcept override { return "out of memory"; }
};

// A failure that carries an HRESULT.
class COleException : public CException {
 public:
  explicit COleException(HRESULT sc) : m_sc(sc) {}
  const char* what() const noexcept override { return "OLE failure"; }

  HRESULT m_sc;
};

[[noreturn]] void AfxThrowArchiveException(CArchiveException::Cause cause);
[[noreturn]] void AfxThrowMemoryException();
// E_OUTOFMEMORY raises a CMemoryException, every other HRESULT a COleException.
[[noreturn]] void AfxThrowOleException(HRESULT sc);
