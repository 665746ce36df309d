// The module as a host sees it: a file loaded with dlopen from a scratch directory under the
// name the test gives it, reached only through its exports and the shell interfaces.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/exceptions.h"
#include "platform/errors.h"
#include "platform/guid.h"
#include "platform/query_info.h"
#include "platform/shell_folder.h"
#include "platform/testing/bytes.h"
#include "platform/testing/shell_folder_calls.h"
#include "platform/text.h"
#include "server/testing/recording_server.h"

namespace {

using platform::testing::AsIdList;
using platform::testing::DisplayNameOf;
using platform::testing::EnumeratedIds;
using platform::testing::IdListBytes;
using RuvuvOdorazazavOD::ITEMDATA;
using RuvuvOdorazazavOD::testing::FormatIDList;
using RuvuvOdorazazavOD::testing::RecordingServer;
using Bytes = std::vector<BYTE>;

const GUID kNamespace = *platform::ParseGuid(platform::Utf8ToUtf16(TARN_NAMESPACE_GUID));
const std::string kGuidFileName = std::string(TARN_NAMESPACE_GUID) + ".so";

// The ID the shell gives the namespace's junction on the desktop: a regitem with its class id.
Bytes JunctionIdList() {
  Bytes list{0x14, 0x00, 0x1F, 0x50};
  BYTE clsid[16];
  platform::GuidToBytes(kNamespace, clsid);
  list.insert(list.end(), clsid, clsid + 16);
  list.insert(list.end(), {0x00, 0x00});
  return list;
}

// A copy of a built module under `file_name` in a directory of its own, loaded until the
// object goes; a copy, not a link, so that each load is a module of its own.
class LoadedModule {
 public:
  LoadedModule(const char* built_module, const std::string& file_name) {
    char scratch[] = "/tmp/tarn-module-XXXXXX";
    directory_ = mkdtemp(scratch);
    const std::filesystem::path path = directory_ / file_name;
    std::filesystem::copy_file(built_module, path);
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle_, nullptr) << dlerror();
  }
  ~LoadedModule() {
    if (handle_ != nullptr) dlclose(handle_);
    std::filesystem::remove_all(directory_);
  }

  template <typename Function>
  Function* Export(const char* name) const {
    auto* function = reinterpret_cast<Function*>(dlsym(handle_, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }

  HRESULT GetClassObject(REFCLSID clsid, IClassFactory** factory) const {
    using Function = HRESULT(REFCLSID, REFIID, void**);
    return Export<Function>("DllGetClassObject")(clsid, IID_PPV_ARGS(factory));
  }
  HRESULT CanUnloadNow() const { return Export<HRESULT()>("DllCanUnloadNow")(); }

  // The namespace's root as the shell makes it: created by the factory, placed on the desktop.
  ComPtr<IShellFolder> Root() const {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(GetClassObject(kNamespace, factory.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IShellFolder> root;
    if (!factory) return root;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(root.ReleaseAndGetAddressOf())), S_OK);
    ComPtr<IPersistFolder> persist;
    EXPECT_EQ(root.As(&persist), S_OK);
    const Bytes junction = JunctionIdList();
    EXPECT_EQ(persist->Initialize(AsIdList(junction)), S_OK);
    return root;
  }

 private:
  std::filesystem::path directory_;
  void* handle_ = nullptr;
};

TEST(ModuleLoadTest, TheFileNameSpellsTheClassIdTheModuleServes) {
  struct Row {
    std::string file_name;
    GUID served;
    GUID refused;
  };
  const Row rows[] = {
      {kGuidFileName, kNamespace, GUID_NULL},
      {"Tarn.Applications.Namespace.so", GUID_NULL, kNamespace},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file_name);
    LoadedModule module(TARN_NAMESPACE_MODULE, row.file_name);
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(module.GetClassObject(row.served, factory.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(factory);
    IClassFactory* refused = reinterpret_cast<IClassFactory*>(0x1);
    EXPECT_EQ(module.GetClassObject(row.refused, &refused), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(refused, nullptr);
  }
}

TEST(ModuleLoadTest, TheModuleRegistersNothingItself) {
  LoadedModule module(TARN_NAMESPACE_MODULE, kGuidFileName);
  EXPECT_EQ(module.Export<HRESULT()>("DllRegisterServer")(), MakeHresult(0x80040201));
  EXPECT_EQ(module.Export<HRESULT()>("DllUnregisterServer")(), MakeHresult(0x80040201));
}

TEST(ModuleLoadTest, CachedValuesLiveTenMinutesUntilTheLifetimeIsSet) {
  LoadedModule module(TARN_NAMESPACE_MODULE, kGuidFileName);
  auto* get = module.Export<double()>("_Z31GetGetDetailsExMapEntryLifetimev");
  auto* set = module.Export<void(double)>("_Z31SetGetDetailsExMapEntryLifetimed");
  EXPECT_EQ(get(), 600.0);
  set(0.0);
  EXPECT_EQ(get(), 0.0);
}

TEST(ModuleLoadTest, DisplayNamesAreParsedByTheHost) {
  LoadedModule module(TARN_NAMESPACE_MODULE, kGuidFileName);
  using Function = HRESULT(PCWSTR, IBindCtx*, PIDLIST_ABSOLUTE*, SFGAOF, SFGAOF*);
  PIDLIST_ABSOLUTE list = reinterpret_cast<PIDLIST_ABSOLUTE>(0x1);
  // This host parses no names, as the platform answers for a host without a desktop.
  EXPECT_EQ(module.Export<Function>("ParseDisplayName")(u"Z:\\srv", nullptr, &list, 0, nullptr),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(list, nullptr);
}

TEST(ModuleLoadTest, TheModuleStaysWhileAnyOfItsObjectsOrLocksLives) {
  LoadedModule module(TARN_NAMESPACE_MODULE, kGuidFileName);
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(module.GetClassObject(kNamespace, factory.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  ComPtr<IShellFolder> root;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(root.ReleaseAndGetAddressOf())), S_OK);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  root.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);  // the lock
  ASSERT_EQ(module.GetClassObject(kNamespace, factory.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST(ModuleLoadTest, WithoutItsServiceTheNamespaceIsEmpty) {
  LoadedModule module(TARN_NAMESPACE_MODULE, kGuidFileName);
  ComPtr<IShellFolder> root = module.Root();
  ASSERT_TRUE(root);
  EXPECT_TRUE(EnumeratedIds(root.Get()).empty());
}

// The module built with the service's test double, which the host reaches by its export.
class BrowseTest : public ::testing::Test {
 protected:
  BrowseTest()
      : module_(TARN_RECORDING_MODULE, kGuidFileName),
        server_(*module_.Export<RecordingServer*()>("TarnRecordingServer")()) {}

  static ITEMDATA Item(const char16_t* name, DWORD attributes) {
    return ITEMDATA(false, attributes, std::u16string(u"id:") + name, name,
                    std::u16string(u"tarn:") + name, 0, 0);
  }

  LoadedModule module_;
  RecordingServer& server_;
};

TEST_F(BrowseTest, TheShellEnumeratesTheRootAndBindsIntoItsFolders) {
  server_.answers().workspace_location = u"Z:\\srv\\ws";
  server_.answers().children = {Item(u"docs", SFGAO_FOLDER | SFGAO_CANRENAME),
                                Item(u"a.txt", SFGAO_CANCOPY)};
  ComPtr<IShellFolder> root = module_.Root();
  ASSERT_TRUE(root);
  const std::vector<Bytes> ids = EnumeratedIds(root.Get());
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(DisplayNameOf(root.Get(), ids[0], SHGDN_INFOLDER), u"docs");
  EXPECT_EQ(DisplayNameOf(root.Get(), ids[1], SHGDN_INFOLDER), u"a.txt");
  EXPECT_EQ(DisplayNameOf(root.Get(), ids[1], SHGDN_FORPARSING), u"Z:\\srv\\ws\\a.txt");
  PCUITEMID_CHILD docs[] = {AsIdList(ids[0])};
  SFGAOF attributes = SFGAO_FOLDER | SFGAO_CANRENAME | SFGAO_CANCOPY;
  EXPECT_EQ(root->GetAttributesOf(1, docs, &attributes), S_OK);
  EXPECT_EQ(attributes, SFGAO_FOLDER | SFGAO_CANRENAME);

  const Bytes junction = JunctionIdList();
  std::vector<RecordingServer::Call> listings = server_.CallsTo("GetChildren");
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0].arguments[1], FormatIDList(AsIdList(junction)));
  EXPECT_EQ(listings[0].arguments[2], "0x60");

  server_.answers().children = {Item(u"b.txt", SFGAO_CANCOPY)};
  ComPtr<IShellFolder> below;
  ASSERT_EQ(
      root->BindToObject(AsIdList(ids[0]), nullptr, IID_PPV_ARGS(below.ReleaseAndGetAddressOf())),
      S_OK);
  const std::vector<Bytes> below_ids = EnumeratedIds(below.Get());
  ASSERT_EQ(below_ids.size(), 1u);
  EXPECT_EQ(DisplayNameOf(below.Get(), below_ids[0], SHGDN_FORPARSING),
            u"Z:\\srv\\ws\\docs\\b.txt");
  listings = server_.CallsTo("GetChildren");
  ASSERT_EQ(listings.size(), 2u);
  Bytes docs_list = junction;
  docs_list.insert(docs_list.end() - 2, ids[0].begin(), ids[0].end() - 2);
  EXPECT_EQ(listings[1].arguments[1], FormatIDList(AsIdList(docs_list)));
}

TEST_F(BrowseTest, ATypedNameIsResolvedByTheService) {
  server_.answers().child = Item(u"docs", SFGAO_FOLDER);
  ComPtr<IShellFolder> root = module_.Root();
  ASSERT_TRUE(root);
  std::u16string name = u"docs";
  ULONG eaten = 0;
  PIDLIST_RELATIVE id = nullptr;
  SFGAOF attributes = SFGAO_FOLDER;
  ASSERT_EQ(root->ParseDisplayName(nullptr, nullptr, name.data(), &eaten, &id, &attributes), S_OK);
  const Bytes docs = IdListBytes(id);
  ILFree(id);
  EXPECT_EQ(DisplayNameOf(root.Get(), docs, SHGDN_INFOLDER), u"docs");
  EXPECT_EQ(attributes, SFGAO_FOLDER);
  const std::vector<RecordingServer::Call> lookups = server_.CallsTo("GetChildFromDisplayName");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].arguments[2], "docs");
  EXPECT_EQ(server_.CallsTo("OnNewItemPidls").size(), 1u);

  server_.Fail("GetChildFromDisplayName", E_FAIL);
  id = reinterpret_cast<PIDLIST_RELATIVE>(0x1);
  EXPECT_EQ(root->ParseDisplayName(nullptr, nullptr, name.data(), &eaten, &id, nullptr),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(id, nullptr);
}

TEST_F(BrowseTest, ADamagedChildIdBindsToNothing) {
  server_.answers().children = {Item(u"docs", SFGAO_FOLDER)};
  ComPtr<IShellFolder> root = module_.Root();
  ASSERT_TRUE(root);
  const std::vector<Bytes> ids = EnumeratedIds(root.Get());
  ASSERT_EQ(ids.size(), 1u);
  const std::size_t calls = server_.calls().size();

  Bytes foreign = ids[0];
  foreign[4] ^= 0xFF;  // the format GUID's first byte
  Bytes old_version = ids[0];
  old_version[20] = 6;
  for (const Bytes& id : {foreign, old_version}) {
    void* bound = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(root->BindToObject(AsIdList(id), nullptr, IID_IShellFolder, &bound), E_INVALIDARG);
    EXPECT_EQ(bound, nullptr);
  }
  // The ID cut at every length: only cutting the padding after the payload leaves an ID.
  const std::size_t cb = ids[0][0] | ids[0][1] << 8;
  for (std::size_t length = 2; length < cb; ++length) {
    SCOPED_TRACE(length);
    Bytes cut(ids[0].begin(), ids[0].begin() + length);
    cut[0] = static_cast<BYTE>(length);
    cut[1] = static_cast<BYTE>(length >> 8);
    cut.insert(cut.end(), {0x00, 0x00});
    ComPtr<IShellFolder> bound;
    const HRESULT hr =
        root->BindToObject(AsIdList(cut), nullptr, IID_PPV_ARGS(bound.ReleaseAndGetAddressOf()));
    if (length + 3 < cb) {
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_FALSE(bound);
    } else {
      EXPECT_TRUE(hr == E_INVALIDARG || hr == S_OK) << hr;
    }
  }
  EXPECT_EQ(server_.calls().size(), calls) << "a damaged ID reached the service";
}

TEST_F(BrowseTest, APeerThatThrowsGivesFailureCodesAndLeavesNothingAlive) {
  server_.answers().workspace_location = u"Z:\\srv\\ws";
  server_.answers().children = {Item(u"a.txt", SFGAO_CANCOPY)};
  server_.answers().tool_tip = u"a tip";
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(module_.GetClassObject(kNamespace, factory.ReleaseAndGetAddressOf()), S_OK);
  Bytes file;
  {
    const std::vector<Bytes> ids = EnumeratedIds(module_.Root().Get());
    ASSERT_EQ(ids.size(), 1u);
    file = ids[0];
  }
  PCUITEMID_CHILD items[] = {AsIdList(file)};

  const struct Raise {
    const char* name;
    std::function<void()> raise;
    HRESULT expected;
  } raises[] = {
      {"a failed allocation", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"the framework's memory exception", [] { AfxThrowMemoryException(); }, E_OUTOFMEMORY},
      {"an OLE exception", [] { AfxThrowOleException(E_ACCESSDENIED); }, E_ACCESSDENIED},
      {"anything else", [] { throw std::runtime_error("peer lost"); }, E_FAIL},
  };
  // Each shell-facing method and the service operation it is the first to reach for a new root.
  const struct Call {
    const char* name;
    const char* operation;
    std::function<HRESULT(IShellFolder*)> call;
  } calls[] = {
      {"creating the root", "GetLocalizedNSEString",
       [&](IShellFolder*) {
         void* root = reinterpret_cast<void*>(0x1);
         const HRESULT hr = factory->CreateInstance(nullptr, IID_IShellFolder, &root);
         EXPECT_EQ(root, nullptr);
         return hr;
       }},
      {"a parsing name", "GetWorkspaceLocation",
       [&](IShellFolder* root) {
         STRRET name;
         const HRESULT hr = root->GetDisplayNameOf(items[0], SHGDN_FORPARSING, &name);
         EXPECT_EQ(name.pOleStr, nullptr);
         return hr;
       }},
      {"an info tip", "GetToolTip",
       [&](IShellFolder* root) {
         ComPtr<IQueryInfo> info;
         EXPECT_EQ(root->GetUIObjectOf(nullptr, 1, items, IID_IQueryInfo, nullptr,
                                       reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())),
                   S_OK);
         if (!info) return S_OK;
         PWSTR tip = reinterpret_cast<PWSTR>(0x1);
         const HRESULT hr = info->GetInfoTip(0, &tip);
         EXPECT_EQ(tip, nullptr);
         return hr;
       }},
  };
  for (const Call& call : calls) {
    for (const Raise& raise : raises) {
      SCOPED_TRACE(std::string(call.name) + ", " + raise.name);
      const ComPtr<IShellFolder> root = module_.Root();
      ASSERT_TRUE(root);
      const std::size_t reached = server_.CallsTo(call.operation).size();
      server_.Throw(call.operation, raise.raise);
      EXPECT_EQ(call.call(root.Get()), raise.expected);
      server_.Throw(call.operation, nullptr);
      EXPECT_EQ(server_.CallsTo(call.operation).size(), reached + 1) << "the peer was not reached";
    }
  }

  // The module goes on answering, and no object it handed out outlives its references.
  if (const ComPtr<IShellFolder> root = module_.Root()) {
    EXPECT_EQ(DisplayNameOf(root.Get(), file, SHGDN_FORPARSING), u"Z:\\srv\\ws\\a.txt");
  }
  factory.Reset();
  EXPECT_EQ(module_.CanUnloadNow(), S_OK);
}

}  // namespace
