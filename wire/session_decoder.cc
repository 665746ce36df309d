#include "wire/session_decoder.h"

#include "server/contract/operations.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

// The operation whose reply action is `action`, or null.
const soap::OperationDescription* FindOperationByReplyAction(std::string_view action) {
  for (const soap::OperationDescription& operation : contract::Operations()) {
    if (operation.reply_action() == action) return &operation;
  }
  return nullptr;
}

// In a request-reply session a client waits after these for the service to answer...
bool WaitsForAnswer(const WireRecord& record) {
  switch (record.kind) {
    case RecordKind::kUpgradeRequest:
    case RecordKind::kHandshake:
    case RecordKind::kSealed:
    case RecordKind::kPreambleEnd:
      return true;
    case RecordKind::kEnvelope:
      return !record.envelope.reply;
    default:
      return false;
  }
}

// ... and these are the service's answers.
bool IsAnswer(const WireRecord& record) {
  switch (record.kind) {
    case RecordKind::kUpgradeResponse:
    case RecordKind::kHandshake:
    case RecordKind::kSealed:
    case RecordKind::kPreambleAck:
    case RecordKind::kEnvelope:
    case RecordKind::kFault:
      return true;
    default:
      return false;
  }
}

}  // namespace

SessionDecoder::SessionDecoder(XmlStyle style, RecordSink sink)
    : sink_(std::move(sink)),
      client_(Direction::kClientToServer, style),
      server_(Direction::kServerToClient, style) {}

StreamDecoder& SessionDecoder::DecoderOf(Direction direction) {
  return direction == Direction::kClientToServer ? client_ : server_;
}

void SessionDecoder::NameOperation(Envelope& envelope) {
  if (const soap::OperationDescription* request =
          contract::FindOperationByAction(envelope.action)) {
    envelope.operation = request->name();
    if (!envelope.message_id.empty()) requests_[envelope.message_id] = envelope.operation;
    return;
  }
  envelope.reply = !envelope.relates_to.empty();
  if (const soap::OperationDescription* reply = FindOperationByReplyAction(envelope.action)) {
    envelope.operation = reply->name();
    envelope.reply = true;
  } else if (auto found = requests_.find(envelope.relates_to); found != requests_.end()) {
    envelope.operation = found->second;
  }
}

void SessionDecoder::Annotate(WireRecord& record, std::optional<TimePoint> time) {
  record.time = time;
  if (record.kind == RecordKind::kEnvelope) NameOperation(record.envelope);
  if (record.kind == RecordKind::kHandshake && record.direction == Direction::kServerToClient &&
      record.text != "in progress") {
    client_.EndHandshake();
  }
}

void SessionDecoder::Deliver(WireRecord& record, std::optional<TimePoint> time) {
  Annotate(record, time);
  sink_(record);
}

void SessionDecoder::Feed(Direction direction, std::span<const std::uint8_t> bytes,
                          std::optional<TimePoint> time) {
  StreamDecoder& decoder = DecoderOf(direction);
  while (!bytes.empty()) {
    std::size_t consumed = 0;
    std::optional<WireRecord> record;
    decoder.Decode(bytes, &consumed, &record);
    bytes = bytes.subspan(consumed);
    if (record) Deliver(*record, time);
  }
}

void SessionDecoder::FeedEnvelope(Direction direction, std::span<const std::uint8_t> payload,
                                  std::optional<TimePoint> time) {
  WireRecord record = DecoderOf(direction).DecodeEnvelope(payload);
  Deliver(record, time);
}

void SessionDecoder::Finish() {
  for (StreamDecoder* decoder : {&client_, &server_}) {
    if (std::optional<WireRecord> record = decoder->Finish()) Deliver(*record, {});
  }
}

void SessionDecoder::DecodeRecorded(std::span<const std::uint8_t> client_to_server,
                                    std::span<const std::uint8_t> server_to_client) {
  // Reads one side's records until `stop` says so or its bytes run out.
  auto read_until = [this](StreamDecoder& decoder, std::span<const std::uint8_t>& bytes,
                           bool (*stop)(const WireRecord&)) {
    while (!bytes.empty()) {
      std::size_t consumed = 0;
      std::optional<WireRecord> record;
      decoder.Decode(bytes, &consumed, &record);
      bytes = bytes.subspan(consumed);
      if (!record) continue;
      Annotate(*record, {});
      sink_(*record);
      if (stop(*record)) return;
    }
  };
  while (!client_to_server.empty() || !server_to_client.empty()) {
    read_until(client_, client_to_server, WaitsForAnswer);
    read_until(server_, server_to_client, IsAnswer);
  }
  Finish();
}

}  // namespace wire
