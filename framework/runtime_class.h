// Run-time class information: each class names itself and its base, and a dynamically
// creatable class makes new objects of itself by that record.
//
//   class CFoo : public CCmdTarget {
//     DECLARE_DYNCREATE(CFoo)
//   };
//   IMPLEMENT_DYNCREATE(CFoo, CCmdTarget)   // in the .cc, inside the class's namespace
#pragma once

class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  CObject* (*m_pfnCreateObject)();  // null unless the class is dynamically creatable
  const CRuntimeClass* m_pBaseClass;

  // A new object with one reference for the caller, or null for a class that cannot be
  // created this way.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;

  static const CRuntimeClass* GetThisClass();
  virtual const CRuntimeClass* GetRuntimeClass() const;
  bool IsKindOf(const CRuntimeClass* base) const { return GetRuntimeClass()->IsDerivedFrom(base); }

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)           \
 public:                                      \
  static const CRuntimeClass* GetThisClass(); \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define TARN_IMPLEMENT_RUNTIMECLASS(class_name, base_name, create)                              \
  const CRuntimeClass* class_name::GetThisClass() {                                             \
    static const CRuntimeClass runtime_class{#class_name, static_cast<int>(sizeof(class_name)), \
                                             create, RUNTIME_CLASS(base_name)};                 \
    return &runtime_class;                                                                      \
  }                                                                                             \
  const CRuntimeClass* class_name::GetRuntimeClass() const {                                    \
    return GetThisClass();                                                                      \
  }

#define IMPLEMENT_DYNAMIC(class_name, base_name) \
  TARN_IMPLEMENT_RUNTIMECLASS(class_name, base_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name) \
  CObject* class_name::CreateObject() {            \
    return new class_name;                         \
  }                                                \
  TARN_IMPLEMENT_RUNTIMECLASS(class_name, base_name, &class_name::CreateObject)
