/*
 * Checks what a StoreTransaction leaves behind when it commits, is dropped, or is left by an
 * exception, and how Reconcile differs between a lookup and a change. Each test works on a real
 * database in a fresh temporary folder, lets the transaction under test go out of scope, and then
 * looks for its rows through a new lookup. Undo steps are registered with OnRollback directly and
 * only append to a vector, so their order can be compared while the journal stays untouched.
 */
#include "service/store/store_transaction.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace service {
namespace {

namespace fs = std::filesystem;

class StoreTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tarn-transaction-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    Result<std::unique_ptr<MetadataDb>> db =
        MetadataDb::Open(scratch_ / "metadata.sqlite", std::chrono::milliseconds(100));
    ASSERT_TRUE(db.ok()) << db.status().message();
    db_ = std::move(db).value();
    journal_.emplace(scratch_);
  }
  void TearDown() override {
    // The database is closed before its folder is deleted.
    db_.reset();
    fs::remove_all(scratch_);
  }

  StoreTransaction Begin(bool change) {
    Result<StoreTransaction> transaction = change ? StoreTransaction::ForChange(locks_, *db_, *journal_)
                                                  : StoreTransaction::ForLookup(locks_, *db_);
    EXPECT_TRUE(transaction.ok()) << transaction.status().message();
    return std::move(transaction).value();
  }
  // Inserts the row `name` below the root.
  static void Insert(MetadataDb::Session& session, std::string_view name) {
    Result<ItemRow> root = session.Root();
    ASSERT_TRUE(root.ok()) << root.status().message();
    EXPECT_TRUE(session.Insert(root->number, name, ItemKind::kFile, u"alice").ok());
  }
  // Whether the root has the row `name`, as a later lookup sees it.
  bool HasRow(std::string_view name) {
    // Takes the tree lock shared, so a change made on the same thread must have been destroyed
    // first; otherwise this would wait for a lock its own thread holds.
    StoreTransaction lookup = Begin(false);
    Result<ItemRow> root = lookup.session().Root();
    Result<std::optional<ItemRow>> row = lookup.session().FindChild(root->number, name);
    EXPECT_TRUE(row.ok()) << row.status().message();
    return row.ok() && row->has_value();
  }

  fs::path scratch_;
  StoreTransaction::Locks locks_;
  std::unique_ptr<MetadataDb> db_;
  std::optional<ChangeJournal> journal_;
};

TEST_F(StoreTransactionTest, AChangeNotCommittedRollsBackOnEveryWayOut) {
  struct Case {
    const char* name;
    bool commit;
    bool throws;
    bool kept;
  };
  // A row is kept exactly when Commit ran. The last case throws after committing: the destructor
  // still runs during unwinding, but the undo list is already empty, so the row stays and `undone`
  // is empty.
  const Case cases[] = {
      {"committed", true, false, true},
      {"left without a commit", false, false, false},
      {"left by an exception", false, true, false},
      {"an exception after the commit", true, true, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The cases share one database, so each needs a row name of its own, such as "item committed".
    const std::string name = std::string("item ") + row.name;
    // Declared outside the try block because the undo steps write to it from the destructor of
    // `change`, which runs before the handler is entered.
    std::vector<std::string> undone;
    try {
      StoreTransaction change = Begin(true);
      Insert(change.session(), name);
      change.OnRollback([&undone] { undone.push_back("first step"); });
      change.OnRollback([&undone] { undone.push_back("second step"); });
      if (row.commit) {
        ASSERT_TRUE(change.Commit().ok());
      }
      if (row.throws) throw std::runtime_error("cut off");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(HasRow(name), row.kept);
    // Registered first then second, undone second then first, since a later step may build on an
    // earlier one.
    const std::vector<std::string> expected_undone =
        row.kept ? std::vector<std::string>()
                 : std::vector<std::string>{"second step", "first step"};
    EXPECT_EQ(undone, expected_undone);
  }
}

TEST_F(StoreTransactionTest, AnUndoStepThatThrowsLeavesTheOthersToRun) {
  std::vector<std::string> undone;
  {
    StoreTransaction change = Begin(true);
    change.OnRollback([&undone] { undone.push_back("first step"); });
    // Sits in the middle, so the newest step runs before the throw and the oldest has to run after
    // it.
    change.OnRollback([] { throw std::runtime_error("cannot undo"); });
    change.OnRollback([&undone] { undone.push_back("third step"); });
  }
  EXPECT_EQ(undone, (std::vector<std::string>{"third step", "first step"}));
}

TEST_F(StoreTransactionTest, ReconcilingLastsInALookupAndGoesWithAChangeThatRollsBack) {
  {
    StoreTransaction lookup = Begin(false);
    // Commit is never called on the lookup: Reconcile commits a transaction of its own, so the row
    // outlives this scope.
    ASSERT_TRUE(lookup
                    .Reconcile([](MetadataDb::Session& session) {
                      Insert(session, "found by a lookup");
                      return Status();
                    })
                    .ok());
  }
  EXPECT_TRUE(HasRow("found by a lookup"));
  {
    StoreTransaction change = Begin(true);
    // Here Reconcile joins the transaction begun by ForChange, so its success commits nothing, and
    // the row goes when `change` is destroyed.
    ASSERT_TRUE(change
                    .Reconcile([](MetadataDb::Session& session) {
                      Insert(session, "found by a change");
                      return Status();
                    })
                    .ok());
  }
  EXPECT_FALSE(HasRow("found by a change"));
}

TEST_F(StoreTransactionTest, AFailedReconcileInALookupWritesNothing) {
  {
    StoreTransaction lookup = Begin(false);
    const Status status = lookup.Reconcile([](MetadataDb::Session& session) {
      // This insert succeeds, so there is a real write to roll back when the callback then reports
      // an error and Reconcile returns before its commit.
      Insert(session, "half done");
      return Status(StatusCode::kDatabaseError, "the second write failed");
    });
    EXPECT_EQ(status.code(), StatusCode::kDatabaseError);
  }
  EXPECT_FALSE(HasRow("half done"));
}

}  // namespace
}  // namespace service
