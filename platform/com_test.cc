#include "platform/com.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// What a counted object reports about itself, kept outside it so it can be read after the end.
struct Tally {
  ULONG references = 1;
  bool destroyed = false;
};

// A counted object that knows IUnknown and IClassFactory.
class CountedFactory final : public IClassFactory {
 public:
  explicit CountedFactory(Tally& tally) : tally_(tally) {}

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppvObject = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++tally_.references; }
  ULONG Release() override {
    ULONG left = --tally_.references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~CountedFactory() override { tally_.destroyed = true; }

  Tally& tally_;
};

TEST(ComPtr, OwnsOneReferenceAndCopiesAddOne) {
  Tally tally;
  auto* object = new CountedFactory(tally);
  {
    ComPtr<IClassFactory> owner;
    owner.Attach(object);  // takes over the creation reference
    EXPECT_EQ(tally.references, 1u);
    ComPtr<IClassFactory> copy = owner;
    EXPECT_EQ(tally.references, 2u);
    ComPtr<IUnknown> base = copy;
    EXPECT_EQ(tally.references, 3u);
    ComPtr<IClassFactory> moved = std::move(copy);
    EXPECT_EQ(tally.references, 3u);
    EXPECT_FALSE(copy);
    base = nullptr;
    EXPECT_EQ(tally.references, 2u);
  }
  EXPECT_TRUE(tally.destroyed);
}

TEST(ComPtr, OutParametersAndQueryInterface) {
  Tally tally;
  ComPtr<IUnknown> unknown;
  *unknown.ReleaseAndGetAddressOf() = new CountedFactory(tally);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(unknown.As(&factory), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);

  IClassFactory* raw = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_PPV_ARGS(&raw)), S_OK);
  ComPtr<IClassFactory> taken;
  taken.Attach(raw);
  EXPECT_EQ(taken, factory);

  IClassFactory* handed_out = nullptr;
  EXPECT_EQ(factory.CopyTo(&handed_out), S_OK);
  handed_out->Release();

  IClassFactory* detached = factory.Detach();
  EXPECT_EQ(factory, nullptr);
  detached->Release();
  unknown.Reset();
  EXPECT_FALSE(tally.destroyed);
  taken.Reset();
  EXPECT_TRUE(tally.destroyed);
}

TEST(Ole, SecondInitialisationOnAThreadAnswersFalse) {
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  std::thread([] {
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    OleUninitialize();
  }).join();
  OleUninitialize();
  OleUninitialize();
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  OleUninitialize();
}

TEST(Ole, AMultithreadedThreadKeepsItsApartment) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(OleInitialize(nullptr), S_OK) << "the thread left its apartment";
    OleUninitialize();
  }).join();
}

TEST(Bstr, KeepsItsLengthAndEmbeddedNuls) {
  BSTR text = SysAllocStringLen(u"a\0b", 3);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(SysStringByteLen(text), 6u);
  EXPECT_EQ(text[3], u'\0');
  SysFreeString(text);

  BSTR empty = SysAllocString(u"");
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

}  // namespace
