// The last line of defence at every boundary of the module: no exception may cross a COM
// method, an export or a WcfServer operation, so each runs its body through GuardedCall.
#pragma once

#include <new>

#include "framework/exceptions.h"
#include "platform/errors.h"

// Runs `body` and answers its result (an HRESULT, or a result type made from one); an exception
// becomes the HRESULT that says what went wrong: E_OUTOFMEMORY for a failed allocation, an OLE
// exception's own code, E_FAIL for an unreadable archive or anything else.
template <typename Body>
auto GuardedCall(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  } catch (const COleException& failure) {
    return failure.m_sc;
  } catch (...) {
    return E_FAIL;
  }
}
