#include "module/app.h"

#include <gtest/gtest.h>

#include <thread>

#include "folder/folder.h"
#include "module/folder_factory.h"
#include "platform/shell_folder.h"

namespace RuvuvOdorazazavOD {
namespace {

TEST(AppTest, StartingInitialisesOleAndLetsTheRootsFactoryAnswer) {
  IClassFactory* factory = reinterpret_cast<IClassFactory*>(0x1);
  EXPECT_EQ(COleObjectFactory::GetClassObject(COrvikTarnEZMFCFolder::guid, IID_PPV_ARGS(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);

  ASSERT_TRUE(theApp.InitInstance());
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE) << "OLE was not initialised";
  OleUninitialize();

  ASSERT_EQ(COleObjectFactory::GetClassObject(COrvikTarnEZMFCFolder::guid, IID_PPV_ARGS(&factory)),
            S_OK);
  EXPECT_EQ(factory, &COrvikTarnEZMFCFolderFactory::factory);
  EXPECT_EQ(COrvikTarnEZMFCFolderFactory::factory.GetProgID(), u"OrvikTarnEZMFC.RootFolder");
  ComPtr<IPersist> root;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(root.ReleaseAndGetAddressOf())), S_OK);
  factory->Release();
  CLSID clsid{0x1, 0, 0, {}};
  EXPECT_EQ(root->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, COrvikTarnEZMFCFolder::guid);
}

TEST(AppTest, AThreadInAnotherApartmentMayStartTheModule) {
  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_TRUE(theApp.InitInstance());
    CoUninitialize();
  }).join();
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
