/*
 * Runs shell items and their property stores against real files in a temporary folder. One test
 * compares thumbnail cache ids across repeated lookups, different files and a file made anew under
 * an old name. The other walks a single item through its names, attributes and store, then removes
 * the file under it to show which answers depend on the disk.
 */
#include "platform/file_system_item.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/property_keys.h"
#include "platform/property_store.h"

namespace {

namespace fs = std::filesystem;

// The test framework builds a new fixture for each test, so each starts with an empty folder and
// leaves none behind. The process id in the name keeps test processes running side by side apart.
class FileSystemItemTest : public ::testing::Test {
 protected:
  FileSystemItemTest() { fs::create_directories(folder_); }
  ~FileSystemItemTest() override { fs::remove_all(folder_); }

  // The Windows path of a new empty file `name` in the test's folder.
  std::u16string NewFile(const std::string& name) const {
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(folder_ / name).put('x');
    return platform::PosixToWindowsPath((folder_ / name).string());
  }

  // Builds a new item and a new store on each call, so equal ids come from the file and not from a
  // shared object. It returns a value, which rules out the ASSERT macros; the null checks end it
  // with 0 instead.
  static ULONGLONG ThumbnailCacheId(const std::u16string& path) {
    ComPtr<IShellItem> item;
    EXPECT_EQ(SHCreateItemFromParsingName(path.c_str(), nullptr,
                                          IID_PPV_ARGS(item.ReleaseAndGetAddressOf())),
              S_OK);
    if (!item) return 0;
    ComPtr<IPropertyStore> store;
    EXPECT_EQ(item->BindToHandler(nullptr, BHID_PropertyStore,
                                  IID_PPV_ARGS(store.ReleaseAndGetAddressOf())),
              S_OK);
    if (!store) return 0;
    PROPVARIANT value{};
    EXPECT_EQ(store->GetValue(PKEY_ThumbnailCacheId, &value), S_OK);
    EXPECT_EQ(value.vt, VT_UI8);
    return value.uhVal;
  }

  const fs::path folder_ =
      fs::path(::testing::TempDir()) / ("file_system_item_test-" + std::to_string(getpid()));
};

TEST_F(FileSystemItemTest, TheThumbnailCacheIdIsTheSameForAFileAndAnotherForAnotherFile) {
  const std::u16string a = NewFile("a.png"), b = NewFile("b.png");
  const ULONGLONG id = ThumbnailCacheId(a);
  EXPECT_EQ(ThumbnailCacheId(a), id);
  EXPECT_NE(ThumbnailCacheId(b), id);
  // A new file under a removed one's name, where it may take its place on disk too.
  fs::remove(folder_ / "a.png");
  // If the file system gives the new file the old number, only the time of making can tell the two
  // apart.
  EXPECT_NE(ThumbnailCacheId(NewFile("a.png")), id);
}

TEST_F(FileSystemItemTest, AnItemIsNamedByItsPathAndReadOnly) {
  const std::u16string path = NewFile("notes.txt");
  ComPtr<IShellItem> item;
  ASSERT_EQ(SHCreateItemFromParsingName(path.c_str(), nullptr,
                                        IID_PPV_ARGS(item.ReleaseAndGetAddressOf())),
            S_OK);
  for (const auto& [sigdn, name] : {std::pair{SIGDN_FILESYSPATH, path},
                                    {SIGDN_DESKTOPABSOLUTEPARSING, path},
                                    {SIGDN_NORMALDISPLAY, std::u16string(u"notes.txt")}}) {
    LPWSTR text = nullptr;
    // Asserted, since the next line reads text. Each name is the caller's to free, once per round.
    ASSERT_EQ(item->GetDisplayName(sigdn, &text), S_OK);
    EXPECT_EQ(std::u16string(text), name);
    CoTaskMemFree(text);
  }
  SFGAOF attributes = 0;
  // One of the two bits asked for is missing on a plain file, hence S_FALSE with the other bit
  // still reported.
  EXPECT_EQ(item->GetAttributes(SFGAO_FILESYSTEM | SFGAO_FOLDER, &attributes), S_FALSE);
  EXPECT_EQ(attributes, SFGAO_FILESYSTEM);

  ComPtr<IPropertyStore> store;
  ASSERT_EQ(item->BindToHandler(nullptr, BHID_PropertyStore,
                                IID_PPV_ARGS(store.ReleaseAndGetAddressOf())),
            S_OK);
  PROPVARIANT value{};
  EXPECT_EQ(store->GetValue(PKEY_Size, &value), S_OK);  // a key it does not hold
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(store->SetValue(PKEY_ThumbnailCacheId, value), STG_E_ACCESSDENIED);
  void* other = nullptr;
  // The handler id decides: asking for IID_IPropertyStore does not help under another handler.
  EXPECT_EQ(item->BindToHandler(nullptr, IID_IUnknown, IID_IPropertyStore, &other), E_NOTIMPL);

  fs::remove(folder_ / "notes.txt");
  // The item outlives its file, but binding examines the path afresh and so reports the loss.
  EXPECT_EQ(item->BindToHandler(nullptr, BHID_PropertyStore,
                                IID_PPV_ARGS(store.ReleaseAndGetAddressOf())),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SHCreateItemFromParsingName(path.c_str(), nullptr,
                                        IID_PPV_ARGS(item.ReleaseAndGetAddressOf())),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

}  // namespace
