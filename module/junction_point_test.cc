#include "module/junction_point.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "module/exports.h"
#include "platform/file_attributes.h"
#include "platform/path.h"
#include "platform/reparse_point.h"
#include "platform/testing/bytes.h"

namespace RuvuvOdorazazavOD {
namespace {

namespace fs = std::filesystem;

TEST(MountPointReparseData, IsLaidOutAsTheFileSystemReadsIt) {
  const std::optional<std::vector<BYTE>> data = MountPointReparseData(u"\\??\\Z:\\t");
  ASSERT_TRUE(data.has_value());
  ASSERT_EQ(data->size(), MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  const std::vector<BYTE> expected = platform::testing::Join({
      {0x03, 0x00, 0x00, 0xA0, 0x1C, 0x00, 0x00, 0x00},  // tag, data length 2 * 8 + 12, reserved
      {0x00, 0x00, 0x10, 0x00, 0x12, 0x00, 0x00, 0x00},  // substitute name 0, 16; print name 18, 0
      {'\\', 0, '?', 0, '?', 0, '\\', 0, 'Z', 0, ':', 0, '\\', 0, 't', 0},  // "\??\Z:\t"
      {0, 0, 0, 0},  // its terminator, the empty print name
  });
  EXPECT_TRUE(platform::testing::SameBytes(expected, std::span(*data).first(expected.size())));
  EXPECT_TRUE(
      std::all_of(data->begin() + expected.size(), data->end(), [](BYTE b) { return b == 0; }));
}

TEST(MountPointReparseData, ATargetBeyondTheBufferHasNone) {
  // 8 bytes of header and 12 of lengths and terminators leave room for 8182 characters.
  EXPECT_TRUE(MountPointReparseData(std::u16string(8182, u'a')).has_value());
  EXPECT_FALSE(MountPointReparseData(std::u16string(8183, u'a')).has_value());
  EXPECT_FALSE(MountPointReparseData(std::u16string(40'000, u'a')).has_value());  // 16-bit lengths
  EXPECT_FALSE(MountPointReparseData(u"").has_value());
}

// A scratch folder with a target folder holding one file, an empty folder to become a
// junction, and the current directory moved there for the test.
class JunctionPointTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("junction_point_test-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "target");
    fs::create_directories(root_ / "junction");
    std::ofstream(root_ / "target" / "inside.txt") << "seen through the junction";
    saved_directory_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(saved_directory_);
    fs::remove_all(root_);
  }

  // The Windows form of a path below the scratch folder.
  std::u16string Path(const std::string& name) const {
    return platform::PosixToWindowsPath((root_ / name).string());
  }
  bool LeadsToTarget(const std::string& name) const {
    return fs::exists(root_ / name / "inside.txt");
  }

  fs::path root_;
  fs::path saved_directory_;
};

TEST_F(JunctionPointTest, TheFolderLeadsToTheTargetUntilRemoved) {
  const std::u16string junction = Path("junction"), target = Path("target");
  ASSERT_TRUE(CreateJunctionPoint(junction.c_str(), target.c_str()));
  EXPECT_TRUE(LeadsToTarget("junction"));
  EXPECT_EQ(GetFileAttributesW(junction.c_str()),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(fs::read_symlink(root_ / "junction"), root_ / "target");

  ASSERT_TRUE(DeleteJunctionPoint(junction.c_str()));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / "junction")));
  EXPECT_TRUE(fs::is_empty(root_ / "junction"));
  EXPECT_TRUE(fs::exists(root_ / "target" / "inside.txt"));  // the target keeps what it held
  EXPECT_EQ(GetFileAttributesW(junction.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(DeleteJunctionPoint(junction.c_str()));  // a folder without one
}

TEST_F(JunctionPointTest, ARelativeTargetIsResolvedAgainstTheCurrentFolder) {
  const std::u16string junction = Path("junction");
  ASSERT_TRUE(CreateJunctionPoint(junction.c_str(), u"target"));
  EXPECT_EQ(fs::read_symlink(root_ / "junction"), root_ / "target");
  EXPECT_TRUE(LeadsToTarget("junction"));
}

TEST_F(JunctionPointTest, ATargetInNtFormIsStoredAsGivenEvenWhereNothingIs) {
  const std::u16string junction = Path("junction");
  const std::u16string target = u"\\??\\" + Path("nowhere");
  ASSERT_TRUE(CreateJunctionPoint(junction.c_str(), target.c_str()));
  EXPECT_EQ(fs::read_symlink(root_ / "junction"), root_ / "nowhere");
  EXPECT_EQ(GetFileAttributesW(junction.c_str()),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_TRUE(DeleteJunctionPoint(junction.c_str()));
}

TEST_F(JunctionPointTest, EveryFailureAnswersFalseAndChangesNothing) {
  fs::create_directories(root_ / "full");
  std::ofstream(root_ / "full" / "kept.txt") << "kept";
  std::ofstream(root_ / "file.txt") << "a file";
  const std::u16string junction = Path("junction"), target = Path("target");
  const std::u16string missing = Path("missing"), full = Path("full"), file = Path("file.txt");
  const std::u16string long_target = Path(std::string(2100, 'x'));
  const std::u16string long_nt_target = u"\\??\\Z:\\" + std::u16string(8200, u'x');
  const struct {
    const char* name;
    const char16_t* junction;
    const char16_t* target;
  } rows[] = {
      {"no junction", nullptr, target.c_str()},
      {"no target", junction.c_str(), nullptr},
      {"an empty junction name", u"", target.c_str()},
      {"an empty target", junction.c_str(), u""},
      {"a relative target that does not exist", junction.c_str(), u"missing"},
      {"a target that does not exist", junction.c_str(), missing.c_str()},
      {"a target of 2048 characters or more", junction.c_str(), long_target.c_str()},
      {"an NT target beyond the reparse buffer", junction.c_str(), long_nt_target.c_str()},
      {"a junction folder that does not exist", missing.c_str(), target.c_str()},
      {"a junction folder that is not empty", full.c_str(), target.c_str()},
      {"a junction that is a file", file.c_str(), target.c_str()},
      {"a junction on a drive with no place here", u"C:\\junction", target.c_str()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(CreateJunctionPoint(row.junction, row.target));
  }
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / "junction")));
  EXPECT_TRUE(fs::is_empty(root_ / "junction"));
  EXPECT_TRUE(fs::exists(root_ / "full" / "kept.txt"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "file.txt")));

  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"", missing.c_str(),
                               file.c_str(), full.c_str(), junction.c_str()}) {
    EXPECT_FALSE(DeleteJunctionPoint(name));
  }
  EXPECT_TRUE(fs::exists(root_ / "full" / "kept.txt"));
}

TEST_F(JunctionPointTest, AFolderOutOfReachAnswersFalse) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may change every folder";
  fs::create_directories(root_ / "locked" / "junction");
  fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const std::u16string junction = Path("locked/junction"), target = Path("target");
  EXPECT_FALSE(CreateJunctionPoint(junction.c_str(), target.c_str()));
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / "locked" / "junction")));
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
