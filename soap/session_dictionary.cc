#include "soap/session_dictionary.h"

#include "soap/binary_xml_format.h"
#include "soap/multi_byte_int31.h"
#include "soap/utf.h"

namespace soap {

HRESULT ReaderSession::ReadStringTable(std::span<const std::uint8_t>* payload) {
  std::uint32_t table_size = 0;
  std::size_t taken = DecodeMultiByteInt31(*payload, &table_size);
  if (taken == 0 || table_size > payload->size() - taken) return WS_E_INVALID_FORMAT;
  std::span<const std::uint8_t> table = payload->subspan(taken, table_size);

  // Check the whole table before adding any of it, so that a bad one leaves the session as the
  // connection's earlier messages built it.
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < table.size();) {
    std::uint32_t length = 0;
    std::size_t length_size = DecodeMultiByteInt31(table.subspan(at), &length);
    if (length_size == 0 || length > table.size() - at - length_size) return WS_E_INVALID_FORMAT;
    at += length_size;
    if (!IsValidUtf8(AsChars(table.subspan(at, length)))) return WS_E_INVALID_FORMAT;
    at += length;
    ++count;
    bytes += length;
  }
  if (count > kMaxSessionStrings - views_.size() || bytes > kMaxSessionBytes - bytes_) {
    return WS_E_QUOTA_EXCEEDED;
  }

  views_.reserve(views_.size() + count);
  for (std::size_t at = 0; at < table.size();) {
    std::uint32_t length = 0;
    at += DecodeMultiByteInt31(table.subspan(at), &length);
    views_.push_back(strings_.emplace_back(AsChars(table.subspan(at, length))));
    at += length;
  }
  bytes_ += bytes;
  *payload = payload->subspan(taken + table_size);
  return S_OK;
}

std::optional<std::uint32_t> WriterSession::Intern(std::string_view text) {
  if (auto it = ids_.find(text); it != ids_.end()) return it->second;
  if (text.size() > kMaxWriterSessionBytes - bytes_) return std::nullopt;
  auto id = static_cast<std::uint32_t>(2 * strings_.size() + 1);
  const std::string& stored = strings_.emplace_back(text);
  ids_.emplace(stored, id);
  bytes_ += text.size();
  return id;
}

void WriterSession::AppendStringTable(std::vector<std::uint8_t>* out) const {
  std::size_t size = 0;
  for (std::size_t i = committed_; i < strings_.size(); ++i) {
    auto length = static_cast<std::uint32_t>(strings_[i].size());
    size += MultiByteInt31Size(length) + length;
  }
  AppendMultiByteInt31(static_cast<std::uint32_t>(size), out);
  for (std::size_t i = committed_; i < strings_.size(); ++i) {
    const std::string& text = strings_[i];
    AppendMultiByteInt31(static_cast<std::uint32_t>(text.size()), out);
    out->insert(out->end(), text.begin(), text.end());
  }
}

void WriterSession::Commit() {
  committed_ = strings_.size();
  committed_bytes_ = bytes_;
}

void WriterSession::Rollback() {
  while (strings_.size() > committed_) {
    ids_.erase(strings_.back());
    strings_.pop_back();
  }
  bytes_ = committed_bytes_;
}

}  // namespace soap
