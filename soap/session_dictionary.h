// The session dictionary of a binary XML session (MC-NBFSE): strings one side of a connection
// adds as it goes, numbered per connection and direction (the n-th string, from 0, is the
// DictionaryString id 2n+1) and announced in the string table at the front of the message that
// first uses them. One object per connection and direction; not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"

namespace soap {

// The strings the peer has announced on one connection: what a reader resolves odd ids with.
class ReaderSession {
 public:
  ReaderSession() = default;
  ReaderSession(const ReaderSession&) = delete;
  ReaderSession& operator=(const ReaderSession&) = delete;

  // Reads the string table at the front of a message payload, adds its strings and moves
  // `payload` past the table. All or nothing: WS_E_INVALID_FORMAT for a malformed table (a
  // length past the table, a string that is not UTF-8), WS_E_QUOTA_EXCEEDED when the
  // connection would hold more than kMaxSessionStrings strings or kMaxSessionBytes bytes; on
  // failure nothing is added and `payload` is unchanged.
  HRESULT ReadStringTable(std::span<const std::uint8_t>* payload);

  // The string of the odd id `id`, or nullopt when the peer has not announced it. The view stays
  // valid for the life of this object.
  std::optional<std::string_view> Find(std::uint32_t id) const {
    if (id % 2 != 1 || id / 2 >= views_.size()) return std::nullopt;
    return views_[id / 2];
  }

  std::size_t size() const { return views_.size(); }

  // Every string announced, by id / 2 (views valid for the life of this object).
  std::span<const std::string_view> strings() const { return views_; }

 private:
  std::deque<std::string> strings_;     // a deque, so growing it keeps views valid
  std::vector<std::string_view> views_;  // of strings_, by id / 2: what a lookup indexes
  std::size_t bytes_ = 0;
};

// The strings this side has announced on one connection, and those it adds for the message it
// is writing (pending until the message is committed).
class WriterSession {
 public:
  WriterSession() = default;
  WriterSession(const WriterSession&) = delete;
  WriterSession& operator=(const WriterSession&) = delete;

  // The odd id of `text`, adding it to the message being written when it is new; nullopt when
  // the session has no room left (kMaxWriterSessionBytes), in which case the caller writes the
  // string inline.
  std::optional<std::uint32_t> Intern(std::string_view text);

  // Appends the string table of the current message: the size, then each string added since the
  // last Commit, in the order they were added ("00" when there is none).
  void AppendStringTable(std::vector<std::uint8_t>* out) const;

  // The current message was sent: its strings become part of the connection.
  void Commit();
  // The current message was abandoned: its strings are forgotten, as the peer never saw them.
  void Rollback();

  std::size_t size() const { return strings_.size(); }

 private:
  std::deque<std::string> strings_;  // by id / 2; the tail from committed_ on is pending
  std::unordered_map<std::string_view, std::uint32_t> ids_;  // views into strings_
  std::size_t committed_ = 0;
  std::size_t bytes_ = 0;
  std::size_t committed_bytes_ = 0;
};

}  // namespace soap
