/*
 * Takes MetadataDb's pool through a failed allocation: the session whose connection cannot be put
 * back still ends, and the database must lease a working one afterwards.
 */
#include "service/store/metadata_db.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/testing/failing_allocation.h"

namespace service {
namespace {

namespace fs = std::filesystem;

TEST(MetadataDbTest, ASessionThePoolHasNoRoomForClosesItsConnection) {
  std::string pattern = fs::temp_directory_path() / "tarn-metadata-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path scratch = pattern;
  {
    Result<std::unique_ptr<MetadataDb>> db =
        MetadataDb::Open(scratch / "metadata.sqlite", std::chrono::milliseconds(100));
    ASSERT_TRUE(db.ok()) << db.status().message();
    // Two sessions at once: the pool, which held one connection, must grow to take both back.
    std::optional<MetadataDb::Session> first((*db)->Lease().value());
    std::optional<MetadataDb::Session> second((*db)->Lease().value());
    first.reset();
    {
      // Armed around the second return only: the first connection goes back with memory available,
      // and the Lease below needs it again.
      const platform::testing::FailingAllocation failing(1);
      second.reset();
      // Proves that the return did allocate; with spare room in the pool the test would show
      // nothing.
      EXPECT_TRUE(failing.failed());
    }
    Result<MetadataDb::Session> again = (*db)->Lease();
    ASSERT_TRUE(again.ok()) << again.status().message();
    EXPECT_TRUE(again->Root().ok());
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace service
