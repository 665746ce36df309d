#include "framework/cmd_target.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

DWORD CCmdTarget::InternalAddRef() {
  return m_dwRef.fetch_add(1, std::memory_order_relaxed) + 1;
}

DWORD CCmdTarget::InternalRelease() {
  const DWORD count = m_dwRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) OnFinalRelease();
  return count;
}

void CCmdTarget::OnFinalRelease() {
  delete this;
}
