// NamespaceTest: a fixture for the tests of the folder and file items. Each test runs with the
// recording server as the service, a stopped clock, the file manager as its host, and a
// workspace location of its own, so that process-wide memories (failure memory, word lists,
// localized strings) of one test never meet another's.
//
//   const auto root = MakeRoot();
//   const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
//   server_->answers().children = {FileRecord(u"a.txt")};
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "framework/dialog_word_lists.h"
#include "folder/folder.h"
#include "folder/picker_gate.h"
#include "module/host_tests.h"
#include "platform/clock.h"
#include "platform/known_folder.h"
#include "platform/module.h"
#include "platform/shell_types.h"
#include "platform/text.h"
#include "server/testing/recording_server.h"

namespace RuvuvOdorazazavOD::testing {

// The folder's private operations, for the tests that prove them.
struct FolderInternals {
  static void GetPath(const COrvikTarnEZMFCFolder& folder, CString& path, const CString& child) {
    folder.GetPath(path, child);
  }
  static void ProcessFailedInvokeResult(COrvikTarnEZMFCFolder& folder, const InvokeResult& r) {
    folder.ProcessFailedInvokeResult(r);
  }
  static HRESULT GetCurrentStatus(const COrvikTarnEZMFCFolder& folder) {
    return folder.GetCurrentStatus();
  }
  static std::u16string GetCurrentErrorText(const COrvikTarnEZMFCFolder& folder) {
    return folder.GetCurrentErrorText();
  }
  static void SetEmptyText(COrvikTarnEZMFCFolder& folder) { folder.SetEmptyText(); }
  // The change watcher of the folder's most recent shell view; null for none.
  static const CChangeNotifyApp* ViewObject(const COrvikTarnEZMFCFolder& folder) {
    return folder.view_object_.get();
  }
};

inline constexpr char16_t kExplorerHost[] = u"C:\\Windows\\explorer.exe";
inline constexpr char16_t kApplicationHost[] = u"C:\\Program Files\\Editor\\editor.exe";
inline constexpr char16_t kEmulatorHost[] = u"Z:\\opt\\tarn\\Tarn.Testing.ShellEmulator.exe";
inline constexpr char16_t kSystemFolder[] = u"Z:\\usr\\lib\\tarn\\system";
inline constexpr char16_t kPickerHost[] = u"Z:\\usr\\lib\\tarn\\system\\PickerHost.exe";

// A folder record with both ids and the capability bits, as the service sends one.
inline ITEMDATA FolderRecord(std::u16string name, DWORD attributes = SFGAO_FOLDER | 0x37) {
  return ITEMDATA(false, attributes, u"id-" + name, name, u"tarn-" + name, 0, 0);
}
inline ITEMDATA FileRecord(std::u16string name, DWORD attributes = 0x37) {
  return ITEMDATA(false, attributes, u"id-" + name, name, u"tarn-" + name, 0, 0);
}

// The ID the shell gives a namespace junction on the desktop: a 20-byte regitem naming the
// class id, which never decodes as one of our items.
inline std::vector<BYTE> RootJunctionIDList() {
  std::vector<BYTE> list(0x14 + 2, 0x00);
  list[0] = 0x14;
  list[2] = 0x1F;
  list[3] = 0x50;
  const GUID clsid = COrvikTarnEZMFCFolder::guid;
  std::memcpy(&list[4], &clsid, sizeof clsid);
  return list;
}

class NamespaceTest : public ::testing::Test {
 protected:
  NamespaceTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    workspace_ = u"Z:\\ws\\" + platform::Utf8ToUtf16(info->test_suite_name()) + u"\\" +
                 platform::Utf8ToUtf16(info->name());
    server_->answers().workspace_location = workspace_;
    platform::SetSystemFolder(kSystemFolder);
    RunAs(kExplorerHost);
  }

  ~NamespaceTest() override {
    platform::SetHostExecutablePath(u"");
    platform::SetHostExecutableError(std::nullopt);
    platform::SetSystemFolder(u"");
    ResetHostNameCache();
    ResetPickerGate();
    ResetDialogWordLists();
    ResetLocalizedStrings();
  }

  static void RunAs(const std::u16string& host) {
    platform::SetHostExecutablePath(host);
    ResetHostNameCache();
    ResetPickerGate();
  }

  // The namespace root, placed below the desktop as the shell places it.
  static std::unique_ptr<COrvikTarnEZMFCFolder> MakeRoot() {
    std::unique_ptr<COrvikTarnEZMFCFolder> folder(new COrvikTarnEZMFCFolder());
    const std::vector<BYTE> junction = RootJunctionIDList();
    EXPECT_EQ(folder->InitializeRoot(reinterpret_cast<PCIDLIST_ABSOLUTE>(junction.data())), S_OK);
    return folder;
  }

  static std::unique_ptr<COrvikTarnEZMFCFolder> MakeFolder(CNSEFolder& parent,
                                                           const ITEMDATA& record) {
    std::unique_ptr<COrvikTarnEZMFCFolder> folder(new COrvikTarnEZMFCFolder(record));
    folder->SetParent(&parent);
    return folder;
  }

  static std::unique_ptr<COrvikTarnEZMFCFile> MakeFile(CNSEFolder& parent, const ITEMDATA& record) {
    std::unique_ptr<COrvikTarnEZMFCFile> file(new COrvikTarnEZMFCFile(record));
    file->SetParent(&parent);
    return file;
  }

  ScopedRecordingServer server_;
  platform::ScopedTestClock clock_;
  std::u16string workspace_;  // the service's workspace location for this test
};

}  // namespace RuvuvOdorazazavOD::testing
