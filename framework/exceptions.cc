#include "framework/exceptions.h"

#include "platform/errors.h"

const char* CArchiveException::what() const noexcept {
  switch (m_cause) {
    case endOfFile:
      return "archive: end of file";
    case readOnly:
      return "archive: storing into a loading archive";
    case writeOnly:
      return "archive: loading from a storing archive";
  }
  return "archive failure";
}

void AfxThrowArchiveException(CArchiveException::Cause cause) {
  throw CArchiveException(cause);
}

void AfxThrowMemoryException() {
  throw CMemoryException();
}

void AfxThrowOleException(HRESULT sc) {
  if (sc == E_OUTOFMEMORY) throw CMemoryException();
  throw COleException(sc);
}
