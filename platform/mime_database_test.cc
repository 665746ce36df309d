#include "platform/mime_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A database of a few types in a folder of the test's own, and a stronger one that overrides.
class MimeDatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("mime_database_test-" + std::to_string(getpid()));
    fs::remove_all(root_);
    Write("weak/globs2",
          "# comment line\n"
          "80:text/x-strong:*.both\n"
          "60:text/x-heavy:*.txt\n"
          "50:text/plain:*.txt\n"
          "50:text/x-upper:*.C:cs\n"
          "50:text/x-lower:*.c:cs\n"
          "50:application/x-archive:*.tar.gz\n"
          "50:text/x-makefile:Makefile\n"
          "50:image/x-wild:*.[ab]\n"
          "40:broken line\n");
    Write("strong/globs2", "10:text/x-strong:*.BOTH\n");
    Write("weak/generic-icons", "application/x-archive:package-x-generic\n");
    Write("weak/icons", "text/plain:text-plain-own\n");
    Write("weak/subclasses",
          "text/x-heavy text/x-middle\ntext/x-middle text/plain\n"
          "text/x-circle text/x-round\ntext/x-round text/x-circle\n");
    Write("weak/text/plain.xml",
          "<?xml version=\"1.0\"?>\n<mime-type type=\"text/plain\">\n"
          "  <comment xml:lang=\"de\">Textdokument</comment>\n"
          "  <comment>plain &amp; &lt;simple&gt; text</comment>\n</mime-type>\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& text) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name) << text;
  }

  platform::MimeDatabase Database() const {
    return platform::MimeDatabase(
        {(root_ / "strong").string(), (root_ / "weak").string(), (root_ / "missing").string()});
  }

  fs::path root_;
};

TEST_F(MimeDatabaseTest, ExtensionsFindTheirHeaviestTypeInAnyCase) {
  const platform::MimeDatabase database = Database();
  const struct {
    const char* extension;
    const char* type;  // null for none
  } rows[] = {
      {"txt", "text/x-heavy"},
      {"TXT", "text/x-heavy"},
      {"c", "text/x-lower"},
      {"C", "text/x-lower"},
      {"both", "text/x-strong"},
      {"gz", nullptr},
      {"tar.gz", nullptr},
      {"a", nullptr},
      {"", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.extension);
    auto type = database.TypeOfExtension(row.extension);
    if (row.type == nullptr) {
      EXPECT_FALSE(type.has_value());
    } else {
      ASSERT_TRUE(type.has_value());
      EXPECT_EQ(*type, row.type);
    }
  }
}

TEST_F(MimeDatabaseTest, DescriptionsIconsAndParents) {
  const platform::MimeDatabase database = Database();
  EXPECT_EQ(database.Comment("text/plain"), "plain & <simple> text");
  EXPECT_EQ(database.Comment("text/plain"), "plain & <simple> text");  // the kept answer
  EXPECT_EQ(database.Comment("text/x-heavy"), "");
  EXPECT_EQ(database.Comment("../weak/text/plain"), "");

  EXPECT_EQ(database.IconName("text/plain"), "text-plain-own");
  EXPECT_EQ(database.IconName("image/png"), "image-png");
  EXPECT_EQ(database.GenericIconName("application/x-archive"), "package-x-generic");
  EXPECT_EQ(database.GenericIconName("image/png"), "image-x-generic");

  EXPECT_TRUE(database.IsA("text/x-heavy", "text/plain"));
  EXPECT_TRUE(database.IsA("text/plain", "text/plain"));
  EXPECT_FALSE(database.IsA("text/plain", "text/x-heavy"));
  EXPECT_FALSE(database.IsA("text/x-circle", "text/plain"));  // and ends
}

}  // namespace
