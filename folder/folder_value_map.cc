#include "folder/folder_value_map.h"

#include "columns/value_cache.h"

namespace RuvuvOdorazazavOD {

bool FolderValueMap::Find(const std::u16string& id, const PROPERTYKEY& key, VARIANT& value) const {
  const std::scoped_lock lock(mutex_);
  ForgetIfCleared();
  const auto found = values_.find(Key(id, key, IsTextRequest(value)));
  if (found == values_.end()) return false;
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantCopy(&copy, &found->second.Value))) return false;
  VariantClear(&value);
  value = copy;
  return true;
}

void FolderValueMap::Store(const std::u16string& id, const PROPERTYKEY& key, const VARIANT& value) {
  const std::scoped_lock lock(mutex_);
  ForgetIfCleared();
  auto [stored, inserted] = values_.try_emplace(Key(id, key, IsTextRequest(value)));
  if (inserted && FAILED(stored->second.Assign(value, nullptr))) values_.erase(stored);
}

void FolderValueMap::ForgetIfCleared() const {
  const std::uint64_t count = Server::Cache::ClearCount();
  if (count == clear_count_) return;
  values_.clear();
  clear_count_ = count;
}

void FolderValueMap::Clear() {
  const std::scoped_lock lock(mutex_);
  values_.clear();
}

}  // namespace RuvuvOdorazazavOD
