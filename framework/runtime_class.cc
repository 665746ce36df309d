#include "framework/runtime_class.h"

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* each = this; each; each = each->m_pBaseClass) {
    if (each == base) return true;
  }
  return false;
}

const CRuntimeClass* CObject::GetThisClass() {
  static const CRuntimeClass runtime_class{"CObject", static_cast<int>(sizeof(CObject)), nullptr,
                                           nullptr};
  return &runtime_class;
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
  return GetThisClass();
}
