/*
 * Turns a record's direction and kind into fixed lower-case names; the results are string
 * literals, so a caller may keep the pointers and must not free them.
 */
#include "wire/wire_record.h"

namespace wire {

const char* SenderName(Direction direction) {
  return direction == Direction::kClientToServer ? "client" : "server";
}

const char* KindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::kPreamble:
      return "preamble";
    case RecordKind::kUpgradeRequest:
      return "upgrade request";
    case RecordKind::kUpgradeResponse:
      return "upgrade response";
    case RecordKind::kPreambleEnd:
      return "preamble end";
    case RecordKind::kPreambleAck:
      return "preamble ack";
    case RecordKind::kHandshake:
      return "handshake";
    case RecordKind::kSealed:
      return "sealed";
    case RecordKind::kEnvelope:
      return "envelope";
    case RecordKind::kEnd:
      return "end";
    case RecordKind::kFault:
      return "fault";
    case RecordKind::kBroken:
      // Leaves the switch rather than returning, so kBroken shares the last line with a value
      // outside the enumeration.
      break;
  }
  return "unreadable";
}

}  // namespace wire
