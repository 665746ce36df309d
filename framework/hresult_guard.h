// The last line of defence between the framework's COM methods and the shell: no exception
// may cross a COM boundary, so each method runs its body through GuardedCall.
#pragma once

#include <new>

#include "framework/exceptions.h"
#include "platform/errors.h"

// Runs `body` (answering an HRESULT) and answers its result; an exception becomes the
// HRESULT that says what went wrong: E_OUTOFMEMORY for a failed allocation, an OLE
// exception's own code, E_FAIL for an unreadable archive or anything else.
template <typename Body>
HRESULT GuardedCall(Body&& body) noexcept {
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
