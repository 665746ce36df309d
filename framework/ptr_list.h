// CPtrList: the framework's list of untyped pointers. It owns nothing: whoever fills it says
// what the pointers carry.
#pragma once

#include <vector>

#include "platform/types.h"

class CPtrList {
 public:
  void AddTail(void* pointer) { items_.push_back(pointer); }
  void RemoveAll() { items_.clear(); }
  int GetCount() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<void*> items_;
};
