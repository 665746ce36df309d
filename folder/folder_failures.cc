// The folder's failure memory: the last failed service call per process and folder path,
// remembered for two seconds. While it is current the folder is not enumerated again and its
// view shows the failure's text.
#include <map>
#include <mutex>
#include <optional>

#include "folder/folder.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/text.h"

namespace RuvuvOdorazazavOD {

namespace {

constexpr double kFailureLifetimeSeconds = 2.0;

struct StoredFailure {
  InvokeResult result;
  __time64_t stored;

  // Both times are whole seconds, so a difference of 0 or 1 is current and 2 is not. A negative
  // difference, after the clock was set back, counts as current too.
  bool IsCurrent(__time64_t now) const {
    return _difftime64(now, stored) < kFailureLifetimeSeconds;
  }
};

// The mutex guards every access to the map, which all folder objects of the process share.
struct FailureMemory {
  std::mutex mutex;
  std::map<HResultMapKey, StoredFailure> failures;
};

FailureMemory& TheFailureMemory() {
  static FailureMemory memory;
  return memory;
}

// The current failure stored under `key`, if any; an expired one is erased on the way.
std::optional<InvokeResult> CurrentFailure(const HResultMapKey& key) {
  FailureMemory& memory = TheFailureMemory();
  const std::lock_guard lock(memory.mutex);
  const auto found = memory.failures.find(key);
  if (found == memory.failures.end()) return std::nullopt;
  // Returns a copy, so the caller can use the result after the lock is gone and the entry has
  // changed.
  if (found->second.IsCurrent(_time64(nullptr))) return found->second.result;
  memory.failures.erase(found);
  return std::nullopt;
}

}  // namespace

// Null when the folder has no path, so that unrelated folders never share an entry under an empty
// one. The upper-cased path lets "docs" and "DOCS" meet in one entry.
std::unique_ptr<HResultMapKey> COrvikTarnEZMFCFolder::GetHResultMapKey() const {
  CString path;
  GetPath(path, CString());
  if (path.IsEmpty()) return nullptr;
  return std::make_unique<HResultMapKey>(
      HResultMapKey{GetCurrentProcessId(), platform::ToUpperString(path.Str())});
}

void COrvikTarnEZMFCFolder::ProcessFailedInvokeResult(const InvokeResult& result) {
  // The key is made before the lock is taken, so finding the path does not hold up other folders.
  const std::unique_ptr<HResultMapKey> key = GetHResultMapKey();
  if (!key) return;
  FailureMemory& memory = TheFailureMemory();
  const std::lock_guard lock(memory.mutex);
  // Replaces an earlier failure along with its time, which starts the two seconds anew.
  memory.failures.insert_or_assign(std::move(*key), StoredFailure{result, _time64(nullptr)});
}

HRESULT COrvikTarnEZMFCFolder::GetCurrentStatus() const {
  const std::unique_ptr<HResultMapKey> key = GetHResultMapKey();
  if (!key) return S_OK;
  const std::optional<InvokeResult> failure = CurrentFailure(*key);
  return failure ? failure->hr : S_OK;
}

std::u16string COrvikTarnEZMFCFolder::GetCurrentErrorText() const {
  const std::unique_ptr<HResultMapKey> key = GetHResultMapKey();
  if (!key) return std::u16string();
  std::optional<InvokeResult> failure = CurrentFailure(*key);
  // Moves the text out of the local copy; the stored failure keeps its own.
  return failure ? std::move(failure->message) : std::u16string();
}

void COrvikTarnEZMFCFolder::ClearExpiredMappedHResults() {
  FailureMemory& memory = TheFailureMemory();
  const std::lock_guard lock(memory.mutex);
  const __time64_t now = _time64(nullptr);
  // Sweeps the entries of all folders, as a lookup erases only the one it asks for.
  std::erase_if(memory.failures, [now](const auto& entry) { return !entry.second.IsCurrent(now); });
}

void COrvikTarnEZMFCFolder::SetEmptyText() {
  const std::u16string failure_text = GetCurrentErrorText();
  SetViewEmptyText(failure_text.empty() ? GetLocalizedString(kEmptyViewText)
                                        : CString(failure_text));
}

}  // namespace RuvuvOdorazazavOD
