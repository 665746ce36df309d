#include "framework/ole_object_factory.h"

#include <gtest/gtest.h>

#include "framework/module_state.h"
#include "framework/testing/tree_namespace.h"
#include "platform/shell_folder.h"

namespace {

using tree_namespace::TreeFolder;

constexpr CLSID kClass{0xA1, 0xB2, 0xC3, {1, 2, 3, 4, 5, 6, 7, 8}};

// A factory of the test tree's root whose registry update answers what the test says.
class TreeFactory : public COleObjectFactory {
 public:
  explicit TreeFactory(REFCLSID clsid, BOOL registry_answer = TRUE,
                       const CRuntimeClass* runtime_class = RUNTIME_CLASS(TreeFolder))
      : COleObjectFactory(clsid, runtime_class, u"Tree.Root"), registry_answer_(registry_answer) {}

  BOOL UpdateRegistry(BOOL) override {
    ++registry_updates;
    return registry_answer_;
  }

  int registry_updates = 0;

 private:
  BOOL registry_answer_;
};

TEST(OleObjectFactoryTest, AFactoryAnswersForItsClassOnceRegistered) {
  TreeFactory factory(kClass);
  IClassFactory* found = reinterpret_cast<IClassFactory*>(0x1);
  EXPECT_EQ(COleObjectFactory::GetClassObject(kClass, IID_PPV_ARGS(&found)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(found, nullptr);

  EXPECT_TRUE(COleObjectFactory::RegisterAll());
  ASSERT_EQ(COleObjectFactory::GetClassObject(kClass, IID_PPV_ARGS(&found)), S_OK);
  EXPECT_EQ(found, &factory);
  found->Release();
  EXPECT_EQ(COleObjectFactory::GetClassObject(GUID_NULL, IID_PPV_ARGS(&found)),
            CLASS_E_CLASSNOTAVAILABLE);
}

TEST(OleObjectFactoryTest, CreateInstanceAnswersTheNewFoldersShellFolder) {
  TreeFactory factory(kClass);
  ComPtr<IPersistFolder> folder;
  ASSERT_EQ(factory.CreateInstance(nullptr, IID_PPV_ARGS(folder.ReleaseAndGetAddressOf())), S_OK);
  CLSID clsid{};
  EXPECT_EQ(folder->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, tree_namespace::kTreeClassId);

  struct Row {
    const char* name;
    IUnknown* outer;
    IID iid;
    const CRuntimeClass* runtime_class;
    HRESULT expected;
  };
  const Row rows[] = {
      {"aggregated", folder.Get(), IID_IShellFolder, RUNTIME_CLASS(TreeFolder),
       CLASS_E_NOAGGREGATION},
      {"other interface", nullptr, IID_IClassFactory, RUNTIME_CLASS(TreeFolder), E_NOINTERFACE},
      {"not a folder class", nullptr, IID_IShellFolder, RUNTIME_CLASS(CNSEItem), E_UNEXPECTED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TreeFactory other(kClass, TRUE, row.runtime_class);
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(other.CreateInstance(row.outer, row.iid, &object), row.expected);
    EXPECT_EQ(object, nullptr);
  }
}

TEST(OleObjectFactoryTest, ReferencesLocksAndObjectsKeepTheModuleInUse) {
  TreeFactory factory(kClass);
  ASSERT_TRUE(AfxOleCanExitApp());
  factory.AddRef();
  EXPECT_FALSE(AfxOleCanExitApp());
  factory.Release();
  EXPECT_TRUE(AfxOleCanExitApp());
  EXPECT_EQ(factory.Release(), 1u) << "the module's own reference stays";

  factory.LockServer(TRUE);
  EXPECT_FALSE(AfxOleCanExitApp());
  factory.LockServer(FALSE);
  EXPECT_TRUE(AfxOleCanExitApp());

  ComPtr<IShellFolder> folder;
  ASSERT_EQ(factory.CreateInstance(nullptr, IID_PPV_ARGS(folder.ReleaseAndGetAddressOf())), S_OK);
  EXPECT_FALSE(AfxOleCanExitApp());
  folder.Reset();
  EXPECT_TRUE(AfxOleCanExitApp());
}

TEST(OleObjectFactoryTest, TheRegistryUpdateSucceedsOnlyWhenEveryFactorySucceeds) {
  TreeFactory writes(kClass, TRUE);
  EXPECT_TRUE(COleObjectFactory::UpdateRegistryAll(TRUE));
  TreeFactory refuses(GUID_NULL, FALSE);
  EXPECT_FALSE(COleObjectFactory::UpdateRegistryAll(FALSE));
  EXPECT_EQ(writes.registry_updates, 2);
  EXPECT_EQ(refuses.registry_updates, 1);
}

}  // namespace
