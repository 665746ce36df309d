// What tarn-wire shows of a net.tcp session: one record per framing record, Negotiate message
// or envelope, in the order they crossed the wire, each with its direction.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wire {

enum class Direction : std::uint8_t { kClientToServer = 0, kServerToClient = 1 };

// "client" or "server": who sent a record in `direction`.
const char* SenderName(Direction direction);

enum class RecordKind : std::uint8_t {
  kPreamble,         // version, mode, via (`text`) and encoding
  kUpgradeRequest,   // `text`: the content type asked for
  kUpgradeResponse,  // the upgrade was granted
  kPreambleEnd,
  kPreambleAck,
  kHandshake,  // a Negotiate handshake message: `text` names it, `size` is its token's
  kSealed,     // a Negotiate data message: `size` sealed bytes
  kEnvelope,   // a sized envelope of `size` bytes: see `envelope`
  kEnd,
  kFault,   // a framing fault: `text` is its fault string
  kBroken,  // bytes that cannot be read: `text` says why; what follows is skipped
};

// A record's kind as the text output names it: "preamble", "upgrade request", ...
const char* KindName(RecordKind kind);

// One string the session dictionary took from a message's string table.
struct SessionString {
  std::uint32_t id = 0;
  std::string text;
};

struct Envelope {
  std::string action;
  std::string message_id;
  std::string relates_to;
  std::string operation;  // the contract's operation, "" when the action names none
  bool reply = false;     // a reply (or fault) to a request, rather than a request
  bool fault = false;     // the body is a SOAP fault; `fault_reason` is its first reason
  std::string fault_reason;
  std::vector<SessionString> new_strings;  // added to the sender's session dictionary
  std::string xml;    // the envelope as indented XML, as far as it could be read
  std::string error;  // why the payload could not be read, or "" when it could
};

struct WireRecord {
  Direction direction = Direction::kClientToServer;
  RecordKind kind = RecordKind::kBroken;
  // When its last byte crossed, when the input knows (a capture or a live relay).
  std::optional<std::chrono::system_clock::time_point> time;
  std::uint64_t offset = 0;  // of its first byte in its direction's stream
  std::size_t size = 0;
  std::string text;
  Envelope envelope;
};

}  // namespace wire
