#include "emulator/host_identity.h"

#include <gtest/gtest.h>

#include "platform/known_folder.h"
#include "platform/module.h"

namespace emulator {
namespace {

TEST(HostIdentity, EachHostHasItsExecutable) {
  struct Row {
    HostKind host;
    std::u16string expected;
  };
  const Row rows[] = {
      {HostKind::kShellEmulator, u"Z:\\opt\\tarn\\bin\\Tarn.Testing.ShellEmulator.exe"},
      {HostKind::kExplorer, u"Z:\\usr\\lib\\tarn\\explorer.exe"},
      {HostKind::kApplication, u"Z:\\usr\\lib\\tarn\\system\\notepad.exe"},
      {HostKind::kPicker, u"Z:\\usr\\lib\\tarn\\system\\PickerHost.exe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.host));
    EXPECT_EQ(HostExecutablePath(row.host, u"Z:\\opt\\tarn\\bin\\tarn-shell-emulator",
                                 u"Z:\\usr\\lib\\tarn\\system"),
              row.expected);
  }
}

TEST(HostIdentity, AnnouncedHostIsWhatModulesSee) {
  platform::SetSystemFolder(u"Z:\\srv\\system");
  AnnounceHost(HostKind::kPicker);
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path, length), u"Z:\\srv\\system\\PickerHost.exe");

  AnnounceHost(HostKind::kShellEmulator);  // beside the real executable, whatever was announced
  length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string announced(path, length);
  EXPECT_TRUE(announced.ends_with(u"\\Tarn.Testing.ShellEmulator.exe"));
  EXPECT_TRUE(announced.starts_with(u"Z:\\"));
  EXPECT_EQ(announced.find(u"system"), std::u16string::npos);

  platform::SetHostExecutablePath({});
  platform::SetSystemFolder({});
}

}  // namespace
}  // namespace emulator
