// One operation's hold on a workspace store: the tree lock, a database connection and, for a
// change, the database transaction together with the disk steps it made.
//
// A lookup shares the tree with other lookups; a change has it to itself and writes inside one
// database transaction, begun when the StoreTransaction is. A change that is not committed rolls
// back on every way out, an exception included: the database first, then the disk steps, newest
// first. Its disk steps are journalled before they are made, so that a change cut off with its
// process is undone when the store next opens (change_journal.h).
//
//   TARN_ASSIGN_OR_RETURN(StoreTransaction transaction,
//                         StoreTransaction::ForChange(locks_, *db_, journal_));
//   TARN_RETURN_IF_FAILED(
//       transaction.Step(UndoStep::Remove(path), [&] { return disk::MakeFolder(path); }));
//   TARN_ASSIGN_OR_RETURN(ItemRow row, transaction.session().Insert(...));
//   TARN_RETURN_IF_FAILED(transaction.Commit());
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "service/store/change_journal.h"
#include "service/store/metadata_db.h"
#include "service/store/sqlite.h"
#include "service/store/status.h"

namespace service {

class StoreTransaction {
 public:
  // What the transactions of one store share.
  struct Locks {
    // Shared by lookups, exclusive for changes, so a change never meets another.
    std::shared_mutex tree;
    // Serialises the database writes that reconciling makes while lookups run side by side.
    std::mutex reconcile;
  };

  static Result<StoreTransaction> ForLookup(Locks& locks, MetadataDb& db);
  // Waits for the tree, then begins the database transaction. `journal` is the store's, and
  // must outlive the transaction.
  static Result<StoreTransaction> ForChange(Locks& locks, MetadataDb& db, ChangeJournal& journal);

  StoreTransaction(StoreTransaction&& other) noexcept;
  StoreTransaction& operator=(StoreTransaction&&) = delete;
  // Rolls back a change that was not committed. An undo step that fails is passed over: the
  // rest are still undone.
  ~StoreTransaction();

  MetadataDb::Session& session() { return session_; }

  // Runs `write`, the writes that make the database agree with what a lookup found on disk: in a
  // change, inside its transaction (so they go if it rolls back; the next look makes them again);
  // in a lookup, in a transaction of their own, one lookup at a time.
  Status Reconcile(const std::function<Status(MetadataDb::Session&)>& write);

  // Makes a disk step of a change: journals `undo`, runs `step`, and keeps `undo` for a rollback
  // once the step has succeeded. A step that cannot be journalled is not made.
  Status Step(UndoStep undo, const std::function<Status()>& step);

  // Registers `undo`, the undoing of a disk step the change has just made, for a rollback while
  // the process lives; Step journals it as well. It runs after the
  // change's own locals are gone, so it holds copies of what it needs. Should registering fail,
  // the step is undone at once.
  template <typename Undo>
  void OnRollback(Undo undo) {
    try {
      undo_.emplace_back(std::move(undo));
    } catch (...) {
      undo();
      throw;
    }
  }

  // Makes a change last: its writes and its disk steps. A failed commit leaves the change to the
  // destructor to roll back. A lookup has nothing to commit.
  Status Commit();

 private:
  StoreTransaction(Locks& locks, std::shared_lock<std::shared_mutex> shared,
                   std::unique_lock<std::shared_mutex> exclusive, MetadataDb::Session session);

  // Ends the journal of a change that committed or rolled back.
  void EndJournal();

  Locks* locks_;
  // One of the two holds the tree: a lookup's lock or a change's.
  std::shared_lock<std::shared_mutex> shared_;
  std::unique_lock<std::shared_mutex> exclusive_;
  MetadataDb::Session session_;
  std::optional<sqlite::Transaction> writes_;  // a change's, until it commits or rolls back
  std::vector<std::function<void()>> undo_;    // in the order the steps were made
  ChangeJournal* journal_ = nullptr;           // a change's
  std::int64_t serial_ = 0;                    // a change's, once it has journalled a step
};

}  // namespace service
