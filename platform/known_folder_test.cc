#include "platform/known_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/com_memory.h"
#include "platform/errors.h"

namespace {

std::u16string SystemFolderPath() {
  PWSTR path = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_System, 0, nullptr, &path), S_OK);
  std::u16string copy = path != nullptr ? path : u"";
  CoTaskMemFree(path);
  return copy;
}

class SystemFolderTest : public ::testing::Test {
 protected:
  ~SystemFolderTest() override {
    platform::SetSystemFolder(u"");
    unsetenv("TARN_SYSTEM_FOLDER");
  }
};

TEST_F(SystemFolderTest, SettingWinsOverEnvironmentWhichWinsOverDefault) {
  unsetenv("TARN_SYSTEM_FOLDER");
  EXPECT_EQ(SystemFolderPath(), u"Z:\\usr\\lib\\tarn\\system");
  setenv("TARN_SYSTEM_FOLDER", "/opt/tarn/system32/", 1);
  EXPECT_EQ(SystemFolderPath(), u"Z:\\opt\\tarn\\system32");
  platform::SetSystemFolder(u"Z:\\srv\\sys\\");
  EXPECT_EQ(SystemFolderPath(), u"Z:\\srv\\sys");
}

TEST_F(SystemFolderTest, UnknownFolderFailsWithNullPath) {
  const KNOWNFOLDERID other{0x12345678, 0, 0, {}};
  PWSTR path = reinterpret_cast<PWSTR>(1);
  EXPECT_EQ(SHGetKnownFolderPath(other, 0, nullptr, &path), E_INVALIDARG);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_System, 0, nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
