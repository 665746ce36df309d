/*
 * Holds the tree lock and a leased session for one operation, and for a change also an open
 * database transaction, a list of undo closures and a journal serial. Step adds to that list and
 * Commit empties it. Whatever is left uncommitted is undone by the destructor, so an early return
 * or an exception needs no cleanup of its own.
 */
#include "service/store/store_transaction.h"

#include <random>
#include <utility>

namespace service {

Result<StoreTransaction> StoreTransaction::ForLookup(Locks& locks, MetadataDb& db) {
  std::shared_lock shared(locks.tree);
  TARN_ASSIGN_OR_RETURN(MetadataDb::Session session, db.Lease());
  return StoreTransaction(locks, std::move(shared), {}, std::move(session));
}

Result<StoreTransaction> StoreTransaction::ForChange(Locks& locks, MetadataDb& db,
                                                     ChangeJournal& journal) {
  std::unique_lock exclusive(locks.tree);
  // Leased after the lock, so a change still waiting for the tree holds no connection.
  TARN_ASSIGN_OR_RETURN(MetadataDb::Session session, db.Lease());
  StoreTransaction transaction(locks, {}, std::move(exclusive), std::move(session));
  transaction.journal_ = &journal;
  TARN_ASSIGN_OR_RETURN(sqlite::Transaction writes, transaction.session_.Begin());
  transaction.writes_.emplace(std::move(writes));
  return transaction;
}

StoreTransaction::StoreTransaction(Locks& locks, std::shared_lock<std::shared_mutex> shared,
                                   std::unique_lock<std::shared_mutex> exclusive,
                                   MetadataDb::Session session)
    : locks_(&locks),
      shared_(std::move(shared)),
      exclusive_(std::move(exclusive)),
      session_(std::move(session)) {}

// A moved-from optional stays engaged, so these members are exchanged for empty values; the
// destructor of `other` then finds nothing to roll back, undo or discard.
StoreTransaction::StoreTransaction(StoreTransaction&& other) noexcept
    : locks_(other.locks_),
      shared_(std::move(other.shared_)),
      exclusive_(std::move(other.exclusive_)),
      session_(std::move(other.session_)),
      writes_(std::exchange(other.writes_, std::nullopt)),
      undo_(std::exchange(other.undo_, {})),
      journal_(std::exchange(other.journal_, nullptr)),
      serial_(std::exchange(other.serial_, 0)) {}

StoreTransaction::~StoreTransaction() {
  writes_.reset();  // rolls back unless committed
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
    try {
      (*undo)();
    } catch (...) {
      // What cannot be undone stays as it is; throwing on would end the process.
    }
  }
  // Comes last, so a process killed halfway through the undoing still leaves its journal behind.
  EndJournal();
}

void StoreTransaction::EndJournal() {
  if (serial_ == 0) return;
  journal_->Discard();
  serial_ = 0;
}

Status StoreTransaction::Step(UndoStep undo, const std::function<Status()>& step) {
  if (serial_ == 0) {
    // Any value but 0 (no change yet) and the last change's; a random one is both.
    thread_local std::mt19937_64 random(std::random_device{}());
    // The shift keeps the value from being negative and the low bit keeps it from being 0: a draw
    // of 0 gives 1, a draw of 8 gives 5.
    serial_ = static_cast<std::int64_t>(random() >> 1) | 1;
  }
  TARN_RETURN_IF_FAILED(journal_->Append(serial_, undo));
  TARN_RETURN_IF_FAILED(step());
  OnRollback([undo = std::move(undo)] { undo.Run(); });
  return Status();
}

Status StoreTransaction::Reconcile(const std::function<Status(MetadataDb::Session&)>& write) {
  if (writes_) return write(session_);
  std::lock_guard lock(locks_->reconcile);
  TARN_ASSIGN_OR_RETURN(sqlite::Transaction own, session_.Begin());
  // A failure here destroys `own` uncommitted, before the lock is released.
  TARN_RETURN_IF_FAILED(write(session_));
  return own.Commit();
}

Status StoreTransaction::Commit() {
  if (!writes_) return Status();  // a lookup writes nothing of its own
  // Goes into the same database transaction as the rows, so the serial is recorded only if they
  // are.
  if (serial_ != 0) TARN_RETURN_IF_FAILED(session_.RecordChange(serial_));
  TARN_RETURN_IF_FAILED(writes_->Commit());
  undo_.clear();
  EndJournal();
  return Status();
}

}  // namespace service
