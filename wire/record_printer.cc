/*
 * Turns decoded wire records into output, either text for a reader or one JSON object a line.
 * Print applies the operation filter, passes the record to one of the two writers and flushes the
 * stream. The text writer remembers the last connection it named, so its output depends on the
 * order of the records, while the JSON writer repeats the connection in each object that has one.
 * Text from the wire is cleaned of control characters for the summary line, but JSON carries it as
 * it came and leaves the escaping to the library.
 */
#include "wire/record_printer.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace wire {
namespace {

// "10:15:02.123456" in UTC; with `date`, "2026-12-25T10:15:02.123456Z".
std::string FormatTime(std::chrono::system_clock::time_point time, bool date) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
  // Splits the count into whole seconds and a remainder: 1,500,000 microseconds give second 1 and
  // ".500000".
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // The longer form takes 27 characters and a terminator. strftime returns the length without its
  // terminator, so the fraction is written over that.
  char text[40];
  std::size_t length =
      std::strftime(text, sizeof text, date ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, date ? ".%06lldZ" : ".%06lld",
                static_cast<long long>(micros % 1000000));
  return text;
}

std::string Bytes(std::size_t size) {
  return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// With an operation set, records other than envelopes are hidden too, broken ones included. The
// name must match exactly, case and all.
bool Shown(const WireRecord& record, const OutputOptions& options) {
  if (options.operation.empty()) return true;
  return record.kind == RecordKind::kEnvelope && record.envelope.operation == options.operation;
}

// Appends `text` with each line indented by `indent`.
void AppendIndented(std::string_view text, std::string_view indent, std::string* out) {
  // "a\nb" becomes two indented lines, each ended by a newline. A newline at the end of the text
  // adds no blank line, and empty text adds nothing.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    out->append(indent);
    out->append(line);
    out->push_back('\n');
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Text from the wire with its control characters shown as "?", so that it cannot steer the
// terminal.
std::string Printable(std::string_view text) {
  std::string printable(text);
  for (char& c : printable) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character. As unsigned it is 195 and is kept.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return printable;
}

}  // namespace

// Kinds without a case give an empty string, and the text writer then ends the line after the
// kind.
std::string DescribeRecord(const WireRecord& record) {
  switch (record.kind) {
    case RecordKind::kPreamble:
      return "version 1.0, duplex, via " + Printable(record.text) +
             ", binary with session dictionary";
    case RecordKind::kUpgradeRequest:
      return Printable(record.text);
    case RecordKind::kHandshake:
      return record.text + ", token of " + Bytes(record.size);
    case RecordKind::kSealed:
      return Bytes(record.size);
    case RecordKind::kEnvelope: {
      const Envelope& envelope = record.envelope;
      // Falls back from the operation to the action, and then to a fixed phrase.
      std::string what =
          Printable(envelope.operation.empty() ? envelope.action : envelope.operation);
      if (what.empty()) what = "(no action)";
      // The fault flag is tested first, so a reply that carries a fault reads "GetChildren fault,
      // 300 bytes: " and then its reason.
      what += envelope.fault ? " fault" : envelope.reply ? " reply" : " request";
      what += ", " + Bytes(record.size);
      if (envelope.fault && !envelope.fault_reason.empty()) {
        what += ": " + Printable(envelope.fault_reason);
      }
      return what;
    }
    case RecordKind::kFault:
    case RecordKind::kBroken:
      return Printable(record.text);
    default:
      return {};
  }
}

void RecordPrinter::Print(const WireRecord& record, const std::string& connection) {
  // A hidden record returns before the connection is remembered, so a connection with nothing to
  // show gets no heading.
  if (!Shown(record, options_)) return;
  if (options_.json) {
    PrintJson(record, connection);
  } else {
    PrintText(record, connection);
  }
  out_.flush();  // a relay's records are read as they come
}

void RecordPrinter::PrintText(const WireRecord& record, const std::string& connection) {
  std::string text;
  // Records of connections A, A, B, A give three headings: A, B and A again. The remembered name
  // starts empty, so a session printed without a connection name gets none.
  if (connection != last_connection_) {
    text = "== " + Printable(connection) + '\n';
    last_connection_ = connection;
  }
  if (record.time) text += FormatTime(*record.time, false) + ' ';
  text += SenderName(record.direction);
  text += "  ";
  text += KindName(record.kind);
  std::string description = DescribeRecord(record);
  if (!description.empty()) text += "  " + description;
  text.push_back('\n');
  if (record.kind == RecordKind::kEnvelope) {
    const Envelope& envelope = record.envelope;
    for (const SessionString& string : envelope.new_strings) {
      text += "  session string " + std::to_string(string.id) + ": \"" + Printable(string.text) +
              "\"\n";
    }
    AppendIndented(envelope.xml, "  ", &text);
    if (!envelope.error.empty()) text += "  unreadable: " + envelope.error + '\n';
  }
  out_ << text;
}

void RecordPrinter::PrintJson(const WireRecord& record, const std::string& connection) {
  // The ordered type keeps keys in the order they are added here. Optional values are left out
  // when empty, while an envelope's operation, action and xml are written even when they are.
  nlohmann::ordered_json object;
  if (!connection.empty()) object["connection"] = connection;
  object["direction"] =
      record.direction == Direction::kClientToServer ? "client-to-server" : "server-to-client";
  object["kind"] = KindName(record.kind);
  if (record.time) object["time"] = FormatTime(*record.time, true);
  object["offset"] = record.offset;
  if (record.kind == RecordKind::kHandshake || record.kind == RecordKind::kSealed ||
      record.kind == RecordKind::kEnvelope) {
    object["size"] = record.size;
  }
  if (!record.text.empty()) object["text"] = record.text;
  if (record.kind == RecordKind::kEnvelope) {
    const Envelope& envelope = record.envelope;
    object["operation"] = envelope.operation;
    object["reply"] = envelope.reply;
    object["fault"] = envelope.fault;
    if (envelope.fault) object["fault_reason"] = envelope.fault_reason;
    object["action"] = envelope.action;
    if (!envelope.message_id.empty()) object["message_id"] = envelope.message_id;
    if (!envelope.relates_to.empty()) object["relates_to"] = envelope.relates_to;
    // Made an array explicitly, so that an envelope without new strings shows [] and not null.
    nlohmann::ordered_json strings = nlohmann::ordered_json::array();
    for (const SessionString& string : envelope.new_strings) {
      strings.push_back({{"id", string.id}, {"text", string.text}});
    }
    object["session_strings"] = std::move(strings);
    object["xml"] = envelope.xml;
    if (!envelope.error.empty()) object["error"] = envelope.error;
  }
  // Text from the wire is not always UTF-8 (a via, a fault string): replace what is not.
  out_ << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace wire
