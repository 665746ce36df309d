#include "service/sample/sample_workspace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>

#include "platform/text.h"
#include "service/images/picture_files.h"
#include "service/store/name_rules.h"
#include "service/store/workspace_store.h"

namespace service {
namespace {

namespace fs = std::filesystem;

class SampleWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tarn-sample-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    workspace_ = scratch_ / "sample";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Every item below the root by its path, walked through the store.
  std::map<std::u16string, Item> Walk() {
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(workspace_);
    EXPECT_TRUE(store.ok()) << store.status().message();
    std::map<std::u16string, Item> items;
    if (!store.ok()) return items;
    std::vector<std::pair<std::u16string, Item>> folders = {{u"", *(*store)->Root()}};
    while (!folders.empty()) {
      auto [path, folder] = folders.back();
      folders.pop_back();
      Result<std::vector<Item>> children = (*store)->ListChildren(folder.id);
      EXPECT_TRUE(children.ok()) << children.status().message();
      if (!children.ok()) break;
      for (const Item& child : *children) {
        const std::u16string child_path = path.empty() ? child.name : path + u"\\" + child.name;
        if (child.is_folder()) folders.emplace_back(child_path, child);
        items.emplace(child_path, child);
      }
    }
    windows_location_ = (*store)->windows_location();
    return items;
  }

  fs::path scratch_, workspace_;
  std::u16string windows_location_;
};

TEST_F(SampleWorkspaceTest, MakesAVariedTree) {
  ASSERT_TRUE(MakeSampleWorkspace(workspace_, false).ok());
  const std::map<std::u16string, Item> items = Walk();

  for (const char16_t* path :
       {u"Welcome.md", u"Projects\\Roadmap.md", u"Projects\\Budget 2024.csv",
        u"Projects\\Apollo\\Minutes 2024-03-04.txt", u"Projects\\Apollo\\Design\\Architecture.md",
        u"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b\\\u041e\u0442\u0447\u0451\u0442."
        u"txt",
        u"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b\\\u5831\u544a\u66f8.md"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(path));
    ASSERT_TRUE(items.contains(path));
    const DocumentProperties& properties = items.at(path).properties;
    EXPECT_FALSE(properties.title.empty());
    EXPECT_FALSE(properties.author.empty());
    EXPECT_FALSE(properties.tags.empty());
    EXPECT_FALSE(properties.version.empty());
    EXPECT_FALSE(properties.state.empty());
  }
  EXPECT_TRUE(items.at(u".notes.txt").hidden);
  EXPECT_TRUE(items.at(u"Projects\\Empty").is_folder());
  EXPECT_TRUE(fs::is_empty(workspace_ / "Projects" / "Empty"));

  const std::map<std::u16string, std::pair<std::uint32_t, std::uint32_t>> pictures = {
      {u"Pictures\\Gradient.png", {256, 256}},
      {u"Pictures\\Checkerboard.png", {64, 64}},
      {u"Pictures\\Banner.png", {480, 96}},
      {u"Projects\\Apollo\\Design\\Diagram.png", {320, 200}},
      {u"Pictures\\Sunset.jpg", {1600, 1000}},
      {u"Pictures\\Spinner.gif", {48, 48}},
      {u"Pictures\\Tiles.bmp", {96, 96}},
      {u"Pictures\\Scan.tiff", {200, 280}},
      {u"Pictures\\Badge.ico", {64, 64}},
      {u"Pictures\\Glass.webp", {300, 200}},
  };
  for (const auto& [path, size] : pictures) {
    SCOPED_TRACE(platform::Utf16ToUtf8(path));
    std::string relative = platform::Utf16ToUtf8(path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::ifstream in(workspace_ / relative, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Result<Image> image = DecodePicture(bytes);
    ASSERT_TRUE(image.ok()) << image.status().message();
    EXPECT_EQ(std::make_pair(image->width, image->height), size);
  }

  std::size_t longest = 0;
  for (const auto& [path, item] : items) {
    longest = std::max(longest, windows_location_.size() + 1 + path.size());
  }
  EXPECT_EQ(longest, kMaxPathLength);
}

TEST_F(SampleWorkspaceTest, RunningAgainChangesNothing) {
  ASSERT_TRUE(MakeSampleWorkspace(workspace_, false).ok());
  const std::map<std::u16string, Item> first = Walk();
  const Status again = MakeSampleWorkspace(workspace_, false);
  ASSERT_TRUE(again.ok()) << again.message();
  const std::map<std::u16string, Item> second = Walk();
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [path, item] : first) {
    SCOPED_TRACE(platform::Utf16ToUtf8(path));
    ASSERT_TRUE(second.contains(path));
    EXPECT_EQ(second.at(path).id, item.id);
    EXPECT_EQ(second.at(path).modified, item.modified);
  }
}

TEST_F(SampleWorkspaceTest, AddsToAForeignFolderOnlyWhenForcedAndReplacesNothing) {
  fs::create_directories(workspace_);
  std::ofstream(workspace_ / "Welcome.md") << "mine";
  const Status refused = MakeSampleWorkspace(workspace_, false);
  EXPECT_EQ(refused.code(), StatusCode::kAlreadyExists);
  EXPECT_FALSE(fs::exists(workspace_ / ".tarn"));

  ASSERT_TRUE(MakeSampleWorkspace(workspace_, true).ok());
  std::ifstream in(workspace_ / "Welcome.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
  EXPECT_TRUE(fs::exists(workspace_ / "Projects" / "Apollo" / "Design" / "Architecture.md"));
}

}  // namespace
}  // namespace service
