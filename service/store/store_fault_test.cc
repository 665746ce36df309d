// Every change of the store with each of its file-system steps and database calls failing in
// turn: the change fails with the documented code and leaves nothing of itself (the tree, the
// database and the disk as they were, and agreeing), or a step whose failure is passed over
// failed and the change is whole; the same change then succeeds.
#include <errno.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/testing/fault_walk.h"
#include "platform/text.h"
#include "service/store/testing/store_agreement.h"
#include "service/store/workspace_store.h"

namespace service {
namespace {

namespace fs = std::filesystem;
using platform::fault::Layer;

constexpr std::u16string_view kUser = u"alice";

// A small workspace, made afresh before each run: docs/a.txt, and a file outside to drop in.
class StoreFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tarn-store-fault-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    // Lies beside the workspace, not in it, so it is still there after MakeFixture removes the
    // workspace for the next run.
    std::ofstream(scratch_ / "dropped.txt") << "from outside";
  }
  void TearDown() override {
    // The store is destroyed before the files it works on are removed; MakeFixture keeps the same
    // order.
    store_.reset();
    fs::remove_all(scratch_);
  }

  fs::path workspace() const { return scratch_ / "ws"; }

  void MakeFixture() {
    store_.reset();
    fs::remove_all(workspace());
    // The tree is on disk before the store opens, so the lookups below count on Open taking
    // existing files into the database.
    fs::create_directories(workspace() / "docs");
    std::ofstream(workspace() / "docs" / "a.txt") << "first";
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(workspace());
    ASSERT_TRUE(store.ok()) << store.status().message();
    store_ = std::move(store).value();
    root_ = *store_->Root();
    docs_ = *store_->FindByPath(std::vector<std::u16string>{u"docs"});
    file_ = *store_->FindByPath(std::vector<std::u16string>{u"docs", u"a.txt"});
    // Taken last, and again for each fixture: the snapshot holds item ids, so it can only be
    // compared with the store it was read from.
    before_ = Snapshot();
  }

  // The tree as the store shows it: each item's path, id and content.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> items;
    // A std::function, so that the lambda can call itself. It returns void because ASSERT_TRUE
    // leaves with a bare return; that ends the walk of one folder, not Snapshot.
    std::function<void(const Item&, const std::string&)> walk = [&](const Item& folder,
                                                                    const std::string& path) {
      Result<std::vector<Item>> children = store_->ListChildren(folder.id);
      ASSERT_TRUE(children.ok()) << children.status().message();
      for (const Item& child : *children) {
        const std::string child_path = path + "/" + platform::Utf16ToUtf8(child.name);
        // The title is included so that a change of properties alone still alters the snapshot.
        std::string described = platform::Utf16ToUtf8(child.id + u" " + child.properties.title);
        if (!child.is_folder()) {
          Result<std::vector<std::uint8_t>> content = store_->ReadFile(child.id);
          ASSERT_TRUE(content.ok()) << content.status().message();
          described += " " + std::string(content->begin(), content->end());
        }
        items[child_path] = described;
        if (child.is_folder()) walk(child, child_path);
      }
    };
    // The empty path gives keys such as "/docs/a.txt"; the root gets no entry of its own.
    walk(root_, "");
    return items;
  }

  // Walks the calls of `layer` through `change`, failing each with `error`; answers the number of
  // faults injected.
  std::size_t Walk(Layer layer, int error, StatusCode documented,
                   const std::function<Status()>& change) {
    return platform::testing::WalkFaults(
        layer, error, [&] { MakeFixture(); }, change,
        [&](const Status& status) {
          // Checked whatever the outcome: a failed change must not leave a row without its file or
          // a file without its row.
          EXPECT_EQ(testing::DatabasePaths(workspace()), testing::DiskPaths(workspace()));
          if (status.ok()) {
            // Success despite a fault is accepted only if the change shows. This works because
            // every change in the table alters a path, an id, the content or a title; one that
            // altered none of them would fail here.
            EXPECT_NE(Snapshot(), before_) << "a change reported done was not made";
            return false;
          }
          EXPECT_EQ(status.code(), documented) << status.message();
          // Compares ids as well as paths and content, so an item deleted and then put back under
          // a new id counts as a difference.
          EXPECT_EQ(Snapshot(), before_) << "a failed change left a part of itself";
          return true;
        },
        [&](const Status& status) {
          EXPECT_TRUE(status.ok()) << status.message();
          EXPECT_EQ(testing::DatabasePaths(workspace()), testing::DiskPaths(workspace()));
        });
  }

  fs::path scratch_;
  std::unique_ptr<WorkspaceStore> store_;
  Item root_, docs_, file_;
  std::map<std::string, std::string> before_;
};

TEST_F(StoreFaultTest, EveryChangeFailsWhollyOrIsMadeWhateverStepFails) {
  const auto content = [](std::string_view text) {
    // The span does not own its bytes. The callers pass string literals, which outlive every run.
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  const struct Change {
    const char* name;
    // The changes capture by reference and read root_, docs_ and file_ when called. MakeFixture
    // replaces these items before each run, so ids copied into the table here would be out of
    // date.
    std::function<Status()> make;
  } changes[] = {
      {"a new folder", [&] { return StatusOf(store_->CreateFolder(root_.id, u"new", kUser)); }},
      {"a new file",
       [&] { return StatusOf(store_->WriteFile(docs_.id, u"b.txt", content("new"), kUser)); }},
      {"new content",
       [&] { return StatusOf(store_->WriteFile(docs_.id, u"a.txt", content("second"), kUser)); }},
      {"a rename", [&] { return StatusOf(store_->Rename(file_.id, u"renamed.txt", kUser)); }},
      {"a deletion",
       [&] {
         const std::u16string ids[] = {docs_.id};
         return store_->Delete(ids);
       }},
      {"a move",
       [&] {
         const std::u16string ids[] = {file_.id};
         return StatusOf(store_->Move(ids, root_.id, kUser));
       }},
      {"a drop",
       [&] {
         const fs::path sources[] = {scratch_ / "dropped.txt"};
         return StatusOf(store_->CopyIn(docs_.id, sources, kUser));
       }},
      {"new properties",
       [&] {
         PropertyChanges title;
         title.title = u"A title";
         return StatusOf(store_->SetProperties(file_.id, title, kUser));
       }},
  };
  const struct Fault {
    const char* name;
    Layer layer;
    // Read according to the layer: an errno value for kFile, a SQLite result code for kStore.
    int error;
    StatusCode documented;
  } faults[] = {
      {"a file step fails with EIO", Layer::kFile, EIO, StatusCode::kIoError},
      {"a file step finds the disk full", Layer::kFile, ENOSPC, StatusCode::kIoError},
      {"a database call fails with an I/O error", Layer::kStore, SQLITE_IOERR,
       StatusCode::kDatabaseError},
      {"a database call finds the database full", Layer::kStore, SQLITE_FULL,
       StatusCode::kDatabaseError},
  };
  // Eight changes with four faults each make 32 walks, and each walk rebuilds the workspace
  // through MakeFixture.
  for (const Change& change : changes) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(change.name) + ", " + fault.name);
      const std::size_t injected = Walk(fault.layer, fault.error, fault.documented, change.make);
      // Without this, a change that made no call in the layer would pass with nothing tested.
      EXPECT_GT(injected, 0u);
      std::printf("%s, %s: %zu faults injected and survived\n", change.name, fault.name, injected);
    }
  }
}

}  // namespace
}  // namespace service
