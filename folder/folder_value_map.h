// The folder's memo of its children's column values: what the first request for an item, key
// and form (typed value or display text) produced, handed to every later request of the same
// form until the folder is enumerated again or a cached value is
// cleared (a change notification's doing). Typed values and texts are kept apart, so that
// sorting compares sizes and dates, never the texts shown for them. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "columns/cached_value.h"
#include "platform/propsys.h"

namespace RuvuvOdorazazavOD {

class FolderValueMap {
 public:
  // A request's form: a VT_BSTR value asks for display text, any other for a typed value.
  static bool IsTextRequest(const VARIANT& value) { return value.vt == VT_BSTR; }

  // A copy of the value stored for the item with `id`, `key` and the form of `value` into
  // `value` (VariantCopy); false, `value` untouched, when there is none or the copy fails.
  bool Find(const std::u16string& id, const PROPERTYKEY& key, VARIANT& value) const;
  // Keeps a copy of `value` for the item, key and the value's form, unless one is kept.
  void Store(const std::u16string& id, const PROPERTYKEY& key, const VARIANT& value);
  void Clear();

 private:
  using Key = std::tuple<std::u16string, PROPERTYKEY, bool>;  // id, key, text request

  // Forgets every value once the shared cache was cleared since they were kept; under mutex_.
  void ForgetIfCleared() const;

  mutable std::mutex mutex_;
  mutable std::map<Key, Server::Cache::CachedValue> values_;
  mutable std::uint64_t clear_count_ = 0;  // the shared cache's count when values_ was valid
};

}  // namespace RuvuvOdorazazavOD
