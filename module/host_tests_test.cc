#include "module/host_tests.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/errors.h"
#include "platform/known_folder.h"
#include "platform/module.h"
#include "platform/text.h"

namespace RuvuvOdorazazavOD {
namespace {

// Each test runs as the host it names and leaves the process as it found it.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetSystemFolder(u"Z:\\usr\\lib\\tarn\\system"); }
  void TearDown() override {
    platform::SetHostExecutablePath(u"");
    platform::SetHostExecutableError(std::nullopt);
    platform::SetSystemFolder(u"");
    testing::ResetHostNameCache();
  }

  static void RunAs(const std::u16string& path) {
    platform::SetHostExecutablePath(path);
    testing::ResetHostNameCache();
  }
};

TEST_F(HostTest, ApplicationHostIsAnyHostButTheFileManagerAndTheEmulator) {
  struct Row {
    const char16_t* host;
    bool application_host;
  };
  const Row rows[] = {
      {u"C:\\Windows\\explorer.exe", false},
      {u"Z:\\elsewhere\\EXPLORER.EXE", false},
      {u"Z:\\x\\Explorer.Exe", false},
      {u"Z:\\opt\\tarn\\Tarn.Testing.ShellEmulator.exe", false},
      {u"D:\\builds\\tarn.testing.shellemulator.EXE", false},
      {u"C:\\Windows\\notepad.exe", true},
      {u"C:\\tools\\myexplorer.exe", true},
      {u"C:\\Windows\\explorer.exe.old", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.host));
    RunAs(row.host);
    bool application_host = !row.application_host;
    EXPECT_EQ(IsApplicationHost(application_host), S_OK);
    EXPECT_EQ(application_host, row.application_host);
    EXPECT_EQ(IsApplicationHost(), row.application_host);
  }
}

TEST_F(HostTest, HostNameIsUpperCasedFromTheLastBackslash) {
  RunAs(u"Z:\\opt\\Tarn\\caf\u00e9.exe");
  std::u16string name;
  EXPECT_EQ(GetHostExecutableName(name), S_OK);
  EXPECT_EQ(name, u"\\CAF\u00c9.EXE");
}

TEST_F(HostTest, HostNameIsReadOnceAndKept) {
  RunAs(u"C:\\Windows\\explorer.exe");
  EXPECT_FALSE(IsApplicationHost());
  platform::SetHostExecutablePath(u"C:\\Windows\\notepad.exe");  // without a reset
  EXPECT_FALSE(IsApplicationHost());
}

TEST_F(HostTest, UnreadableHostsAreNoApplicationAndAreAskedAgain) {
  struct Row {
    const char* name;
    std::u16string host;
    std::optional<DWORD> error;
    HRESULT expected;
  };
  const Row rows[] = {
      {"path cannot be read", u"C:\\app.exe", ERROR_ACCESS_DENIED,
       HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
      {"path too long", u"C:\\" + std::u16string(300, u'a') + u".exe", std::nullopt, E_UNEXPECTED},
      {"no backslash", u"app.exe", std::nullopt, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunAs(row.host);
    platform::SetHostExecutableError(row.error);
    bool application_host = true;
    EXPECT_EQ(IsApplicationHost(application_host), row.expected);
    EXPECT_TRUE(application_host);  // untouched
    EXPECT_FALSE(IsApplicationHost());
    bool picker_host = true;
    if (row.expected != E_FAIL) {  // a name without a backslash is still a readable path
      EXPECT_EQ(IsPickerHost(picker_host), row.expected);
    }
    EXPECT_TRUE(picker_host);
  }
  // Nothing failed was kept: a readable host now answers.
  RunAs(u"C:\\app.exe");
  platform::SetHostExecutableError(std::nullopt);
  EXPECT_TRUE(IsApplicationHost());
}

TEST_F(HostTest, PickerHostIsThePickerInTheSystemFolderOnly) {
  struct Row {
    const char16_t* host;
    bool picker_host;
  };
  const Row rows[] = {
      {u"Z:\\usr\\lib\\tarn\\system\\PickerHost.exe", true},
      {u"z:\\USR\\lib\\Tarn\\System\\pickerhost.EXE", true},
      {u"Z:\\usr\\lib\\tarn\\PickerHost.exe", false},
      {u"Z:\\usr\\lib\\tarn\\system\\sub\\PickerHost.exe", false},
      {u"Z:\\usr\\lib\\tarn\\system\\notepad.exe", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.host));
    RunAs(row.host);
    bool picker_host = !row.picker_host;
    EXPECT_EQ(IsPickerHost(picker_host), S_OK);
    EXPECT_EQ(picker_host, row.picker_host);
  }
}

TEST_F(HostTest, OwnModuleNameIsTheFileNameWithoutExtension) {
  // These tests are linked into the executable, so the host's path is this module's path.
  RunAs(u"Z:\\opt\\tarn\\0F9ED8B2-EC5D-488E-8293-637B2C6D66BE.dll");
  EXPECT_EQ(GetOwnModuleName(), u"0F9ED8B2-EC5D-488E-8293-637B2C6D66BE");
  RunAs(u"0F9ED8B2-EC5D-488E-8293-637B2C6D66BE.dll");
  EXPECT_EQ(GetOwnModuleName(), u"");
  platform::SetHostExecutableError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetOwnModuleName(), u"");
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
