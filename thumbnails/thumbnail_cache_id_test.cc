#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "module/exports.h"
#include "platform/testing/fault_walk.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder of the test's own, made the process's (TMPDIR) while the test runs.
class ThumbnailCacheIdTest : public ::testing::Test {
 protected:
  ThumbnailCacheIdTest()
      : folder_(fs::path(::testing::TempDir()) /
                ("thumbnail_cache_id_test-" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
    if (const char* before = std::getenv("TMPDIR")) before_ = before;
    UseTemporaryFolder(folder_.string());
  }
  ~ThumbnailCacheIdTest() override {
    if (before_) {
      setenv("TMPDIR", before_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    fs::remove_all(folder_);
  }

  static void UseTemporaryFolder(const std::string& folder) { setenv("TMPDIR", folder.c_str(), 1); }
  bool FolderIsEmpty() const { return fs::is_empty(folder_); }

  const fs::path folder_;

 private:
  std::optional<std::string> before_;
};

TEST_F(ThumbnailCacheIdTest, EachIdIsFreshAndNoFileIsLeft) {
  ULONGLONG first = 0, second = 0;
  ASSERT_TRUE(CreateThumbnailCacheId(&first));
  ASSERT_TRUE(CreateThumbnailCacheId(&second));
  // The second file may take the first one's place on disk; it is still another file.
  EXPECT_NE(first, second);
  EXPECT_TRUE(FolderIsEmpty());
  EXPECT_FALSE(CreateThumbnailCacheId(nullptr));
}

TEST_F(ThumbnailCacheIdTest, ATemporaryFolderThatCannotHoldTheFileAnswersFalse) {
  const struct {
    const char* name;
    fs::path folder;
    bool exists;
  } rows[] = {
      {"missing", folder_ / "missing", false},
      // Its path and the file's braced GUID name do not fit MAX_PATH.
      {"too deep for the name", folder_ / std::string(240 - folder_.string().size(), 'd'), true},
      {"longer than MAX_PATH", folder_ / std::string(300, 'd'), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.exists) fs::create_directory(row.folder);
    UseTemporaryFolder(row.folder.string());
    ULONGLONG id = 7;
    EXPECT_FALSE(CreateThumbnailCacheId(&id));
    EXPECT_EQ(id, 7u);
    if (row.exists) {
      EXPECT_TRUE(fs::is_empty(row.folder));
    }
  }
}

TEST_F(ThumbnailCacheIdTest, AFailureAtAnyStepOfTheFileLeavesNoFileBehind) {
  ULONGLONG id = 0;
  const std::size_t faults = platform::testing::WalkFaults(
      platform::fault::Layer::kFile, EIO, [] {}, [&] { return CreateThumbnailCacheId(&id); },
      [&](bool made) {
        EXPECT_FALSE(made);
        EXPECT_TRUE(FolderIsEmpty());
        return !made;
      },
      [&](bool made) {
        EXPECT_TRUE(made);
        EXPECT_TRUE(FolderIsEmpty());
      });
  // The file's creation, its item and its property store.
  EXPECT_EQ(faults, 3u);
}

}  // namespace
