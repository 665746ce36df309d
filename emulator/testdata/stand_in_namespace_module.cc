// A namespace module for the program's tests: it serves the fake namespace of
// fake_namespace.h for whatever class it is asked for. Like the real module it decides by its
// host's executable whether its files are file-system items (they are in applications, not in
// the file manager or the test shell emulator), so the host the emulator announces shows.
#include <string>

#include "emulator/testdata/fake_namespace.h"
#include "platform/export.h"
#include "platform/module.h"

namespace {

using emulator::fake::File;
using emulator::fake::Folder;
using emulator::fake::Node;

bool IsApplicationHost() {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string host(path, length);
  return !host.ends_with(u"\\explorer.exe") && !host.ends_with(u"\\Tarn.Testing.ShellEmulator.exe");
}

Node MakeNamespace() {
  Node offline = Folder(u"offline");
  offline.failure = u"The data source is not reachable.";
  Node root = Folder(u"<root>", {Folder(u"docs", {File(u"a.txt"), Folder(u"empty")}),
                                 File(u"read me.txt"), offline,
                                 Folder(u"R\u00e9sum\u00e9 2024", {File(u"caf\u00e9.txt")})});
  if (IsApplicationHost()) {
    for (Node& child : root.children) child.attributes |= SFGAO_FILESYSTEM;
  }
  return root;
}

class ClassFactory : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }  // a static object
  ULONG Release() override { return 1; }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    static Node root = MakeNamespace();
    return emulator::fake::MakeFolder(root, u"Z:\\srv\\workspace")->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

extern "C" TARN_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID riid, void** ppv) {
  static ClassFactory factory;
  return factory.QueryInterface(riid, ppv);
}
