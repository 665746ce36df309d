#include "platform/cursor.h"

#include <mutex>

#include "platform/errors.h"

namespace {

// A system cursor's handle is its number moved out of the range of other handles.
constexpr std::uintptr_t kSystemCursorBase = 0x7F000000;

struct CursorRecord {
  std::mutex mutex;
  HCURSOR current = nullptr;
  std::vector<HCURSOR> set;
};

CursorRecord& Record() {
  static CursorRecord record;
  return record;
}

}  // namespace

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  const auto number = reinterpret_cast<std::uintptr_t>(lpCursorName);
  // Only the system's cursors exist, and they are asked for by number.
  if (hInstance != nullptr || number == 0 || number > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(kSystemCursorBase + number);
}

HCURSOR SetCursor(HCURSOR hCursor) {
  CursorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  record.set.push_back(hCursor);
  const HCURSOR previous = record.current;
  record.current = hCursor;
  return previous;
}

namespace platform {

std::vector<HCURSOR> CursorsSet() {
  CursorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  return record.set;
}

void ResetCursorsSet() {
  CursorRecord& record = Record();
  std::lock_guard lock(record.mutex);
  record.set.clear();
}

WORD SystemCursorId(HCURSOR cursor) {
  const auto value = reinterpret_cast<std::uintptr_t>(cursor);
  if (value <= kSystemCursorBase || value > kSystemCursorBase + 0xFFFF) return 0;
  return static_cast<WORD>(value - kSystemCursorBase);
}

}  // namespace platform
