// The COM core: IUnknown and IClassFactory with their real IIDs, an owning interface pointer,
// OLE initialisation and BSTR strings.
//
// Each interface declares its IID as a static member `kIid` beside the global IID_ constant,
// so that ComPtr::As and IID_PPV_ARGS can find it without compiler extensions.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/errors.h"
#include "platform/guid.h"
#include "platform/types.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory{
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  static constexpr const IID& kIid = IID_IUnknown;

  // Answers S_OK and an added reference in *ppvObject for a supported interface, else
  // E_NOINTERFACE with *ppvObject null (E_POINTER for a null ppvObject).
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // After the three methods, so their slots stay first. Virtual so that an object that
  // deletes itself in Release destroys all of itself; protected so nobody deletes through
  // an interface pointer.
  virtual ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  static constexpr const IID& kIid = IID_IClassFactory;

  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;
};

// An owning interface pointer: releases its reference when it goes, adds one when copied.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Shares `pointer`: adds a reference of its own (use Attach to take one over instead).
  explicit ComPtr(T* pointer) : pointer_(pointer) { AddRefIfAny(); }
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) { AddRefIfAny(); }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  template <typename U>
  ComPtr(const ComPtr<U>& other) : pointer_(other.Get()) {
    AddRefIfAny();
  }
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Takes over a reference the caller holds; releases the current one.
  void Attach(T* pointer) {
    Reset();
    pointer_ = pointer;
  }
  // Hands the reference to the caller, who must release it.
  [[nodiscard]] T* Detach() { return std::exchange(pointer_, nullptr); }
  void Reset() {
    if (T* old = std::exchange(pointer_, nullptr)) old->Release();
  }

  // For out parameters: releases the current reference and answers where the callee writes
  // the new one.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &pointer_;
  }

  // Writes an added reference into an out parameter (null stays null).
  HRESULT CopyTo(T** out) const {
    if (out == nullptr) return E_POINTER;
    *out = pointer_;
    AddRefIfAny();
    return S_OK;
  }

  // QueryInterface for U into `out`.
  template <typename U>
  HRESULT As(ComPtr<U>* out) const {
    if (pointer_ == nullptr) return E_POINTER;
    return pointer_->QueryInterface(U::kIid,
                                    reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.pointer_ == b.pointer_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.pointer_ == nullptr; }

 private:
  void AddRefIfAny() const {
    if (pointer_ != nullptr) pointer_->AddRef();
  }

  T* pointer_ = nullptr;
};

// The IID and out pointer of a typed out parameter, for QueryInterface-style calls:
// `object->QueryInterface(IID_PPV_ARGS(&folder))` with `IShellFolder* folder`.
#define IID_PPV_ARGS(pp) \
  std::remove_pointer_t<std::remove_pointer_t<decltype(pp)>>::kIid, reinterpret_cast<void**>(pp)

namespace platform {

// The IUnknown of an object that implements `Interface`: QueryInterface answers IID_IUnknown,
// `Interface` and the interfaces it derives from that are named in `AlsoAnswered`; the count of
// references starts at 1 for the creator and deletes the object at 0. Derive from it as
// `class Stream final : public platform::ComObject<IStream, ISequentialStream>`.
template <typename Interface, typename... AlsoAnswered>
class ComObject : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != Interface::kIid && ((riid != AlsoAnswered::kIid) && ...))
      return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace platform

// The apartment a thread enters with CoInitializeEx.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Enters the calling thread into the apartment kind dwCoInit names: S_OK on the thread's first
// call, S_FALSE on each further one of the same kind, RPC_E_CHANGED_MODE (and nothing
// changes) when the thread is in the other kind. Every success is matched by one
// CoUninitialize; the last one takes the thread out of its apartment.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();

// CoInitializeEx(COINIT_APARTMENTTHREADED) with OLE on top, answering its result:
// RPC_E_CHANGED_MODE on a multithreaded thread. Every success is matched by one
// OleUninitialize.
HRESULT OleInitialize(LPVOID pvReserved);
void OleUninitialize();

// The class context of CoCreateInstance: this platform has in-process servers only.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// A new object of class rclsid, queried for riid into *ppv (cleared on entry). The classes are
// the platform's own (CLSID_WICImagingFactory); REGDB_E_CLASSNOTREG for any other or a
// context without CLSCTX_INPROC_SERVER, CLASS_E_NOAGGREGATION for an outer object,
// CO_E_NOTINITIALIZED on a thread that has not entered COM (CoInitializeEx).
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);

// A BSTR: UTF-16 text with its length in bytes stored just before it and a terminator after,
// so it may hold NULs. Allocated by SysAllocString(Len), freed by SysFreeString.
using BSTR = OLECHAR*;

// A copy of the terminated text; null for null or when memory runs out.
BSTR SysAllocString(const OLECHAR* psz);
// A copy of `ui` units of `strIn` (may hold NULs); null strIn leaves the text uninitialised.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// Null is ignored.
void SysFreeString(BSTR bstrString);
// Units in the string; 0 for null.
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);
