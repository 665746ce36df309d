#include "platform/path.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(PosixMapping, WindowsPathsOnDriveZ) {
  struct Row {
    const char16_t* windows;
    std::optional<std::string> posix;
  } rows[] = {
      {u"Z:\\srv\\ws\\a\\b.txt", "/srv/ws/a/b.txt"},
      {u"z:\\srv", "/srv"},
      {u"Z:", "/"},
      {u"Z:\\", "/"},
      {u"\\srv\\ws", "/srv/ws"},  // rooted without a drive: on Z:
      {u"Z:/srv/mixed\\seps", "/srv/mixed/seps"},
      {u"a\\b", "a/b"},  // relative to the working directory
      {u"C:\\Windows", std::nullopt},
      {u"Z:relative", std::nullopt},
      {u"\\\\server\\share", std::nullopt},
      {u"\\\\?\\Z:\\srv", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.windows));
    EXPECT_EQ(platform::WindowsToPosixPath(row.windows), row.posix);
  }
}

TEST(PosixMapping, PosixPathsGainDriveZ) {
  EXPECT_EQ(platform::PosixToWindowsPath("/srv/ws/a\xC3\xA9.txt"), u"Z:\\srv\\ws\\a\u00e9.txt");
  EXPECT_EQ(platform::PosixToWindowsPath("/"), u"Z:\\");
  EXPECT_EQ(platform::PosixToWindowsPath("a/b"), u"a\\b");
  EXPECT_EQ(platform::WindowsToPosixPath(platform::PosixToWindowsPath("/srv/x")), "/srv/x");
}

}  // namespace
