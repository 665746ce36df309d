// CCmdTarget: the reference-counted base of the framework's objects.
//
// An object starts with one reference, owned by whoever created it; the last InternalRelease
// deletes it. Counting is atomic, so references may be taken and dropped on any thread.
#pragma once

#include <atomic>

#include "framework/runtime_class.h"
#include "platform/types.h"

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Both answer the count after the change.
  DWORD InternalAddRef();
  DWORD InternalRelease();

 protected:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Runs when the last reference goes; deletes the object.
  virtual void OnFinalRelease();

 private:
  std::atomic<DWORD> m_dwRef{1};
};

// The deleter of an owned reference. Each reference-counted class makes it the default for
// std::unique_ptr with one line at global scope:
//   template <> struct std::default_delete<CFoo> : ReleaseReference<CFoo> {};
template <typename T>
struct ReleaseReference {
  void operator()(T* object) const noexcept { object->InternalRelease(); }
};
