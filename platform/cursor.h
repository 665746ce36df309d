// Cursors. Nothing is drawn: the system's cursors are handles, and each SetCursor is recorded
// so that a host or a test can tell what the user would have seen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

// A resource named by number, as the resource functions take it.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id));
}

// The system cursors, as numbers for MAKEINTRESOURCEW.
inline constexpr WORD kIdcArrow = 32512;
inline constexpr WORD kIdcWait = 32514;
inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(kIdcArrow);
inline const LPCWSTR IDC_WAIT = MAKEINTRESOURCEW(kIdcWait);

// With a null instance, the system cursor that lpCursorName names by number (IDC_ARROW,
// IDC_WAIT, ...): the same handle at every call. Null with ERROR_INVALID_PARAMETER for a
// cursor by name or of a module, which this platform has none of.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// Makes `hCursor` the cursor (null: none, until the pointer moves) and answers the previous.
HCURSOR SetCursor(HCURSOR hCursor);

namespace platform {

// Every cursor set since the start or the last reset, oldest first. Thread-safe.
std::vector<HCURSOR> CursorsSet();
void ResetCursorsSet();
// The number of the system cursor `cursor` is (kIdcWait, ...); 0 for null or another handle.
WORD SystemCursorId(HCURSOR cursor);

}  // namespace platform
